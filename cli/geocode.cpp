// tessary-cli geocode: the reverse-geocoding page on the command line.

#include <memory>

#include "cli/Command.h"
#include "cli/CoordinateCommand.h"

namespace tessary::cli {
namespace {

CommandRun setup(CLI::App& app) {
  auto command = std::make_shared<CoordinateCommand>();
  command->page = CoordinatePage::ReverseGeocoding;
  command->words = "geocode";
  addCoordinateOptions(app, *command);
  return [command] { return runCoordinateCommand(*command); };
}

CommandRegistration registration("geocode", "Tencent coordinates (lat,lng) turned into addresses (a Tencent key needed)",
                                 setup);

}  // namespace
}  // namespace tessary::cli
