#include "collect/CoveragePlanner.h"

#include <algorithm>
#include <cmath>

#include "collect/PlaceSearch.h"

namespace tessary {

CoverageReport& CoverageReport::operator+=(const CoverageReport& other) {
  searched += other.searched;
  atCap += other.atCap;
  requests += other.requests;
  return *this;
}

CoveragePlanner::CoveragePlanner(CoverageArea area, CoverageLimits limits) : area_(std::move(area)), limits_(limits) {
  const GeoRect& b = area_.bounds();
  const MicroDegrees extent = std::max<MicroDegrees>({b.north - b.south, b.east - b.west, 1});
  // The square's side halves down to the smallest side exactly; an area too wide for the depth
  // gets a larger smallest side.
  MicroDegrees smallest = std::max<MicroDegrees>(limits_.smallestSide, 1);
  smallest = std::max(smallest, (extent + (MicroDegrees{1} << kMaxDepth) - 1) >> kMaxDepth);
  side_ = smallest;
  while (side_ < extent) {
    side_ *= 2;
    ++depth_;
  }
}

GeoRect CoveragePlanner::rectangle(const std::string& path) const {
  const GeoRect& b = area_.bounds();
  MicroDegrees south = b.south, west = b.west, side = side_;
  for (char quarter : path) {
    side /= 2;
    if (quarter == '1' || quarter == '3') west += side;
    if (quarter == '2' || quarter == '3') south += side;
  }
  return {south, west, south + side, west + side};
}

CoveragePlanner::Next CoveragePlanner::counted(const std::string& path, long count, bool byCircle) {
  ++report_.searched;
  if (path.empty()) report_.firstCount = count;
  Next next;
  long pages = pagesFor(count, limits_.pageSize);
  if (count >= limits_.cap) {
    if (path.size() < depth_) {
      next.keepPlaces = false;  // the quarters find them again
      for (char quarter : {'0', '1', '2', '3'})
        if (area_.touches(rectangle(path + quarter))) next.pages.push_back({path + quarter, 1});
      pieces_[path] = {count, static_cast<int>(next.pages.size()), byCircle};
      return next;
    }
    ++report_.atCap;
    pages = pagesFor(limits_.cap, limits_.pageSize);
  }
  pieces_[path] = {count, 0, byCircle};
  for (long page = 2; page <= pages; ++page) next.pages.push_back({path, static_cast<int>(page)});
  return next;
}

CoverageCircle CoveragePlanner::circle(const std::string& path) const {
  const GeoRect r = rectangle(path);
  CoverageCircle c{(r.south + r.north) / 2, (r.west + r.east) / 2, 0};
  // The farthest corner on the sphere, with a margin for the service measuring otherwise.
  constexpr double kEarthRadius = 6371008.8, kRadians = 3.14159265358979323846 / 180e6;
  double farthest = 0;
  for (MicroDegrees lat : {r.south, r.north})
    for (MicroDegrees lng : {r.west, r.east}) {
      const double dLat = static_cast<double>(lat - c.lat) * kRadians, dLng = static_cast<double>(lng - c.lng) * kRadians;
      const double h = std::sin(dLat / 2) * std::sin(dLat / 2) + std::cos(static_cast<double>(lat) * kRadians) *
                                                                      std::cos(static_cast<double>(c.lat) * kRadians) *
                                                                      std::sin(dLng / 2) * std::sin(dLng / 2);
      farthest = std::max(farthest, 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h))));
    }
  c.radius = static_cast<long>(std::ceil(farthest * 1.01)) + 1;
  return c;
}

bool CoveragePlanner::askedByCircle(const std::string& path, int page) const {
  auto piece = pieces_.find(path);
  return page > 1 && piece != pieces_.end() ? piece->second.byCircle : limits_.circles;
}

bool CoveragePlanner::keeps(const PlaceRecord& place, const std::string& path) const {
  auto at = cellLatLng(place.coordinate);
  if (!at || !area_.contains(at->first, at->second)) return false;
  auto piece = pieces_.find(path);
  if (piece == pieces_.end() || !piece->second.byCircle) return true;
  const GeoRect r = rectangle(path), square = rectangle("");
  const auto [lat, lng] = *at;
  return lat >= r.south && (lat < r.north || r.north == square.north) && lng >= r.west &&
         (lng < r.east || r.east == square.east);
}

CoverageEstimate CoveragePlanner::estimate() const {
  auto square = pieces_.find("");
  return square == pieces_.end() ? CoverageEstimate{} : estimate(square->first, square->second);
}

CoverageEstimate CoveragePlanner::estimate(const std::string& path, const Piece& piece) const {
  if (piece.quarters == 0) return {std::max(1L, pagesFor(std::min(piece.count, limits_.cap), limits_.pageSize)), false};
  CoverageEstimate below{1, false};  // the piece's own count, then its quarters'
  int counted = 0;
  for (char quarter : {'0', '1', '2', '3'})
    if (auto it = pieces_.find(path + quarter); it != pieces_.end()) {
      const CoverageEstimate e = estimate(it->first, it->second);
      below.requests += e.requests;
      below.atLeast = below.atLeast || e.atLeast;
      ++counted;
    }
  if (counted == piece.quarters) return below;
  const double factor = piece.byCircle ? kCircleRequestFactor : kRequestFactor;
  const auto guess = static_cast<long>(std::ceil(static_cast<double>(pagesFor(piece.count, limits_.pageSize)) * factor));
  return {std::max(guess, below.requests), below.atLeast || countIsLowerBound(piece.count)};
}

}  // namespace tessary
