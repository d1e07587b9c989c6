// tessary-cli geocode: the reverse-geocoding page on the command line.

#include <memory>

#include "cli/CoordinateCommand.h"

namespace tessary::cli {

std::unique_ptr<Command> makeGeocode() {
  return std::make_unique<CoordinateCommand>(
      "geocode", "Tencent coordinates (lat,lng) turned into addresses (a Tencent key needed)",
      CoordinatePage::ReverseGeocoding);
}

}  // namespace tessary::cli
