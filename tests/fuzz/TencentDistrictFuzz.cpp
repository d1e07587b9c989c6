// The Tencent district service's replies, as any bytes, through its reader: a city's id and
// outline, the outline kept in the store as text and read back the same, and a coverage plan
// over it.

#include <cmath>

#include "Fuzz.h"
#include "collect/CoveragePlanner.h"
#include "collect/TencentDistrict.h"
#include "text/TextServices.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::text(data, size);
  const DistrictReply reply = readTencentDistricts(body);
  if (isValidUtf8(body)) FUZZ_CHECK(isValidUtf8(reply.refusal) && isValidUtf8(reply.fullname));
  for (const OutlineRing& ring : reply.outline) {
    FUZZ_CHECK(ring.size() >= 3);
    for (const LngLatPoint& p : ring) FUZZ_CHECK(std::abs(p.lng) <= 180 && std::abs(p.lat) <= 90);
  }
  const std::vector<OutlineRing> kept = outlineFromText(outlineText(reply.outline));
  FUZZ_CHECK(kept.size() == reply.outline.size());
  for (std::size_t r = 0; r < kept.size(); ++r) {
    FUZZ_CHECK(kept[r].size() == reply.outline[r].size());
    for (std::size_t i = 0; i < kept[r].size(); ++i)
      FUZZ_CHECK(kept[r][i].lng == reply.outline[r][i].lng && kept[r][i].lat == reply.outline[r][i].lat);
  }
  if (std::optional<CoverageArea> area = CoverageArea::outline(reply.outline)) {
    // The area's square splits into quarters inside it, each touching the area.
    CoveragePlanner planner(*area);
    const GeoRect square = planner.rectangle("");
    FUZZ_CHECK(square.south <= area->bounds().south && square.north >= area->bounds().north);
    FUZZ_CHECK(square.west <= area->bounds().west && square.east >= area->bounds().east);
    for (const RectanglePage& next : planner.counted("", 200, false).pages) {
      const GeoRect quarter = planner.rectangle(next.path);
      FUZZ_CHECK(quarter.south >= square.south && quarter.north <= square.north);
      FUZZ_CHECK(quarter.west >= square.west && quarter.east <= square.east);
      FUZZ_CHECK(area->touches(quarter));
    }
  }
  return 0;
}
