#pragma once
// The area a complete collection covers (a city's outline or a rectangle the user chose) and the
// rectangles it is searched in. Coordinates are those of the service's places (GCJ-02 for
// Tencent); rectangles hold millionths of a degree, so that four quarters tile their parent
// exactly and their edges are written as they are held.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

// Millionths of a degree.
using MicroDegrees = std::int64_t;

struct GeoRect {
  MicroDegrees south = 0, west = 0, north = 0, east = 0;

  bool operator==(const GeoRect&) const = default;
  // Edges included: a place on an edge shared by two rectangles is found in both.
  bool contains(MicroDegrees lat, MicroDegrees lng) const {
    return lat >= south && lat <= north && lng >= west && lng <= east;
  }
};

// "30.1,120.2,30.3,120.5": south-west latitude and longitude, then north-east; nothing when the
// text is not four numbers with the south-west corner below and left of the north-east one.
std::optional<GeoRect> parseBounds(std::string_view text);
// The same form back: "30.100000,120.200000,30.300000,120.500000".
std::string boundsText(const GeoRect& rect);
// Degrees with six decimals: 120200000 gives "120.200000".
std::string degreesText(MicroDegrees value);
// A place's coordinate cell ("lng,lat") in millionths of a degree; nothing when it is no pair
// of numbers.
std::optional<std::pair<MicroDegrees, MicroDegrees>> cellLatLng(std::string_view cell);

struct LngLatPoint {
  double lng = 0, lat = 0;
};
using OutlineRing = std::vector<LngLatPoint>;

// Rings as text and back, exactly: "lng,lat,lng,lat,...;lng,lat,..." (what the store keeps).
std::string outlineText(const std::vector<OutlineRing>& rings);
std::vector<OutlineRing> outlineFromText(std::string_view text);

// An outline's rings read with the even-odd rule (a city's districts side by side, islands and
// holes alike), or a plain rectangle.
class CoverageArea {
 public:
  static CoverageArea rectangle(const GeoRect& rect);
  // Nothing when no ring has three points.
  static std::optional<CoverageArea> outline(std::vector<OutlineRing> rings);

  const GeoRect& bounds() const { return bounds_; }
  const std::vector<OutlineRing>& rings() const { return rings_; }
  bool contains(MicroDegrees lat, MicroDegrees lng) const;
  // False only when the rectangle and the area have no point in common.
  bool touches(const GeoRect& rect) const;

 private:
  GeoRect bounds_;
  std::vector<OutlineRing> rings_;  // empty: the area is `bounds_` itself
};

}  // namespace tessary
