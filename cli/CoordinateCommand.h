#pragma once
// What convert and geocode share: the coordinate pages' run on the command line, its input
// streamed into the store and its list streamed out of it.

#include <string>

#include "cli/RunCommand.h"
#include "coords/CoordinateRun.h"

namespace tessary::cli {

struct CoordinateCommand {
  CoordinatePage page = CoordinatePage::TencentConversion;
  int sourceCode = 0;  // 0: --from not given (the page's default, or the stored run's)
  std::string input;   // -i; empty: standard input
  CommandOptions options;
  std::string words;  // what names the command again: "convert --to tencent", "geocode"
};

// Adds -i and the run options.
void addCoordinateOptions(CLI::App& command, CoordinateCommand& options);
// Runs the command and returns the exit status (see CommandStore::finish; 2: it could not start).
int runCoordinateCommand(const CoordinateCommand& command);

}  // namespace tessary::cli
