#pragma once
// Offline coordinate transforms between the systems the map services use, from the published
// formulas: no key, no network. WGS-84 (GPS) <-> GCJ-02 (Amap, Tencent, Google China) inside
// mainland China, GCJ-02 <-> BD-09 (Baidu longitude/latitude), BD-09 <-> BD-09 Mercator (the
// x,y of Baidu's own map, which its place search returns). Inverses are iterated until the
// forward image of the answer is within kInverseTolerance of the input (a GCJ-02 point whose
// WGS-84 original lies on the outline of mainland China itself: within a nanodegree).

#include <optional>
#include <span>
#include <string_view>

namespace tessary {

enum class CoordSystem { Wgs84, Gcj02, Bd09, Bd09Mc };

// Degrees, longitude first; for Bd09Mc the map x,y in metres.
struct LngLat {
  double lng = 0;
  double lat = 0;
};

inline constexpr double kInverseTolerance = 1e-11;  // degrees
inline constexpr int kInverseMaxSteps = 30;

// "wgs84", "gcj02", "bd09", "bd09mc" (the command line's names), and back.
std::optional<CoordSystem> coordSystemFromName(std::string_view name);
const char* coordSystemName(CoordSystem system);
// "WGS-84", "GCJ-02", "BD-09", "BD-09 Mercator": the names people read in files.
const char* coordSystemLabel(CoordSystem system);

// Whether a coordinate of the system is in range (degrees or Baidu map metres) and finite.
bool validCoordinate(LngLat p, CoordSystem system);

LngLat transform(LngLat p, CoordSystem from, CoordSystem to);
// The same for many points at once, in place; faster per point than one at a time.
void transform(std::span<LngLat> points, CoordSystem from, CoordSystem to);

// The single steps. GCJ-02 applies only inside mainland China (insideMainlandChina); the
// others apply everywhere.
LngLat wgs84ToGcj02(LngLat p);
LngLat gcj02ToWgs84(LngLat p);
LngLat gcj02ToBd09(LngLat p);
LngLat bd09ToGcj02(LngLat p);
LngLat bd09ToBd09Mc(LngLat p);
LngLat bd09McToBd09(LngLat p);

// The GCJ-02 offset at a WGS-84 point, whether or not the point is in China.
LngLat gcj02Offset(LngLat wgs);

}  // namespace tessary
