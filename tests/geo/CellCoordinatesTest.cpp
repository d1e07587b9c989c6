// How each list's coordinate cells read: which system and which order for every page, source
// and service, and the cells that are no coordinate.

#include <gtest/gtest.h>

#include "collect/PlaceCoordinates.h"
#include "coords/PageCoordinates.h"
#include "geo/CellCoordinates.h"

namespace tessary {
namespace {

// One point in each system (published values: see TransformTest).
constexpr LngLat kWgs{116.404, 39.915};
constexpr LngLat kGcj{116.41024449916938, 39.91640428150164};
constexpr LngLat kBd09Tiananmen{116.403874, 39.914889};

TEST(CellCoordinatesTest, EachListReadsInItsOrderAndSystem) {
  const LngLat tiananmen = transform(kBd09Tiananmen, CoordSystem::Bd09, CoordSystem::Wgs84);
  // The BD-09 cells hold GCJ-02 (116.404, 39.915) shifted by Baidu's formula.
  const LngLat fromBd09 = transform({116.404, 39.915}, CoordSystem::Gcj02, CoordSystem::Wgs84);
  struct Case {
    const char* list;
    std::optional<CellCoordinates> how;
    const char* cell;
    LngLat wgs;
  } cases[] = {
      {"Baidu place", placeCoordinates("baidu", ""), "12958160.97,4825907.72", tiananmen},
      {"Baidu place in degrees", placeCoordinates("baidu", "116.403874,39.914889"), "116.403874,39.914889",
       tiananmen},
      {"Amap place", placeCoordinates("amap", ""), "116.41024449916938,39.91640428150164", kWgs},
      {"Tencent place", placeCoordinates("tencent", ""), "116.41024449916938, 39.91640428150164", kWgs},
      {"a place of unknown service, metres", placeCoordinates("", "12958160.97,4825907.72"), "12958160.97,4825907.72",
       tiananmen},
      {"a place of unknown service, degrees", placeCoordinates("", "116.41024449916938,39.91640428150164"),
       "116.41024449916938,39.91640428150164", kWgs},
      {"Tencent page, GPS", sourceCoordinates(CoordinatePage::TencentConversion, 1), "39.915,116.404", kWgs},
      {"Tencent page, Baidu", sourceCoordinates(CoordinatePage::TencentConversion, 3),
       "39.92133699351022,116.41036949371029", fromBd09},
      {"Tencent page, Google/Amap (default)", sourceCoordinates(CoordinatePage::TencentConversion, 0),
       "39.91640428150164,116.41024449916938", kWgs},
      {"Tencent page, result", coordinatePageRecord(CoordinatePage::TencentConversion).result,
       "39.91640428150164,116.41024449916938", kWgs},
      {"Baidu page, raw GPS", sourceCoordinates(CoordinatePage::BaiduConversion, 1), "116.404,39.915", kWgs},
      {"Baidu page, Google (default)", sourceCoordinates(CoordinatePage::BaiduConversion, 0),
       "116.41024449916938,39.91640428150164", kWgs},
      {"Baidu page, result", coordinatePageRecord(CoordinatePage::BaiduConversion).result,
       "116.41036949371029,39.92133699351022", fromBd09},
      {"address page", sourceCoordinates(CoordinatePage::ReverseGeocoding, 0), "+39.91640428150164 ,116.41024449916938",
       kWgs},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.how) << c.list;
    auto p = readCell(c.cell, *c.how);
    ASSERT_TRUE(p) << c.list;
    LngLat wgs = transform(*p, c.how->system, CoordSystem::Wgs84);
    EXPECT_NEAR(wgs.lng, c.wgs.lng, 1e-7) << c.list;
    EXPECT_NEAR(wgs.lat, c.wgs.lat, 1e-7) << c.list;
    EXPECT_EQ(readCell(cellText(*p, *c.how), *c.how)->lat, p->lat) << c.list << ": written back the same";
  }
  EXPECT_EQ(cellText(kGcj, *coordinatePageRecord(CoordinatePage::TencentConversion).result),
            "39.91640428150164,116.41024449916938");
}

TEST(CellCoordinatesTest, WhatCannotBeRead) {
  // Sogou, Mapbar and Sogou Mercator have no published formula; an address has no point.
  for (int code : {2, 4, 6}) EXPECT_FALSE(sourceCoordinates(CoordinatePage::TencentConversion, code)) << code;
  EXPECT_FALSE(coordinatePageRecord(CoordinatePage::ReverseGeocoding).result);
  for (const char* cell : {"", "116.4", "116.4;39.9", "a,b", "116.4,39.9,", "116.4,,39.9", "1e400,3"})
    EXPECT_FALSE(readCell(cell, {})) << cell;
}

}  // namespace
}  // namespace tessary
