// tessary-cli: the command line beside the window; it drives the same jobs.

#include <csignal>
#include <iostream>

#include "cli/Command.h"
#include "collect/PlaceSource.h"
#include "io/OutputFormat.h"

int main(int argc, char** argv) {
  using namespace tessary::cli;
  // A full disk or a file size limit makes a write fail with a message, never kills the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // Every command, in the order the help lists them.
  const std::unique_ptr<Command> commands[] = {makeCollect(), makeConvert(), makeFetch(), makeGeocode(),
                                               makeTransform()};

  // The formats as -o picks them, from the one table of them.
  std::string formats;
  for (const tessary::OutputFormat& format : tessary::outputFormats())
    formats += (formats.empty() ? "" : format.extension == tessary::outputFormats().back().extension ? " or " : ", ") +
               std::string(format.extension);
  CLI::App app(
      "Collects places from the map services (" + tessary::sourceNames(", ") +
          "), converts coordinates and turns them into addresses with Baidu, Amap and Tencent; writes " + formats +
          " files.",
      "tessary-cli");
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 all succeeded, 1 some requests or rows failed (or the output could not be written), 2 the "
      "run could not start, 3 the run stopped before its end and can go on with --store FILE --resume.\n"
      "TESSARY_SERVICE_BASE=http://127.0.0.1:PORT sends every service request to a local tessary-mapsim.");
  for (const auto& command : commands) command->addOptions(*app.add_subcommand(command->name, command->description));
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
  for (const auto& command : commands)
    if (app.got_subcommand(command->name)) return command->execute();
  return 2;  // require_subcommand(1) leaves no other way
}
