// The South China Sea islands and the ten-dash line that the map's inset draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "geo/ChinaOutline.h"
#include "geo/SouthChinaSea.h"

namespace tessary {
namespace {

bool within(const IslandGroup& group, const LngLat& p) {
  return p.lng >= group.southWest.lng && p.lng <= group.northEast.lng && p.lat >= group.southWest.lat &&
         p.lat <= group.northEast.lat;
}

// Each group has land or a marked bank, all of it inside the group's box; the shoreline data
// holds the islands proper, not just the marks.
TEST(SouthChinaSeaTest, EachGroupHasItsIslandsInItsBox) {
  ASSERT_EQ(kSouthChinaSeaIslandGroupCount, 4u);
  std::size_t shores = 0;
  for (std::size_t i = 0; i < kSouthChinaSeaIslandGroupCount; ++i) {
    const IslandGroup& group = kSouthChinaSeaIslands[i];
    const std::vector<Ring> islands = unpackRings(group.islands, group.size);
    EXPECT_FALSE(islands.empty()) << group.name;
    for (const Ring& island : islands) {
      ASSERT_TRUE(island.size() == 1 || island.size() >= 3) << group.name << ": a mark or a shape";
      shores += island.size() >= 3;
      for (const LngLat& p : island) EXPECT_TRUE(within(group, p)) << group.name << " " << p.lng << "," << p.lat;
    }
  }
  EXPECT_GT(shores, 40u);
}

TEST(SouthChinaSeaTest, TenDashesAroundTheIslands) {
  const std::vector<Ring> dashes = unpackRings(kTenDashLine, kTenDashLineSize);
  ASSERT_EQ(dashes.size(), 10u);
  double south = 90, west = 180, east = -180;
  for (const Ring& dash : dashes) {
    ASSERT_EQ(dash.size(), 2u);
    for (const LngLat& p : dash) {
      south = std::min(south, p.lat);
      west = std::min(west, p.lng);
      east = std::max(east, p.lng);
    }
  }
  // The line reaches beyond every island group: south of Zengmu Ansha, west of Xisha and east
  // of Huangyan Dao.
  for (std::size_t i = 0; i < kSouthChinaSeaIslandGroupCount; ++i)
    for (const Ring& island : unpackRings(kSouthChinaSeaIslands[i].islands, kSouthChinaSeaIslands[i].size))
      for (const LngLat& p : island) {
        EXPECT_GT(p.lat, south);
        EXPECT_GT(p.lng, west);
        EXPECT_LT(p.lng, east);
      }
}

// The islands are for drawing: at each of them, whether the GCJ-02 offset applies is the
// outline's own even-odd answer, whatever that is.
TEST(SouthChinaSeaTest, TheOffsetOutlineAloneDecides) {
  const std::vector<Ring> outline = unpackRings(kMainlandOutline, kMainlandOutlineSize);
  auto evenOdd = [&](const LngLat& p) {
    bool inside = false;
    for (const Ring& ring : outline)
      for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const LngLat& a = ring[i];
        const LngLat& b = ring[j];
        if ((a.lat > p.lat) != (b.lat > p.lat) && p.lng < (b.lng - a.lng) * (p.lat - a.lat) / (b.lat - a.lat) + a.lng)
          inside = !inside;
      }
    return inside;
  };
  std::size_t points = 0;
  for (std::size_t i = 0; i < kSouthChinaSeaIslandGroupCount; ++i)
    for (const Ring& island : unpackRings(kSouthChinaSeaIslands[i].islands, kSouthChinaSeaIslands[i].size)) {
      const LngLat& p = island.front();
      EXPECT_EQ(insideMainlandChina(p.lng, p.lat), evenOdd(p)) << kSouthChinaSeaIslands[i].name << " " << p.lng << "," << p.lat;
      ++points;
    }
  EXPECT_GT(points, 40u);
}

}  // namespace
}  // namespace tessary
