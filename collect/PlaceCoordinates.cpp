#include "collect/PlaceCoordinates.h"

#include <cmath>

#include "collect/PlaceRecord.h"

namespace tessary {
namespace {

std::string_view cellOf(const Row& row, std::size_t cell) {
  return cell < row.size() ? std::string_view(row[cell]) : std::string_view();
}

}  // namespace

CellCoordinates placeCoordinates(std::string_view service, std::string_view cell) {
  if (service == "amap" || service == "tencent") return {CoordSystem::Gcj02, false};
  auto p = readCell(cell, {});
  const bool degrees = p && std::fabs(p->lng) <= 180 && std::fabs(p->lat) <= 90;
  // Baidu's keyed place search gives BD-09 degrees where its map's search gives metres.
  if (service == "baidu") return {degrees ? CoordSystem::Bd09 : CoordSystem::Bd09Mc, false};
  return {p && !degrees ? CoordSystem::Bd09Mc : CoordSystem::Gcj02, false};
}

RowPoint placePoint() {
  return {2, [](const Row& row) { return placeCoordinates(cellOf(row, kPlaceServiceField), cellOf(row, 2)); }};
}

}  // namespace tessary
