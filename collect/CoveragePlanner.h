#pragma once
// Complete coverage of an area beyond the cap a service puts on one query (Tencent and Amap page
// out at most 200 places a query, Baidu 150, whatever count they report). The area's square is
// searched first; a piece whose count reaches the cap is split, parts outside the area dropped,
// until every piece's count is under the cap; then each piece's pages are collected and only
// places inside the area kept. A piece still at the cap at the smallest size is paged out as far
// as the service goes and counted in the report, never cut silently.
//
// Rectangles split in four quarters ('0' south-west, '1' south-east, '2' north-west, '3'
// north-east), or a square counted a little over the cap in halves ('4' south, '5' north), each
// split if need be in its two quarters of the square. A service that searches circles only (Baidu without the rectangle permission) is
// asked circles, and circles of neighbouring pieces overlap, so each piece keeps only the places
// of its own part of the square, the parts tiling the square without sharing a point. A circle
// around a square holds 1.57 times the square; so the square asked as a circle splits instead in
// hexagonal cells (a circle around a hexagon holds 1.21 times it): the points of a hexagonal
// lattice, each level's a seventh the area of the one above, turned so that each point of a level
// is the middle of seven of the next ("h" and a digit a level: '0' the middle, '1'..'6' around).
// A place belongs to the lattice point nearest it at the finest level, and so to that point's
// parent at each level above: the cells nest exactly, and a cell's circle reaches as far as its
// descendants can. A plan begun with rectangles goes on with circles once the key is refused
// them (then a square's circle splits in quarters, as its count was of the square's circle).
//
// The planner holds no network: a run asks page 1 of each piece it names, tells it the count,
// and asks what follows. Everything follows from the paths and their counts, so a plan is rebuilt
// from the counts a stopped run kept.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "collect/CoverageArea.h"
#include "collect/PlaceRecord.h"

namespace tessary {

struct CoverageLimits {
  long cap = 200;                   // places one query pages out at most
  std::size_t pageSize = 20;        // places a page
  MicroDegrees smallestSide = 200;  // about 20 m: no rectangle is split below this side
  bool circles = false;             // pieces asked as circles
  long countCeiling = 0;            // where the count a service tells stops (0: it tells them all)
};

// The requests a whole collection needs: those of the pieces counted so far, and for a piece
// split but whose quarters are not all counted yet, its count in pages times the planner's factor.
// A count at the service's ceiling only says the piece holds at least that many, so the estimate
// is a lower bound until the pieces below it are counted.
struct CoverageEstimate {
  long requests = 0;  // 0 until the first count is known
  bool atLeast = false;
  bool operator==(const CoverageEstimate&) const = default;
};

// The circle a piece is asked as: its rectangle's centre, and a radius in whole metres that
// reaches past its corners.
struct CoverageCircle {
  MicroDegrees lat = 0, lng = 0;
  long radius = 0;
  bool operator==(const CoverageCircle&) const = default;
};

// One request of the plan: page `page` of the piece at `path`: quarters from the area's square,
// or "h" and the digits of the cells.
struct RectanglePage {
  std::string path;
  int page = 1;
  bool operator==(const RectanglePage&) const = default;
};

struct CoverageReport {
  int searched = 0;      // rectangles whose count was read
  int atCap = 0;         // rectangles at the smallest size whose count still reached the cap
  int requests = 0;      // requests sent, retries included (the run counts them)
  long firstCount = -1;  // the count of the area's square: what the estimate starts from

  bool complete() const { return atCap == 0; }
  CoverageReport& operator+=(const CoverageReport& other);
};

class CoveragePlanner {
 public:
  // How many times the area's own count in pages the requests of a collection come to, about:
  // splitting and pages left part full cost the rest, and circles page out their neighbours'
  // places too (bench_coverage measures both).
  static constexpr double kRequestFactor = 1.3;
  static constexpr double kCircleRequestFactor = 2.0;
  // Quarters deep a plan may go, whatever the area's size.
  static constexpr std::size_t kMaxDepth = 18;
  static constexpr std::size_t kMaxCellDepth = 12;
  static constexpr char kCells = 'h';
  static constexpr char kSouthHalf = '4', kNorthHalf = '5';
  // A piece's place in the plan's walk, below 2^42: a piece before its parts, the squares from
  // the south-west, the cells after them.
  static std::uint64_t walkKey(const std::string& path);

  explicit CoveragePlanner(CoverageArea area, CoverageLimits limits = {});

  const CoverageArea& area() const { return area_; }
  // The area's square: the first rectangle to count.
  static RectanglePage first() { return {"", 1}; }
  GeoRect rectangle(const std::string& path) const;
  CoverageCircle circle(const std::string& path) const;
  bool circles() const { return limits_.circles; }

  struct Next {
    std::vector<RectanglePage> pages;  // to ask next
    bool keepPlaces = true;            // false: page 1 of a rectangle split in four
  };
  // The key may not ask rectangles: pieces counted from now on are asked as circles.
  void useCircles() { limits_.circles = true; }
  // Whether page `page` of the rectangle at `path` is asked as the circle around it: as its
  // first page was, or as the planner asks now before it is counted.
  bool askedByCircle(const std::string& path, int page) const;

  // Whether the rectangle at `path`, counted `count` places, is best split in halves.
  bool halves(const std::string& path, long count, bool byCircle) const;
  // What follows page 1 of the rectangle at `path` whose reply counted `count` places, asked as
  // the circle around it or not; split in halves or in quarters, as `halves` told when it was
  // counted (a stopped run keeps which, so that its plan goes on the same).
  Next counted(const std::string& path, long count, bool byCircle, bool halved = false);
  // Whether a place found by the piece at `path` is kept: it lies inside the area, and for
  // a circle inside the piece's own rectangle (south and west edges included, north and east
  // edges only on the square's border).
  bool keeps(const PlaceRecord& place, const std::string& path) const;

  const CoverageReport& report() const { return report_; }
  CoverageEstimate estimate() const;
  // Whether a piece counting `count` may hold more than that.
  bool countIsLowerBound(long count) const { return limits_.countCeiling > 0 && count >= limits_.countCeiling; }

 private:
  CoverageArea area_;
  CoverageLimits limits_;
  std::size_t depth_ = 0;  // quarters down to the smallest side
  MicroDegrees side_ = 0;  // of the area's square
  CoverageReport report_;
  struct Piece {
    long count = 0;
    int quarters = 0;  // split in that many quarters (those touching the area); 0: paged out
    bool byCircle = false;
    bool halved = false;  // split in a south and a north half
  };
  std::map<std::string, Piece> pieces_;  // by path, once counted
  CoverageEstimate estimate(const std::string& path, const Piece& piece) const;
  // The cells' plane: millionths of a degree, longitudes shortened by the cosine of the area's
  // middle latitude, so that the cells are round on the ground.
  struct Plane {
    double x = 0, y = 0;
  };
  Plane plane(double lat, double lng) const;
  std::pair<double, double> latLng(Plane p) const;
  // The lattice of a level: the distance between neighbouring points, and the direction of one.
  double spacing(std::size_t level) const;
  double angle(std::size_t level) const;
  Plane nearest(Plane p, std::size_t level) const;  // the level's lattice point nearest p
  std::string chain(Plane p) const;  // the digits of the cells holding p, levels 1..cellDepth_
  Plane site(const std::string& path) const;  // a cell's lattice point
  double reach(std::size_t level) const;  // how far a cell of this level reaches from its point
  // The parts a piece splits in: a square's quarters, or the square asked as a circle's cells, or
  // a cell's seven; those that may touch the area.
  std::vector<std::string> parts(const std::string& path, bool byCircle, bool halved) const;
  // All the parts a piece splits in, whether they touch the area or not.
  static std::vector<std::string> candidates(const std::string& path, bool byCircle, bool halved);
  Plane middle_;                // the square's middle: the lattices' common point
  double rootSpacing_ = 0;      // level 0, whose one cell holds the whole square
  std::size_t cellDepth_ = 0;  // the finest level: cells about as wide as the smallest square
};

}  // namespace tessary
