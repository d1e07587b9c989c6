/*
 * Plans complete coverage as a tree of pieces named by path strings: quarter digits '0'..'3' from
 * the area's square, a last '4' or '5' for a half, or 'h' and hexagonal cell digits. The
 * constructor fixes the square's side and depth and the cell lattice, all from the area's bounds.
 * counted records each piece's count in pieces_ and returns the requests that follow: the split
 * parts' first pages, or the piece's further pages. askedByCircle, keeps and estimate read those
 * records, so a piece must be counted before its later pages or its places. rectangle and circle
 * give each path's geometry.
 */
#include "collect/CoveragePlanner.h"

#include <algorithm>
#include <cmath>

#include "collect/PlaceSearch.h"

namespace tessary {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplying millionths of a degree by this gives radians.
constexpr double kRadians = kPi / 180e6;  // a millionth of a degree

bool isCell(const std::string& path) { return path.find(CoveragePlanner::kCells) != std::string::npos; }
bool isHalf(const std::string& path) {
  // Cell digits run up to '6', so a cell path ending in '4' or '5' is not a half; only square
  // paths can be.
  return !path.empty() && !isCell(path) && (path.back() == CoveragePlanner::kSouthHalf || path.back() == CoveragePlanner::kNorthHalf);
}

// Metres on the sphere between points in millionths of a degree.
double metresBetween(double lat1, double lng1, double lat2, double lng2) {
  const double dLat = (lat2 - lat1) * kRadians, dLng = (lng2 - lng1) * kRadians;
  const double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1 * kRadians) * std::cos(lat2 * kRadians) * std::sin(dLng / 2) * std::sin(dLng / 2);
  // Haversine with the earth's mean radius. min keeps the square root, which rounding may push
  // just above 1, inside asin's domain.
  return 2 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(h)));
}

// A circle reaching the farthest of `points`, with a margin for the service measuring otherwise.
long radiusTo(const CoverageCircle& c, const std::vector<std::pair<double, double>>& points) {
  double farthest = 0;
  for (const auto& [lat, lng] : points)
    farthest = std::max(farthest, metresBetween(static_cast<double>(c.lat), static_cast<double>(c.lng), lat, lng));
  // One percent more, rounded up, plus one metre: a farthest point 1000 m off gives 1011.
  return static_cast<long>(std::ceil(farthest * 1.01)) + 1;
}

}  // namespace

// firstCount is left as it is; only the tallies add up.
CoverageReport& CoverageReport::operator+=(const CoverageReport& other) {
  searched += other.searched;
  atCap += other.atCap;
  requests += other.requests;
  return *this;
}

CoveragePlanner::CoveragePlanner(CoverageArea area, CoverageLimits limits) : area_(std::move(area)), limits_(limits) {
  const GeoRect& b = area_.bounds();
  // At least 1, so that an area of a single point still gets a square.
  const MicroDegrees extent = std::max<MicroDegrees>({b.north - b.south, b.east - b.west, 1});
  // The square's side halves down to the smallest side exactly; an area too wide for the depth
  // gets a larger smallest side.
  MicroDegrees smallest = std::max<MicroDegrees>(limits_.smallestSide, 1);
  // Rounds extent / 2^kMaxDepth up, so doubling from the smallest side reaches the extent within
  // kMaxDepth steps. With extent 1000000 and smallestSide 200, smallest stays 200 and the loop
  // doubles 13 times to a side of 1638400, depth 13.
  smallest = std::max(smallest, (extent + (MicroDegrees{1} << kMaxDepth) - 1) >> kMaxDepth);
  side_ = smallest;
  while (side_ < extent) {
    side_ *= 2;
    ++depth_;
  }
  const GeoRect sq = rectangle("");
  const Plane sw = plane(static_cast<double>(sq.south), static_cast<double>(sq.west)),
              ne = plane(static_cast<double>(sq.north), static_cast<double>(sq.east));
  middle_ = {(sw.x + ne.x) / 2, (sw.y + ne.y) / 2};
  // The lattice's first cell holds the whole square with room to spare, whatever its descendants.
  rootSpacing_ = 3 * std::hypot(ne.x - sw.x, ne.y - sw.y) / 2;
  // Deepens the lattice until a finest cell's circumradius, spacing/√3, is no more than half the
  // smallest square's diagonal, or kMaxCellDepth is reached.
  while (cellDepth_ < kMaxCellDepth &&
         spacing(cellDepth_) / std::sqrt(3.0) > static_cast<double>(smallest) / std::sqrt(2.0))
    ++cellDepth_;
}

std::uint64_t CoveragePlanner::walkKey(const std::string& path) {
  std::uint64_t key = 0;
  // A half goes in the unused keys just after a square: the south one after the square it halves,
  // the north one after the south half's east quarter, so both come before their quarters.
  if (isHalf(path)) {
    const std::string square = path.substr(0, path.size() - 1);
    // A south half sits just after its square; a north half sits just after the square's '1'
    // quarter, before quarters '2' and '3'.
    return path.back() == kSouthHalf ? walkKey(square) + 1 : walkKey(square + '1') + 2;
  }
  if (!isCell(path)) {
    // Each of the kMaxDepth positions is a base-5 digit: quarters '0'..'3' count as 1..4,
    // positions past the path as 0. So a square sorts before its descendants, and quarters sort in
    // the order 0, 1, 2, 3.
    for (std::size_t i = 0; i < kMaxDepth; ++i)
      key = key * 5 + (i < path.size() ? static_cast<std::uint64_t>(path[i] - '0' + 1) : 0);
    return key;
  }
  std::uint64_t squares = 1;
  for (std::size_t i = 0; i < kMaxDepth; ++i) squares *= 5;
  const std::string digits = path.substr(path.find(kCells) + 1);
  for (std::size_t i = 0; i < kMaxCellDepth; ++i)
    key = key * 8 + (i < digits.size() ? static_cast<std::uint64_t>(digits[i] - '0' + 1) : 0);
  // Cells come after every square: 5^kMaxDepth keys are left for squares, then come base-8 digits
  // with cell digits '0'..'6' as 1..7.
  return squares + key;
}

CoveragePlanner::Plane CoveragePlanner::plane(double lat, double lng) const {
  const GeoRect& b = area_.bounds();
  const double mid = static_cast<double>(b.south + b.north) / 2;
  // x is shortened by the cosine of the bounds' middle latitude; latLng divides by the same cosine
  // to undo it.
  return {(lng - static_cast<double>(b.west)) * std::cos(mid * kRadians), lat - static_cast<double>(b.south)};
}

std::pair<double, double> CoveragePlanner::latLng(Plane p) const {
  const GeoRect& b = area_.bounds();
  const double mid = static_cast<double>(b.south + b.north) / 2;
  return {p.y + static_cast<double>(b.south), p.x / std::cos(mid * kRadians) + static_cast<double>(b.west)};
}

// Each level's spacing is the one above divided by √7, so its cells have a seventh of the area.
double CoveragePlanner::spacing(std::size_t level) const { return rootSpacing_ / std::pow(std::sqrt(7.0), level); }
double CoveragePlanner::angle(std::size_t level) const {
  // Each level turns a fixed angle further than the one above, in the negative direction.
  return -static_cast<double>(level) * std::atan2(std::sqrt(3.0), 5.0);
}

CoveragePlanner::Plane CoveragePlanner::nearest(Plane p, std::size_t level) const {
  const double s = spacing(level), t = angle(level);
  const double dx = p.x - middle_.x, dy = p.y - middle_.y;
  // Rotates p's offset from middle_ into the level's frame and scales it by the spacing, so
  // lattice points sit at whole a and b, with x = a + b/2 and y = b·√3/2.
  const double x = (dx * std::cos(t) + dy * std::sin(t)) / s, y = (-dx * std::sin(t) + dy * std::cos(t)) / s;
  const double b = y * 2 / std::sqrt(3.0), a = x - b / 2, c = -a - b;
  // The three coordinates sum to zero, but rounding each may break that, so the one rounded
  // farthest is rebuilt from the other two.
  double ra = std::round(a), rb = std::round(b), rc = std::round(c);
  const double da = std::abs(ra - a), db = std::abs(rb - b), dc = std::abs(rc - c);
  if (da > db && da > dc)
    ra = -rb - rc;
  else if (db > dc)
    rb = -ra - rc;
  // u points in the level's direction and v 60 degrees from it; whole steps along them give the
  // point back in the plane.
  const double ux = std::cos(t), uy = std::sin(t), vx = std::cos(t + kPi / 3), vy = std::sin(t + kPi / 3);
  return {middle_.x + s * (ra * ux + rb * vx), middle_.y + s * (ra * uy + rb * vy)};
}

std::string CoveragePlanner::chain(Plane p) const {
  std::string digits(cellDepth_, '0');
  Plane m = nearest(p, cellDepth_);
  // Walks up from the finest level; each digit gives the direction from the parent's point. It is
  // '0' when the point is the parent itself, else '1'..'6' for the nearest of six 60-degree
  // directions counted from angle(level). The double fmod brings a negative k into 0..5: k = -1
  // gives '6'.
  for (std::size_t level = cellDepth_; level >= 1; --level) {
    const Plane parent = nearest(m, level - 1);
    const double ox = m.x - parent.x, oy = m.y - parent.y;
    if (std::hypot(ox, oy) > spacing(level) / 2) {
      double k = std::round((std::atan2(oy, ox) - angle(level)) / (kPi / 3));
      k = std::fmod(std::fmod(k, 6) + 6, 6);
      digits[level - 1] = static_cast<char>('1' + static_cast<int>(k));
    }
    m = parent;
  }
  return digits;
}

CoveragePlanner::Plane CoveragePlanner::site(const std::string& path) const {
  Plane at = middle_;
  const std::string digits = path.substr(path.find(kCells) + 1);
  // Adds spacing(i+1) in each nonzero digit's direction, the offset chain reads back as that
  // digit.
  for (std::size_t i = 0; i < digits.size(); ++i)
    if (digits[i] != '0') {
      const double a = angle(i + 1) + (digits[i] - '1') * kPi / 3;
      at.x += spacing(i + 1) * std::cos(a);
      at.y += spacing(i + 1) * std::sin(a);
    }
  return at;
}

double CoveragePlanner::reach(std::size_t level) const {
  // The finest cell's circumradius plus every offset a descendant adds below this level: the
  // farthest a place in the cell can lie from its point.
  double r = spacing(cellDepth_) / std::sqrt(3.0);
  for (std::size_t l = level + 1; l <= cellDepth_; ++l) r += spacing(l);
  return r;
}

GeoRect CoveragePlanner::rectangle(const std::string& path) const {
  const GeoRect& b = area_.bounds();
  if (isCell(path)) {
    const Plane c = site(path);
    // path.size() - 1 is the number of digits after 'h', the cell's level.
    const double r = reach(path.size() - 1);
    const auto [south, west] = latLng({c.x - r, c.y - r});
    const auto [north, east] = latLng({c.x + r, c.y + r});
    // Rounded outwards, so the rectangle holds the whole circle of reach.
    return {static_cast<MicroDegrees>(std::floor(south)), static_cast<MicroDegrees>(std::floor(west)),
            static_cast<MicroDegrees>(std::ceil(north)), static_cast<MicroDegrees>(std::ceil(east))};
  }
  MicroDegrees south = b.south, west = b.west, side = side_;
  for (char quarter : path) {
    if (quarter == kSouthHalf || quarter == kNorthHalf) {
      // A half keeps its square's width and half its height. halves and candidates add '4' or '5'
      // only as a path's last digit.
      if (quarter == kNorthHalf) south += side / 2;
      return {south, west, south + side / 2, west + side};
    }
    // Side 1638400 and quarter '3' give side 819200, with west and south each moved by 819200.
    side /= 2;
    if (quarter == '1' || quarter == '3') west += side;
    if (quarter == '2' || quarter == '3') south += side;
  }
  return {south, west, south + side, west + side};
}

bool CoveragePlanner::halves(const std::string& path, long count, bool byCircle) const {
  // A square counted a little over the cap splits in a south and a north half, each likely under
  // the cap (7/4 leaves room for uneven halves): two part-full last pages, not four.
  return count >= limits_.cap && count <= limits_.cap * 7 / 4 && !countIsLowerBound(count) && !byCircle &&
         !isCell(path) && !isHalf(path) && path.size() < depth_ && path.size() + 2 <= kMaxDepth;
}

CoveragePlanner::Next CoveragePlanner::counted(const std::string& path, long count, bool byCircle, bool halved) {
  ++report_.searched;
  if (path.empty()) report_.firstCount = count;
  Next next;
  long pages = pagesFor(count, limits_.pageSize);
  if (count >= limits_.cap) {
    // Splits a cell with fewer digits than cellDepth_, any half into its two quarters, a square
    // above depth_, or the root asked as a circle into cells, even at depth 0.
    const bool splits = isCell(path)   ? path.size() - 1 < cellDepth_
                        : isHalf(path) ? true
                                       : path.size() < depth_ || (path.empty() && byCircle);
    if (splits) {
      next.keepPlaces = false;  // the parts find them again
      // Halving is kept only where halves would also allow it.
      halved = halved && !byCircle && !isCell(path) && !isHalf(path) && path.size() + 2 <= kMaxDepth;
      for (std::string& part : parts(path, byCircle, halved)) next.pages.push_back({part, 1});
      // Records how many parts touch the area; estimate compares this with how many of them are
      // counted.
      pieces_[path] = {count, static_cast<int>(next.pages.size()), byCircle, halved};
      return next;
    }
    ++report_.atCap;
    // A piece that cannot split yet reaches the cap is paged only as far as the cap's pages.
    pages = pagesFor(limits_.cap, limits_.pageSize);
  }
  pieces_[path] = {count, 0, byCircle};
  // Page 1 was the counting request itself, so only pages 2 onward are queued.
  for (long page = 2; page <= pages; ++page) next.pages.push_back({path, static_cast<int>(page)});
  return next;
}

std::vector<std::string> CoveragePlanner::candidates(const std::string& path, bool byCircle, bool halved) {
  if (halved) return {path + kSouthHalf, path + kNorthHalf};
  if (isHalf(path)) {
    const std::string square = path.substr(0, path.size() - 1);
    // The south half's quarters are '0' and '1', the north half's '2' and '3'.
    return path.back() == kSouthHalf ? std::vector<std::string>{square + '0', square + '1'}
                                     : std::vector<std::string>{square + '2', square + '3'};
  }
  const bool cells = isCell(path) || (path.empty() && byCircle);
  const std::string stem = path.empty() && byCircle ? std::string(1, kCells) : path;
  std::vector<std::string> all;
  // Seven cell digits '0'..'6' for cells, four quarter digits for squares; the root asked as a
  // circle gives "h0".."h6".
  for (char digit = '0'; digit <= (cells ? '6' : '3'); ++digit) all.push_back(stem + digit);
  return all;
}

std::vector<std::string> CoveragePlanner::parts(const std::string& path, bool byCircle, bool halved) const {
  std::vector<std::string> found;
  for (std::string& part : candidates(path, byCircle, halved))
    if (area_.touches(rectangle(part))) found.push_back(std::move(part));
  return found;
}

CoverageCircle CoveragePlanner::circle(const std::string& path) const {
  if (isCell(path)) {
    const Plane c = site(path);
    const double r = reach(path.size() - 1);
    const auto [lat, lng] = latLng(c);
    CoverageCircle out{std::llround(lat), std::llround(lng), 0};
    // The plane's circle, measured on the sphere at points around it.
    std::vector<std::pair<double, double>> around;
    // Sixteen points on the plane circle of the cell's reach, 22.5 degrees apart, taken back to
    // latitude and longitude. Their distances on the sphere differ by direction, and radiusTo
    // keeps the farthest.
    for (int k = 0; k < 16; ++k) around.push_back(latLng({c.x + r * std::cos(k * kPi / 8), c.y + r * std::sin(k * kPi / 8)}));
    out.radius = radiusTo(out, around);
    return out;
  }
  // A square's circle reaches its farthest corner.
  const GeoRect r = rectangle(path);
  // Integer midpoint, rounded down.
  CoverageCircle c{(r.south + r.north) / 2, (r.west + r.east) / 2, 0};
  std::vector<std::pair<double, double>> corners;
  for (MicroDegrees lat : {r.south, r.north})
    for (MicroDegrees lng : {r.west, r.east}) corners.emplace_back(static_cast<double>(lat), static_cast<double>(lng));
  c.radius = radiusTo(c, corners);
  return c;
}

bool CoveragePlanner::askedByCircle(const std::string& path, int page) const {
  if (isCell(path)) return true;
  auto piece = pieces_.find(path);
  // A later page of a counted piece is asked as its page 1 was, so it pages out the same query.
  // Page 1, or a piece not yet counted, follows the current limits, which useCircles may have
  // changed.
  return page > 1 && piece != pieces_.end() ? piece->second.byCircle : limits_.circles;
}

bool CoveragePlanner::keeps(const PlaceRecord& place, const std::string& path) const {
  auto at = cellLatLng(place.coordinate);
  if (!at || !area_.contains(at->first, at->second)) return false;
  auto piece = pieces_.find(path);
  // A square asked as a rectangle keeps every place inside the area; only circles, which overlap
  // their neighbours, need the tiling test below.
  if (!isCell(path) && (piece == pieces_.end() || !piece->second.byCircle)) return true;
  // A cell is tested against the whole square here and against its own cell by its chain below; a
  // square's circle is tested against its own rectangle.
  const GeoRect r = rectangle(isCell(path) ? "" : path), square = rectangle("");
  const auto [lat, lng] = *at;
  // Half-open: the south and west edges belong to the piece, the north and east ones only on the
  // square's border, so two neighbouring pieces never both keep a place.
  if (!(lat >= r.south && (lat < r.north || r.north == square.north) && lng >= r.west &&
        (lng < r.east || r.east == square.east)))
    return false;
  if (!isCell(path)) return true;
  const std::string digits = path.substr(path.find(kCells) + 1);
  // The place's chain must begin with the cell's digits, so it belongs to this cell and to no
  // sibling.
  return chain(plane(static_cast<double>(lat), static_cast<double>(lng))).compare(0, digits.size(), digits) == 0;
}

CoverageEstimate CoveragePlanner::estimate() const {
  auto square = pieces_.find("");
  return square == pieces_.end() ? CoverageEstimate{} : estimate(square->first, square->second);
}

CoverageEstimate CoveragePlanner::estimate(const std::string& path, const Piece& piece) const {
  // A paged-out piece costs its pages up to the cap's, and at least 1 for its page 1 even at count
  // 0.
  if (piece.quarters == 0) return {std::max(1L, pagesFor(std::min(piece.count, limits_.cap), limits_.pageSize)), false};
  CoverageEstimate below{1, false};  // the piece's own count, then its quarters'
  int counted = 0;
  for (const std::string& part : candidates(path, piece.byCircle, piece.halved))
    if (auto it = pieces_.find(part); it != pieces_.end()) {
      const CoverageEstimate e = estimate(it->first, it->second);
      below.requests += e.requests;
      below.atLeast = below.atLeast || e.atLeast;
      ++counted;
    }
  // Once all the parts are counted, the sum is exact.
  if (counted == piece.quarters) return below;
  const double factor = piece.byCircle ? kCircleRequestFactor : kRequestFactor;
  // Otherwise the guess is the piece's pages times the factor, rounded up (a circle piece of 40
  // pages guesses 80), but never less than what its counted parts already need.
  const auto guess = static_cast<long>(std::ceil(static_cast<double>(pagesFor(piece.count, limits_.pageSize)) * factor));
  return {std::max(guess, below.requests), below.atLeast || countIsLowerBound(piece.count)};
}

}  // namespace tessary
