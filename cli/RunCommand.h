#pragma once
// What the run commands (collect, convert, geocode) share: their common options, the key and
// pace lookup, the store that keeps the run (--store FILE, or a throwaway one), the wait for
// the run with Ctrl-C as its stop button, the output streamed from the store, and the exit
// status with the way to go on.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "io/KeysFile.h"
#include "io/ListFile.h"
#include "io/RowSource.h"
#include "runs/RunOutcome.h"
#include "runs/RunStore.h"

namespace tessary::cli {

struct CommandOptions {
  std::string output;          // -o; empty: CSV on standard output
  std::string key;             // --key
  std::optional<double> rate;  // --rate
  std::string store;           // --store; empty: a throwaway store
  bool resume = false;         // --resume
};

// -i FILE: the command's input lines.
CLI::Option* addInputOption(CLI::App& command, std::string& input);
// -o FILE: where the results go, by the name's ending.
void addOutputOption(CLI::App& command, std::string& output, const std::string& formats);
// The endings -o knows, for the help: ".xls, .xlsx, .geojson, ..., else CSV".
std::string outputNames();
// -o, --key, --rate, --store and --resume.
void addRunOptions(CLI::App& command, CommandOptions& options);

// The key text for a service (one key or several): --key, else the environment variable, else
// keys.ini (io/KeysFile), the window's own settings file.
std::string resolveKey(const std::string& given, const char* environmentName, KeySection section);
// The requests a second the service allows each key: --rate, else keys.ini's "rate" entry.
std::optional<double> resolveRate(std::optional<double> given, KeySection section);

// The store a run command keeps its run in: the file --store names, or a throwaway one in a
// folder of its own under the temporary folder, removed at the end unless the run can go on
// from it.
class CommandStore {
 public:
  // Nothing, and the message, when the file cannot be used (or --resume names none).
  static std::unique_ptr<CommandStore> open(const CommandOptions& options, std::string& error);
  ~CommandStore();
  RunStore& store() { return *store_; }
  const std::string& path() const { return path_; }

  // After the run and its output: the exit status (0 every item succeeded; 1 some failed, the
  // output could not be written, or the run stopped where it cannot go on; 3 it ended before
  // its end and can go on) and, when it can go on or its output was not written, the way to do
  // so; the store is then kept. `command` starts the same command again ("convert --to tencent").
  int finish(const RunOutcome& outcome, bool canGoOn, bool succeeded, bool written, const std::string& command,
             Console& console);

 private:
  CommandStore(std::unique_ptr<RunStore> store, std::string path, std::string folder);
  std::unique_ptr<RunStore> store_;
  std::string path_;
  std::string throwawayFolder_;  // empty: the user's own file
  bool keep_ = false;
};

// Waits for the run, stopping it on Ctrl-C or SIGTERM as the stop button does; a second one
// during the output ends the program (an unfinished output file never takes its name).
class Interrupts {
 public:
  Interrupts();
  ~Interrupts();
  template <typename Run>
  void waitFor(Run& run) {
    while (run.running()) {
      if (interrupted()) run.stop();
      pause();
    }
    run.wait();
  }
  static bool interrupted();

 private:
  static void pause();
};

// What a run command writes, read from the store as it is written.
struct ListRows {
  std::vector<std::string> titles;  // the list's columns
  RowSource rows;
  // GeoJSON and KML carry every field (collected places: phone, id, service, keyword).
  std::vector<std::string> fieldTitles;
  RowSource fieldRows;
  RowPoint point;
};

// The stored list's rows from position 0 on, read in slices, each made a row by `toRow`.
RowSource storedRows(RunStore& store, const std::string& list, std::function<Row(StoredRow&)> toRow);

// Writes the list to `output` by its ending (.xls/.xlsx a workbook, .geojson, .kml, else CSV
// formula-safe with a byte-order mark), or as CSV to standard output. False, with the message
// said, when it could not be written.
bool writeOutput(const std::string& output, const ListRows& list, Console& console);

// A run that ended in the store without a session of this command (--resume of a run that
// had already ended): its counts, for the exit status.
RunOutcome storedOutcome(RunStore& store, const std::string& list);

}  // namespace tessary::cli
