#pragma once
// What the coordinate commands share: options, the key lookup, reading the input, running the
// page's engine with a progress line, and writing the rows as CSV or a workbook.

#include <optional>
#include <string>
#include <vector>

#include "coords/CoordinateRun.h"
#include "io/KeysFile.h"

namespace tessary::cli {

struct CoordinateCommand {
  CoordinatePage page;
  int sourceCode = 0;
  std::string input;   // -i, empty: standard input
  std::string output;  // -o, empty: CSV on standard output
  std::string key;     // --key
  std::optional<double> rate;  // --rate
};

// The key text for a service (one key or several): --key, else the environment variable, else
// keys.ini (io/KeysFile), the window's own settings file.
std::string resolveKey(const std::string& given, const char* environmentName, KeySection section);
// The requests a second the service allows each key: --rate, else keys.ini's "rate" entry.
std::optional<double> resolveRate(std::optional<double> given, KeySection section);
// The value of --rate: a number above 0; nothing (and a message in `error`) otherwise.
std::optional<double> parseRate(const std::string& text, std::string& error);

// Rows as CSV: UTF-8, fields quoted where needed, "\r\n" line ends.
std::string csvText(const std::vector<std::string>& titles, const std::vector<Row>& rows);

// Runs the command and returns the exit status: 0 every row succeeded, 1 some row failed
// (or the results could not be written), 2 the run could not start.
int runCoordinateCommand(const CoordinateCommand& command);

// Parses -i, -o, --key and --rate (and --from/--to left to the caller through `extra`). Returns false
// with a message on an unknown option.
bool parseCommonOptions(const std::vector<std::string>& args, CoordinateCommand& command,
                        std::vector<std::pair<std::string, std::string>>& extra, std::string& error);

}  // namespace tessary::cli
