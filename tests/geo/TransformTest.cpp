// The offline transforms: published vectors, inverses that round-trip, the batch kernel against
// the one-point formula, the outline of mainland China and the map's China.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "geo/ChinaOutline.h"
#include "geo/Transform.h"

namespace tessary {
namespace {

constexpr CoordSystem kAll[] = {CoordSystem::Wgs84, CoordSystem::Gcj02, CoordSystem::Bd09, CoordSystem::Bd09Mc};

void expectNear(LngLat got, LngLat want, double tolerance, const std::string& what) {
  EXPECT_NEAR(got.lng, want.lng, tolerance) << what;
  EXPECT_NEAR(got.lat, want.lat, tolerance) << what;
}

TEST(TransformTest, PublishedVectors) {
  // As coordtransform and gcoord document and compute them; Baidu's map x,y as its JavaScript
  // API gives it for Tiananmen (to the centimetre).
  struct Case {
    LngLat in;
    CoordSystem from, to;
    LngLat out;
    double tolerance;
  } cases[] = {
      {{116.404, 39.915}, CoordSystem::Wgs84, CoordSystem::Gcj02, {116.41024449916938, 39.91640428150164}, 1e-12},
      {{121.4737, 31.2304}, CoordSystem::Wgs84, CoordSystem::Gcj02, {121.47822305927693, 31.22845773757727}, 1e-12},
      {{87.6168, 43.8256}, CoordSystem::Wgs84, CoordSystem::Gcj02, {87.61964994946926, 43.82680539311119}, 1e-12},
      {{109.5119, 18.2528}, CoordSystem::Wgs84, CoordSystem::Gcj02, {109.51598429482667, 18.25109479173564}, 1e-12},
      {{116.404, 39.915}, CoordSystem::Gcj02, CoordSystem::Bd09, {116.41036949371029, 39.92133699351022}, 1e-12},
      {{121.4737, 31.2304}, CoordSystem::Gcj02, CoordSystem::Bd09, {121.48023740342614, 31.236334819793708}, 1e-12},
      {{116.404, 39.915}, CoordSystem::Bd09, CoordSystem::Bd09Mc, {12958175.000248697, 4825923.766034241}, 1e-6},
      {{116.403874, 39.914889}, CoordSystem::Bd09, CoordSystem::Bd09Mc, {12958160.97, 4825907.72}, 0.005},
      {{12958160.97, 4825907.72}, CoordSystem::Bd09Mc, CoordSystem::Bd09, {116.403874, 39.914889}, 5e-7},
  };
  for (const Case& c : cases) {
    std::string what = std::string(coordSystemName(c.from)) + " -> " + coordSystemName(c.to) + " at " +
                       std::to_string(c.in.lng) + "," + std::to_string(c.in.lat);
    expectNear(transform(c.in, c.from, c.to), c.out, c.tolerance, what);
  }
}

TEST(TransformTest, EveryInverseRoundTrips) {
  // Cities, points a few kilometres inside the land borders, the corners of China's box (out
  // of China: GCJ-02 leaves them as they are), both sides of Baidu's latitude bands.
  const LngLat points[] = {
      {116.404, 39.915},    {87.6168, 43.8256},  {122.53, 52.97},  {109.5119, 18.2528}, {75.99, 39.47},
      {108.0, 21.56},       {97.85, 24.01},      {124.39, 40.13},  {114.06, 22.54},     {113.54, 22.23},
      {73.5, 18.0},         {135.1, 53.6},       {73.5, 53.6},     {135.1, 18.0},       {121.4737, 30.0},
      {100.0, 15.0 + 1e-9}, {100.0, 45.0},       {-73.99, 40.73},  {151.2, -33.87},     {0, 0},
  };
  for (LngLat p : points)
    for (CoordSystem a : kAll)
      for (CoordSystem b : kAll) {
        LngLat from = a == CoordSystem::Wgs84 ? p : transform(p, CoordSystem::Wgs84, a);
        LngLat back = transform(transform(from, a, b), b, a);
        double tolerance = a == CoordSystem::Bd09Mc ? 1e-9 * 111320 : 1e-9;
        expectNear(back, from, tolerance,
                   std::string(coordSystemName(a)) + " -> " + coordSystemName(b) + " and back at " +
                       std::to_string(p.lng) + "," + std::to_string(p.lat));
      }
}

TEST(TransformTest, InversesMeetTheirTolerance) {
  // The forward image of an inverse lands within 1e-11 degrees of where it started.
  for (LngLat g : {LngLat{116.41024449916938, 39.91640428150164}, LngLat{87.6, 43.8}, LngLat{109.5, 18.25}}) {
    expectNear(wgs84ToGcj02(gcj02ToWgs84(g)), g, kInverseTolerance, "gcj02");
    expectNear(gcj02ToBd09(bd09ToGcj02(g)), g, kInverseTolerance, "bd09");
  }
}

TEST(TransformTest, ManyAtOnceMatchOneAtATime) {
  // The batch path runs the vector kernel; it must agree with the published formula.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> lng(72, 136), lat(17, 55);
  std::vector<LngLat> points(1001);  // not a multiple of the vector width
  for (LngLat& p : points) p = {lng(random), lat(random)};
  for (CoordSystem a : kAll)
    for (CoordSystem b : kAll) {
      std::vector<LngLat> from = points;
      transform(from, CoordSystem::Wgs84, a);
      std::vector<LngLat> batch = from;
      transform(batch, a, b);
      double tolerance = b == CoordSystem::Bd09Mc ? 1e-12 * 111320 : 1e-12;
      for (std::size_t i = 0; i < from.size(); ++i)
        expectNear(batch[i], transform(from[i], a, b), tolerance,
                   std::string(coordSystemName(a)) + " -> " + coordSystemName(b) + " #" + std::to_string(i));
    }
}

TEST(TransformTest, OutlineOfMainlandChina) {
  // inside: mainland China, where the offset applies; china: on the map of China (Hong Kong,
  // Macao, Taiwan, Kinmen and Matsu too, with their waters).
  struct Case {
    const char* place;
    LngLat at;  // WGS-84
    bool inside, china;
  } cases[] = {
      {"Manila", {120.984, 14.600}, false, false},
      {"Seoul", {126.978, 37.566}, false, false},
      {"Hanoi", {105.834, 21.028}, false, false},
      {"Ulaanbaatar", {106.917, 47.918}, false, false},
      {"Kathmandu", {85.324, 27.717}, false, false},
      {"Yonaguni, Japan", {123.004, 24.468}, false, false},
      {"Batanes, Philippines", {121.970, 20.449}, false, false},
      {"Hong Kong, Central", {114.158, 22.285}, false, true},
      {"Hong Kong airport", {113.915, 22.308}, false, true},
      {"Hong Kong, Peng Chau (an islet)", {114.040, 22.285}, false, true},
      {"Macao", {113.543, 22.199}, false, true},
      {"Taipei", {121.565, 25.033}, false, true},
      {"Kinmen", {118.318, 24.432}, false, true},
      {"Matsu, Nangan", {119.935, 26.160}, false, true},
      {"Wuqiu (Kinmen County)", {119.452, 24.985}, false, true},
      {"Mohe", {122.536, 52.972}, true, true},
      {"Sanya", {109.512, 18.253}, true, true},
      {"Kashgar", {75.990, 39.470}, true, true},
      {"Lhasa", {91.117, 29.653}, true, true},
      {"Shenzhen, Futian", {114.055, 22.542}, true, true},
      {"Caofeidian (reclaimed)", {118.50, 39.00}, true, true},
      {"Xiamen", {118.089, 24.480}, true, true},
      {"Yellow Sea, off Qingdao", {120.60, 35.95}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(insideMainlandChina(c.at.lng, c.at.lat), c.inside) << c.place;
    EXPECT_EQ(insideChina(c.at.lng, c.at.lat), c.china) << c.place;
    LngLat shifted = wgs84ToGcj02(c.at);
    EXPECT_EQ(shifted.lng != c.at.lng, c.inside) << c.place << ": the offset applies only inside";
  }
  EXPECT_FALSE(insideMainlandChina(std::nan(""), 30));
  EXPECT_FALSE(insideChina(std::nan(""), 30));
}

TEST(TransformTest, SeaBelongsToTheNearestLand) {
  // Pairs on both sides of each line of equal distance, each side 5 km or more from it, and
  // enclosed seas far from any other country's coast.
  struct Case {
    const char* sea;
    LngLat at;  // WGS-84
    bool inside;
  } cases[] = {
      {"Bohai Sea, middle", {120.0, 39.0}, true},
      {"Bohai Bay, 15 km off Tianjin", {117.952364, 38.743275}, true},
      {"Yellow Sea, Chinese side", {123.2, 35.5}, true},
      {"Yellow Sea, Korean side", {124.8, 35.5}, false},
      {"East China Sea, Chinese side", {124.0, 28.5}, true},
      {"East China Sea, Ryukyu side", {125.0, 28.0}, false},
      {"Taiwan Strait, Fujian side", {120.2, 25.3}, true},
      {"Taiwan Strait, Taiwan side", {120.4, 24.8}, false},
      {"Xiamen harbour", {118.07, 24.45}, true},
      {"Off Wuqiu (Kinmen County)", {119.6, 24.8}, false},
      {"Mirs Bay, Shenzhen side", {114.55, 22.55}, true},
      {"East of Hong Kong", {114.45, 22.25}, false},
      {"Gulf of Tonkin, Chinese side", {108.1, 19.3}, true},
      {"Gulf of Tonkin, Vietnamese side", {107.6, 19.3}, false},
      {"South China Sea, Chinese side of the Luzon line", {114.5, 17.5}, true},
      {"South China Sea, off Luzon", {119.2, 17.5}, false},
  };
  std::vector<LngLat> batch;
  for (const Case& c : cases) {
    EXPECT_EQ(insideMainlandChina(c.at.lng, c.at.lat), c.inside) << c.sea;
    batch.push_back(c.at);
  }
  transform(batch, CoordSystem::Wgs84, CoordSystem::Gcj02);
  for (std::size_t i = 0; i < batch.size(); ++i)
    EXPECT_EQ(batch[i].lng != cases[i].at.lng, cases[i].inside) << cases[i].sea << ": shifted only inside";
}

TEST(TransformTest, ProvinceShapesForDrawing) {
  ASSERT_EQ(kProvinceShapeCount, 34u);
  for (std::size_t i = 0; i < kProvinceShapeCount; ++i) {
    const ProvinceShape& p = kProvinceShapes[i];
    std::vector<Ring> rings = unpackRings(p.rings, p.size);
    ASSERT_FALSE(rings.empty()) << p.code;
    for (const Ring& r : rings) EXPECT_GE(r.size(), 3u) << p.name;
  }
}

TEST(TransformTest, SystemNames) {
  for (CoordSystem s : kAll) EXPECT_EQ(coordSystemFromName(coordSystemName(s)), s);
  EXPECT_EQ(coordSystemFromName("WGS84"), std::nullopt);
  EXPECT_FALSE(validCoordinate({116, 91}, CoordSystem::Wgs84));
  EXPECT_FALSE(validCoordinate({std::nan(""), 30}, CoordSystem::Gcj02));
  EXPECT_TRUE(validCoordinate({12958160.97, 4825907.72}, CoordSystem::Bd09Mc));
}

}  // namespace
}  // namespace tessary
