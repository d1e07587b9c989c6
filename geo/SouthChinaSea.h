#pragma once
// The South China Sea islands and the ten-dash line, for the map's inset. For drawing only:
// where the GCJ-02 offset applies is geo/ChinaOutline's outline alone. Compiled into the program
// from geo/SouthChinaSeaData.cpp, which tools/south_china_sea.py makes from Debian's
// gmt-gshhg-full; the file's header says how it was made.

#include <cstddef>
#include <cstdint>

#include "geo/Transform.h"

namespace tessary {

// One island group: its box, and its islands packed as ChinaOutline.h's rings are (a ring of one
// point marks a bank or shoal with no shoreline).
struct IslandGroup {
  const char* name;  // "西沙群岛", ...
  LngLat southWest;
  LngLat northEast;
  const std::int32_t* islands;
  std::size_t size;
};

extern const IslandGroup kSouthChinaSeaIslands[];  // 东沙, 西沙, 中沙 and 南沙群岛
extern const std::size_t kSouthChinaSeaIslandGroupCount;
// The ten dashes, packed the same way, each a line of two points.
extern const std::int32_t kTenDashLine[];
extern const std::size_t kTenDashLineSize;

}  // namespace tessary
