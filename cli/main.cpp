// tessary-cli: the command line beside the window; it drives the same jobs.

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <utility>

#include "cli/Command.h"

namespace tessary::cli {
namespace {

struct Command {
  std::string description;
  CommandSetup setup;
};

std::map<std::string, Command>& commands() {
  static std::map<std::string, Command> table;
  return table;
}

}  // namespace

CommandRegistration::CommandRegistration(std::string name, std::string description, CommandSetup setup) {
  commands()[std::move(name)] = Command{std::move(description), std::move(setup)};
}

}  // namespace tessary::cli

int main(int argc, char** argv) {
  using namespace tessary::cli;
  // A full disk or a file size limit makes a write fail with a message, never kills the program.
  std::signal(SIGXFSZ, SIG_IGN);

  CLI::App app("Collects places, converts coordinates and turns them into addresses with the Baidu, Amap and "
               "Tencent map services; writes CSV, workbooks, GeoJSON and KML.",
               "tessary-cli");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 all succeeded, 1 some requests or rows failed (or the output could not be written), 2 the "
      "run could not start, 3 the run stopped before its end and can go on with --store FILE --resume.\n"
      "TESSARY_SERVICE_BASE=http://127.0.0.1:PORT sends every service request to a local tessary-mapsim.");
  std::map<const CLI::App*, CommandRun> runs;
  for (const auto& [name, command] : commands()) {
    CLI::App* sub = app.add_subcommand(name, command.description);
    runs[sub] = command.setup(*sub);
  }
  if (argc < 2) {
    std::cerr << app.help("", CLI::AppFormatMode::All);
    return 2;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // The program's help shows every command with its options; a command's help its own.
    const auto chosen = app.get_subcommands();
    std::cout << (chosen.empty() ? app.help("", CLI::AppFormatMode::All) : chosen.front()->help());
    return 0;
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return runs.at(app.get_subcommands().front())();
}
