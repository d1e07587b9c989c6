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

CoveragePlanner::Next CoveragePlanner::counted(const std::string& path, long count) {
  ++report_.searched;
  if (path.empty()) report_.firstCount = count;
  Next next;
  long pages = pagesFor(count, limits_.pageSize);
  if (count >= limits_.cap) {
    if (path.size() < depth_) {
      next.keepPlaces = false;  // the quarters find them again
      for (char quarter : {'0', '1', '2', '3'})
        if (area_.touches(rectangle(path + quarter))) next.pages.push_back({path + quarter, 1});
      return next;
    }
    ++report_.atCap;
    pages = pagesFor(limits_.cap, limits_.pageSize);
  }
  for (long page = 2; page <= pages; ++page) next.pages.push_back({path, static_cast<int>(page)});
  return next;
}

bool CoveragePlanner::keeps(const PlaceRecord& place) const {
  auto at = cellLatLng(place.coordinate);
  return at && area_.contains(at->first, at->second);
}

long CoveragePlanner::estimatedRequests() const {
  if (report_.firstCount < 0) return 0;
  return std::max(1L, static_cast<long>(std::ceil(static_cast<double>(pagesFor(report_.firstCount, limits_.pageSize)) *
                                                  kRequestFactor)));
}

}  // namespace tessary
