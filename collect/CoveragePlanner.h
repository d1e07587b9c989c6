#pragma once
// Complete coverage of an area beyond the cap a service puts on one query (Tencent and Amap page
// out at most 200 places a query, Baidu 150, whatever count they report). The area's square is
// searched first; a piece whose count reaches the cap is split in four, quarters outside the area
// dropped, until every piece's count is under the cap; then each piece's pages are collected and
// only places inside the area kept. A piece is a rectangle, or for a service that searches circles
// only (Baidu without the rectangle permission) the circle around one: circles of neighbouring
// pieces overlap, so each keeps only the places inside its own rectangle, and as the rectangles
// tile the square without sharing a point, no place is kept twice. A plan begun with rectangles
// goes on with circles once the key is refused them; a piece keeps by the shape it was counted in. A rectangle still at the cap at the smallest size is paged out as
// far as the service goes and counted in the report, never cut silently.
//
// The planner holds no network: a run asks page 1 of each rectangle it names, tells it the count,
// and asks what follows. Everything follows from the paths and their counts, so a plan is rebuilt
// from the counts a stopped run kept.

#include <cstddef>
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
  bool circles = false;             // pieces asked as the circles around their rectangles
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

// One request of the plan: page `page` of the rectangle at `path`, the quarters taken from the
// area's square ('0' south-west, '1' south-east, '2' north-west, '3' north-east).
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

  // What follows page 1 of the rectangle at `path` whose reply counted `count` places, asked as
  // the circle around it or not.
  Next counted(const std::string& path, long count, bool byCircle);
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
  };
  std::map<std::string, Piece> pieces_;  // by path, once counted
  CoverageEstimate estimate(const std::string& path, const Piece& piece) const;
};

}  // namespace tessary
