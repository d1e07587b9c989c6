#pragma once
// Checks the reply targets share: whatever a reply holds, its readers give what the list and
// the workbook can take (valid UTF-8 from a UTF-8 reply), a page without places ends its
// keyword's paging, and a refused key comes with the service's reason.

#include <algorithm>
#include <climits>

#include "Fuzz.h"
#include "collect/PlaceSearch.h"
#include "coords/CoordinateService.h"
#include "geo/CellCoordinates.h"
#include "text/TextServices.h"

namespace tessary::fuzz {

inline void checkVerdict(const ReplyVerdict& verdict, std::string_view body) {
  if (verdict.kind == ReplyKind::KeyRefused || verdict.kind == ReplyKind::QuotaUsedUp ||
      verdict.kind == ReplyKind::AccountQuotaUsedUp)
    FUZZ_CHECK(!verdict.reason.empty());
  if (isValidUtf8(body)) FUZZ_CHECK(isValidUtf8(verdict.reason));
}

// Every place a page gives has a point that is a position in the source's own system, and a
// page the reader could not read whole says why.
inline void checkPage(MapSource source, const SearchResult& page, std::string_view body, bool api = false) {
  auto search = makePlaceSearch(source, api);
  const bool utf8 = isValidUtf8(body);
  if (utf8) FUZZ_CHECK(isValidUtf8(page.refusal) && isValidUtf8(page.malformedText()));
  if (!page.ok()) return;
  FUZZ_CHECK(page.entries >= page.places.size() + page.unreadablePlaces);
  if (page.unreadablePlaces > 0) FUZZ_CHECK(!page.malformed.empty());
  if (!page.malformed.empty() && page.unreadablePlaces == 0) FUZZ_CHECK(page.entries == 0 && page.places.empty());
  if (page.totalCount) FUZZ_CHECK(*page.totalCount >= 0);
  for (const PlaceRecord& place : page.places) {
    if (utf8)
      for (const std::string& cell : place.fields()) FUZZ_CHECK(isValidUtf8(cell));
    const CoordSystem system = search->facts().cells;
    auto point = readCell(place.coordinate, {});
    FUZZ_CHECK(point);
    if (system == CoordSystem::Bd09Mc)
      FUZZ_CHECK(validCoordinate(transform(*point, CoordSystem::Bd09Mc, CoordSystem::Bd09), CoordSystem::Bd09));
    else
      FUZZ_CHECK(validCoordinate(*point, system));
  }
  for (int number : {1, 2, INT_MAX}) search->lastPage(page, number);
  if (page.entries == 0) FUZZ_CHECK(search->lastPage(page, 1));
}

// Line 1: the coordinates the request carried, joined by ";" (as many as one request takes);
// the rest: the reply. A reading that fails says why, and one that succeeds has a result for
// each coordinate.
inline void checkCoordinateReply(const CoordinateService& service, std::string_view input) {
  std::vector<std::string> coordinates = split(takeLine(input), ';');
  coordinates.resize(std::min(coordinates.size(), service.batchLimit()));
  const std::string body(input);
  const CoordinateReading reading = service.read(body, coordinates);
  FUZZ_CHECK(reading.ok || !reading.state.empty());
  FUZZ_CHECK(reading.results.size() == (reading.ok ? coordinates.size() : 0));
  if (isValidUtf8(body)) {
    FUZZ_CHECK(isValidUtf8(reading.state));
    for (const std::string& result : reading.results) FUZZ_CHECK(isValidUtf8(result));
  }
  checkVerdict(service.endpoint().classify(body), body);
}

}  // namespace tessary::fuzz
