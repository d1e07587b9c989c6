#include "collect/PlaceCoordinates.h"

#include <cmath>
#include <optional>

#include "collect/PlaceRecord.h"
#include "collect/PlaceSource.h"

namespace tessary {
namespace {

std::string_view cellOf(const Row& row, std::size_t cell) {
  return cell < row.size() ? std::string_view(row[cell]) : std::string_view();
}

}  // namespace

CellCoordinates placeCoordinates(std::string_view service, std::string_view cell) {
  const PlaceSource* source = placeSourceNamed(service);
  // The window's list of several services names each place's service as 来源 does ("高德").
  for (const PlaceSource* named : placeSources())
    if (!source && serviceLabel(std::string(named->name)) == service) source = named;
  const SearchFacts* searches[] = {source ? source->web : nullptr, source ? source->api : nullptr};
  auto p = readCell(cell, {});
  const bool degrees = p && std::fabs(p->lng) <= 180 && std::fabs(p->lat) <= 90;
  // A source whose searches differ (Baidu: metres from its map's search, BD-09 degrees from its
  // API) is told apart by the numbers, as a place without a known source is.
  std::optional<CoordSystem> metres, inDegrees;
  for (const SearchFacts* search : searches)
    if (search) (search->cells == CoordSystem::Bd09Mc ? metres : inDegrees) = search->cells;
  if (!metres && !inDegrees) return {p && !degrees ? CoordSystem::Bd09Mc : CoordSystem::Gcj02, false};
  if (!metres || (degrees && inDegrees)) return {*inDegrees, false};
  return {*metres, false};
}

RowPoint placePoint() {
  return {2, [](const Row& row) { return placeCoordinates(cellOf(row, kPlaceServiceField), cellOf(row, 2)); }};
}

}  // namespace tessary
