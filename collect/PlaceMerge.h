#pragma once
// One list of places from the lists of several services: the rows that name the same place
// become one merged place.
//
// Two rows are the same place when
//   - they come from different services (a service's own rows are merged only where they repeat
//     one listing: the same id, or without ids the same title and coordinate; two listings of
//     one service are two places in that service's eyes, like the two stops of a bus line
//     across a road),
//   - their names match once normalised (full-width and half-width forms, brackets of either
//     width, blanks and letter case do not count, and a branch in brackets at the end of one
//     name may be missing from the other: "星巴克(徐汇店)", "星巴克（徐汇店）", "星巴克 徐汇店",
//     "星巴克"), and
//   - their points, both brought to WGS-84 offline, lie within the distance, or within twice
//     the distance when their phone numbers or addresses match.
// Pairs join nearest first. A merged place holds at most one listing of each service, and every
// two of its listings are a pair themselves: where A pairs with B and B with C but A not with C,
// B goes with the nearer one and the other stays a place of its own. Rows without a readable
// point are places of their own.
//
// Rows are found through a grid keyed by cell and normalised name, so the work grows with the
// number of rows, not with its square.

#include <cstddef>
#include <string>
#include <vector>

#include "collect/PlaceRecord.h"
#include "collect/PlaceSearch.h"
#include "geo/CellCoordinates.h"
#include "geo/Transform.h"

namespace tessary {

inline constexpr double kDefaultMergeDistance = 100;  // metres
inline constexpr double kMaxMergeDistance = 5000;

struct MergeOptions {
  double distance = kDefaultMergeDistance;  // metres, more than 0 and up to kMaxMergeDistance
  // Whose name, address and coordinate a merged place shows, first to last; services not named
  // here follow in the order their rows first appear.
  std::vector<MapSource> order;
  CoordSystem system = CoordSystem::Gcj02;  // of the merged places' coordinates
};

struct MergedPlace {
  // The rows (indices into the merged rows) that name this place, by the services' order, a
  // service's repeats after its first row; rows[0] gives the name, address and coordinate.
  std::vector<std::size_t> rows;
};

struct MergedPlaces {
  MergeOptions options;
  // The services by name ("amap"), in the order their fields are taken: those the options name
  // (found places or not), then those of the rows.
  std::vector<std::string> services;
  // Each service's places, its repeats counted once, by `services`.
  std::vector<std::size_t> listed;
  // In the order of their first rows.
  std::vector<MergedPlace> places;
  // Places every service lists.
  std::size_t common = 0;
};

// Throws std::invalid_argument for a distance out of range (the front ends refuse it first).
MergedPlaces mergePlaces(const std::vector<PlaceRecord>& rows, const MergeOptions& options);

// Whether two names are one place's, as the merge compares them.
bool namesMatch(const std::string& a, const std::string& b);

// The merged list: "编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "来源", then each
// service's id ("高德ID", ...) by the services' order.
std::vector<std::string> mergedColumns(const MergedPlaces& merged);
// Place `place` as a row of those columns: the fields of its first row, an empty one filled from
// the next service's; the coordinate "lng,lat" in the options' system, six decimals; "来源" the services that
// list it ("高德,百度,腾讯"); serial `place` + 1.
Row mergedRow(const MergedPlaces& merged, std::size_t place, const std::vector<PlaceRecord>& rows);
// Where the merged list keeps its point.
RowPoint mergedPoint(CoordSystem system);

// What each service adds: "高德 4,812，百度 4,390，腾讯 3,977；合并后 6,105 个地点，三家共有 2,950".
std::string mergeSummary(const MergedPlaces& merged);

}  // namespace tessary
