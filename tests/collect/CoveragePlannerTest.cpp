// The coverage planner over small synthetic areas, answered by a stand-in that counts and pages
// out points the way the place searches do (the true count, at most the cap a query), in
// rectangles or in the circles around them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>

#include "collect/CoveragePlanner.h"

namespace tessary {
namespace {

struct Point {
  MicroDegrees lat, lng;
};

struct Walk {
  std::set<std::string> kept;          // titles of the places kept
  std::size_t keptRows = 0;            // places kept, each time one is
  std::set<std::string> countedPaths;  // rectangles whose count was asked
  std::size_t requests = 0;
  std::size_t deepest = 0;
  std::map<std::string, std::string> parentOf;  // each part counted, by the piece split in it
};

double metres(MicroDegrees lat1, MicroDegrees lng1, MicroDegrees lat2, MicroDegrees lng2) {
  const double k = 3.14159265358979323846 / 180e6;
  const double dLat = static_cast<double>(lat2 - lat1) * k, dLng = static_cast<double>(lng2 - lng1) * k;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 2 * 6371008.8 * std::asin(std::sqrt(h));
}

// Runs a plan to its end against `points` (titled by index), a query paging out at most `cap`;
// with `circlesAfter`, the planner is told to use circles once that many requests are sent.
Walk walk(CoveragePlanner& planner, const std::vector<Point>& points, long cap = 200, std::size_t circlesAfter = 0) {
  Walk w;
  std::deque<RectanglePage> queue{planner.first()};
  while (!queue.empty()) {
    RectanglePage q = queue.front();
    queue.pop_front();
    if (circlesAfter > 0 && w.requests == circlesAfter) planner.useCircles();
    ++w.requests;
    const bool byCircle = planner.askedByCircle(q.path, q.page);
    GeoRect rect = planner.rectangle(q.path);
    CoverageCircle circle = planner.circle(q.path);
    std::vector<std::size_t> inside;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (byCircle ? metres(circle.lat, circle.lng, points[i].lat, points[i].lng) <= circle.radius
                   : rect.contains(points[i].lat, points[i].lng))
        inside.push_back(i);
    const long count = byCircle ? std::min(static_cast<long>(inside.size()), cap) : static_cast<long>(inside.size());
    // A page after the first is only asked where the count promises places on it.
    if (q.page > 1) {
      EXPECT_GT(std::min(count, cap), (q.page - 1) * 20L) << q.path << " page " << q.page;
    }
    bool keep = true;
    if (q.page == 1) {
      EXPECT_TRUE(w.countedPaths.insert(q.path).second) << "counted twice: " << q.path;
      w.deepest = std::max(w.deepest, q.path.size());
      CoveragePlanner::Next next = planner.counted(q.path, count, byCircle, planner.halves(q.path, count, byCircle));
      for (const RectanglePage& part : next.pages)
        if (part.page == 1) w.parentOf[part.path] = q.path;
      keep = next.keepPlaces;
      queue.insert(queue.end(), next.pages.begin(), next.pages.end());
    }
    const std::size_t end = std::min<std::size_t>({inside.size(), std::size_t(q.page) * 20, std::size_t(cap)});
    for (std::size_t at = (q.page - 1) * 20; keep && at < end; ++at) {
      PlaceRecord place;
      place.title = std::to_string(inside[at]);
      place.coordinate = degreesText(points[inside[at]].lng) + "," + degreesText(points[inside[at]].lat);
      if (planner.keeps(place, q.path)) {
        w.kept.insert(place.title);
        ++w.keptRows;
      }
    }
  }
  return w;
}

std::set<std::string> titlesWhere(const std::vector<Point>& points, const CoverageArea& area) {
  std::set<std::string> titles;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (area.contains(points[i].lat, points[i].lng)) titles.insert(std::to_string(i));
  return titles;
}

// Points spread over a square from (south, west) of `side`, by a fixed sequence.
void spread(std::vector<Point>& points, int n, MicroDegrees south, MicroDegrees west, MicroDegrees side) {
  std::uint64_t state = 12345;
  for (int i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    MicroDegrees a = static_cast<MicroDegrees>((state >> 20) % static_cast<std::uint64_t>(side));
    MicroDegrees b = static_cast<MicroDegrees>((state >> 40) % static_cast<std::uint64_t>(side));
    points.push_back({south + a, west + b});
  }
}

const GeoRect kCity{30'000'000, 120'000'000, 30'100'000, 120'100'000};

TEST(CoveragePlanner, AClusterIsSplitDeepAndEveryPlaceFoundOnceEdgesIncluded) {
  std::vector<Point> points;
  spread(points, 300, kCity.south, kCity.west, 100'000);
  spread(points, 1500, 30'061'000, 120'033'000, 2'000);  // a cluster 200 m across
  // On the lines where the square is cut in halves and quarters: found from both sides.
  for (MicroDegrees d : {0, 1, 2}) points.push_back({30'050'000 + d, 120'050'000});
  points.push_back({30'025'000, 120'075'000});
  CoveragePlanner planner(CoverageArea::rectangle(kCity));
  Walk w = walk(planner, points);
  EXPECT_EQ(w.kept, titlesWhere(points, planner.area()));
  EXPECT_GE(w.deepest, 5u);
  EXPECT_EQ(planner.report().atCap, 0);
  EXPECT_TRUE(planner.report().complete());
  EXPECT_EQ(planner.report().searched, static_cast<int>(w.countedPaths.size()));
  EXPECT_EQ(planner.report().firstCount, static_cast<long>(points.size()));
  // Requests come near the lower bound of one per 20 places.
  EXPECT_LE(w.requests, 2 * (points.size() + 19) / 20);
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{static_cast<long>(w.requests), false})) << "once all is counted";
}

TEST(CoveragePlanner, AnEmptyQuarterIsCountedOnceAndAFewPlacesNeedOneRequest) {
  std::vector<Point> points;
  // Three quarters full, the north-east one empty.
  spread(points, 400, kCity.south, kCity.west, 50'000);
  spread(points, 400, kCity.south, 120'050'001, 49'999);
  spread(points, 400, 30'050'001, kCity.west, 49'999);
  CoveragePlanner planner(CoverageArea::rectangle(kCity));
  Walk w = walk(planner, points);
  EXPECT_EQ(w.kept, titlesWhere(points, planner.area()));
  EXPECT_TRUE(w.countedPaths.count("3"));
  EXPECT_FALSE(w.countedPaths.count("30")) << "an empty rectangle is not split";

  std::vector<Point> few(points.begin(), points.begin() + 15);
  CoveragePlanner small(CoverageArea::rectangle(kCity));
  Walk one = walk(small, few);
  EXPECT_EQ(one.requests, 1u);
  EXPECT_EQ(one.kept.size(), 15u);
}

TEST(CoveragePlanner, AnOutlineThatIsNoRectangleKeepsOnlyWhatLiesInsideAndAsksNothingOutside) {
  // An L: the square without its north-east quarter, with a slanted edge on the west.
  auto area = CoverageArea::outline({{{120.000, 30.000},
                                      {120.100, 30.000},
                                      {120.100, 30.050},
                                      {120.050, 30.050},
                                      {120.050, 30.100},
                                      {120.020, 30.100}}});
  ASSERT_TRUE(area);
  std::vector<Point> points;
  spread(points, 3000, kCity.south, kCity.west, 100'000);
  CoveragePlanner planner(*area);
  Walk w = walk(planner, points);
  std::set<std::string> inside = titlesWhere(points, *area);
  EXPECT_EQ(w.kept, inside);
  EXPECT_LT(inside.size(), 2300u);  // the notch and the slant hold places that are not kept
  for (const std::string& path : w.countedPaths) {
    GeoRect r = planner.rectangle(path);
    bool inNotch = r.south > 30'050'000 && r.west > 120'050'000;
    EXPECT_FALSE(inNotch) << "asked a rectangle outside the area: " << path;
  }
  EXPECT_FALSE(CoverageArea::outline({{{120.0, 30.0}, {120.1, 30.0}}}));  // no ring of three points
}

TEST(CoveragePlanner, APlaceHeldByMoreThanTheCapAtTheSmallestSizeIsReported) {
  std::vector<Point> points;
  spread(points, 200, kCity.south, kCity.west, 100'000);
  for (int i = 0; i < 250; ++i) points.push_back({30'070'050, 120'030'050});  // one building
  CoveragePlanner planner(CoverageArea::rectangle(kCity));
  Walk w = walk(planner, points);
  EXPECT_EQ(planner.report().atCap, 1);
  EXPECT_FALSE(planner.report().complete());
  // Everything else is found, and the building as far as the service pages out.
  std::set<std::string> inside = titlesWhere(points, planner.area());
  std::vector<std::string> missed;
  std::set_difference(inside.begin(), inside.end(), w.kept.begin(), w.kept.end(), std::back_inserter(missed));
  EXPECT_LE(missed.size(), 50u + 1);
  for (const std::string& title : missed) EXPECT_GE(std::stoul(title), 200u);
}

TEST(CoveragePlanner, CirclesOfTheCellsCoverTheAreaAndNoPlaceIsKeptTwice) {
  // Baidu's way: circles, a capped total of 150, an outline that is no rectangle.
  auto area = CoverageArea::outline({{{120.000, 30.000}, {120.100, 30.000}, {120.100, 30.060}, {120.030, 30.100}}});
  ASSERT_TRUE(area);
  std::vector<Point> points;
  spread(points, 1500, kCity.south, kCity.west, 100'000);
  spread(points, 900, 30'041'000, 120'053'000, 2'000);
  // On the lines where the square is cut, and on the square's own outer corner.
  for (MicroDegrees d : {0, 1}) points.push_back({30'050'000 + d, 120'050'000 - d});
  points.push_back({30'000'000, 120'000'000});
  CoveragePlanner planner(*area, {150, 20, 200, true, 150});
  Walk w = walk(planner, points, 150);
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{static_cast<long>(w.requests), false})) << "once all is counted";
  EXPECT_EQ(w.kept, titlesWhere(points, *area));
  EXPECT_EQ(w.keptRows, w.kept.size()) << "a place kept by two circles";
  EXPECT_TRUE(planner.report().complete());
  EXPECT_TRUE(w.countedPaths.count("h0")) << "the square split in cells";
  EXPECT_GE(w.deepest, 5u);
  // The square's circle reaches its corners.
  const GeoRect r = planner.rectangle("");
  const CoverageCircle c = planner.circle("");
  for (MicroDegrees lat : {r.south, r.north})
    for (MicroDegrees lng : {r.west, r.east}) EXPECT_LE(metres(c.lat, c.lng, lat, lng), c.radius);
  EXPECT_LE(w.requests, 3 * (points.size() + 19) / 20);
}

TEST(CoveragePlanner, ThePiecesWalkKeysPutEachPieceBeforeItsPartsAndTheCellsAfterTheSquares) {
  const std::vector<std::string> inOrder{"",   "4",   "0",   "04",  "00",  "0333", "1", "14", "5", "10", "3",
                                         "3333333333333333",  "33333333333333335", "h0", "h00", "h0666",
                                         "h1", "h6",  "h666666666666"};
  for (std::size_t i = 1; i < inOrder.size(); ++i)
    EXPECT_LT(CoveragePlanner::walkKey(inOrder[i - 1]), CoveragePlanner::walkKey(inOrder[i])) << inOrder[i];
  EXPECT_LT(CoveragePlanner::walkKey(std::string(CoveragePlanner::kMaxDepth, '3')), CoveragePlanner::walkKey("h0"));
  EXPECT_LT(CoveragePlanner::walkKey("h" + std::string(CoveragePlanner::kMaxCellDepth, '6')), std::uint64_t{1} << 42);
  // The keys are the stored plan's: a square's key stays what it was before squares were halved.
  EXPECT_EQ(CoveragePlanner::walkKey("2"), 3 * 762'939'453'125ull);  // 3 * 5^17
  std::set<std::uint64_t> keys;
  for (const std::string& path : inOrder) EXPECT_TRUE(keys.insert(CoveragePlanner::walkKey(path)).second) << path;
}

TEST(CoveragePlanner, RectanglesRefusedHalfwayGoOnAsCirclesAroundTheSquares) {
  std::vector<Point> points;
  spread(points, 1500, kCity.south, kCity.west, 100'000);
  spread(points, 900, 30'041'000, 120'053'000, 2'000);
  points.push_back({30'050'000, 120'050'000});
  // Refused at the area's square, after its count, among its quarters' pages.
  for (std::size_t after : {1u, 2u, 6u, 40u}) {
    SCOPED_TRACE(after);
    CoveragePlanner planner(CoverageArea::rectangle(kCity), {150, 20, 200, false, 150});
    Walk w = walk(planner, points, 150, after);
    EXPECT_EQ(w.kept, titlesWhere(points, planner.area()));
    EXPECT_EQ(w.keptRows, w.kept.size()) << "a place kept twice";
    EXPECT_TRUE(planner.report().complete());
  }
}

TEST(CoveragePlanner, ACountAtTheServicesCeilingMakesTheEstimateALowerBoundUntilItsQuartersAreCounted) {
  CoveragePlanner planner(CoverageArea::rectangle(kCity), {200, 25, 200, false, 1000});
  EXPECT_EQ(planner.estimate(), CoverageEstimate{});
  planner.counted("", 1000, false);  // the count's ceiling: the square may hold any number
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{52, true}));  // 40 pages times 1.3
  planner.counted("1", 30, false);
  planner.counted("3", 0, false);
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{52, true})) << "the square's guess until its quarters outgrow it";
  planner.counted("0", 1000, false);
  planner.counted("2", 199, false);
  // The square, the capped quarter's guess, the others paged out (2 + 8 + 1 requests).
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{1 + 52 + 2 + 8 + 1, true}));
  for (char quarter : {'0', '1', '2', '3'}) planner.counted(std::string("0") + quarter, 150, false);
  EXPECT_EQ(planner.estimate(), (CoverageEstimate{1 + (1 + 4 * 6) + 2 + 8 + 1, false}));

  CoveragePlanner trueCounts(CoverageArea::rectangle(kCity));  // a service telling its true count
  trueCounts.counted("", 20000, false);
  EXPECT_EQ(trueCounts.estimate(), (CoverageEstimate{1300, false}));
}

TEST(CoveragePlanner, ASquareALittleOverTheCapSplitsInHalvesAndAHalfOverItInItsTwoQuarters) {
  const std::vector<std::string> halves{"4", "5"}, quarters{"0", "1", "2", "3"};
  struct Case {
    long count, ceiling;
    bool byCircle;
    std::vector<std::string> parts;
  } cases[] = {
      {200, 0, false, halves},      {350, 0, false, halves},    {351, 0, false, quarters},
      {300, 300, false, quarters},  // a count at the service's ceiling may stand for any number
      {300, 0, true, {}},           // a circle splits in cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CoveragePlanner planner(CoverageArea::rectangle(kCity), {200, 20, 200, false, c.ceiling});
    const bool halved = planner.halves("", c.count, c.byCircle);
    std::vector<std::string> parts;
    for (const RectanglePage& page : planner.counted("", c.count, c.byCircle, halved).pages) parts.push_back(page.path);
    if (c.byCircle)
      EXPECT_EQ(parts.front(), "h0");
    else
      EXPECT_EQ(parts, c.parts);
  }
  CoveragePlanner planner(CoverageArea::rectangle(kCity));
  // A plan stored before the square was split in halves goes on in quarters.
  EXPECT_EQ(planner.counted("", 250, false).pages.size(), 4u);
  const GeoRect square = planner.rectangle("");  // 102,400 millionths a side
  const MicroDegrees half = (square.north - square.south) / 2;
  EXPECT_EQ(planner.rectangle("4"), (GeoRect{square.south, square.west, square.south + half, square.east}));
  EXPECT_EQ(planner.rectangle("25"),
            (GeoRect{square.south + 3 * half / 2, square.west, square.north, square.west + half}));
  EXPECT_FALSE(planner.halves("4", 250, false)) << "a half splits in quarters";
  const auto north = planner.counted("5", 250, false, false).pages;
  EXPECT_EQ(north, (std::vector<RectanglePage>{{"2", 1}, {"3", 1}}));

  // Walked: the south half over the cap, the north one under it; edges on both cuts.
  std::vector<Point> points;
  spread(points, 130, kCity.south, kCity.west, 50'000);
  spread(points, 130, kCity.south, 120'051'200, 48'800);
  spread(points, 60, 30'051'200, kCity.west, 48'800);
  for (MicroDegrees d : {0, 1}) points.push_back({30'051'200 - d, 120'051'200 - d});
  CoveragePlanner walked(CoverageArea::rectangle(kCity));
  Walk w = walk(walked, points);
  EXPECT_EQ(w.countedPaths, (std::set<std::string>{"", "4", "5", "0", "1"}));
  EXPECT_EQ(w.kept, titlesWhere(points, walked.area()));
  EXPECT_EQ(walked.estimate(), (CoverageEstimate{static_cast<long>(w.requests), false})) << "once all is counted";
  for (const auto& [part, parent] : w.parentOf)
    EXPECT_LT(CoveragePlanner::walkKey(parent), CoveragePlanner::walkKey(part)) << part;
}

TEST(CoverageArea, BoundsAndCellsAreRead) {
  auto r = parseBounds("30.1, 120.2,30.3,120.5");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (GeoRect{30'100'000, 120'200'000, 30'300'000, 120'500'000}));
  EXPECT_EQ(boundsText(*r), "30.100000,120.200000,30.300000,120.500000");
  EXPECT_EQ(degreesText(-1'500), "-0.001500");
  for (const char* bad : {"", "30.1,120.2,30.3", "30.3,120.2,30.1,120.5", "30.1,120.5,30.3,120.2", "a,b,c,d",
                          "91,120,92,121", "30.1,120.2,30.3,120.5,1"})
    EXPECT_FALSE(parseBounds(bad)) << bad;
  EXPECT_EQ(cellLatLng("120.200001,30.1"), (std::pair<MicroDegrees, MicroDegrees>{30'100'000, 120'200'001}));
  EXPECT_FALSE(cellLatLng("120.2"));
  EXPECT_FALSE(cellLatLng("x,30"));
}

}  // namespace
}  // namespace tessary
