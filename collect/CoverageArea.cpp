/*
 * Parses and formats coordinates and bounds as text, converts outline rings to and from text, and
 * answers geometric questions about a CoverageArea. Degrees become whole millionths through micro
 * and go back through degrees. A CoverageArea holds bounds in millionths and, for an outline,
 * rings in degrees. contains and touches first test those bounds, then apply the even-odd rule to
 * the rings. touches also uses segmentTouches to test the rectangle against each ring edge.
 */
#include "collect/CoverageArea.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tessary {

namespace {

constexpr double kMicro = 1e6;

// Trims spaces only, then requires strtod to consume the whole rest and give a finite value, so
// "12abc", "" and "inf" give nothing. The copy supplies the terminating null strtod needs, which a
// string_view does not promise.
std::optional<double> number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  std::string copy(text);
  char* end = nullptr;
  double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

MicroDegrees micro(double degrees) {
  // Rounds to the nearest millionth: 30.1234567 gives 30123457.
  return std::llround(degrees * kMicro);
}
double degrees(MicroDegrees value) {
  return static_cast<double>(value) / kMicro;
}

// Whether any part of the segment lies in the rectangle (Liang-Barsky clipping).
bool segmentTouches(const LngLatPoint& a, const LngLatPoint& b, double west, double south, double east, double north) {
  // t0..t1 is the part of the segment, from a at 0 to b at 1, still inside after each edge; each
  // edge narrows it, and once it is empty the segment is rejected.
  double t0 = 0, t1 = 1;
  auto clip = [&](double p, double q) {
    // A segment parallel to this edge passes only if a lies on its inside.
    if (p == 0) return q >= 0;
    double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  const double dx = b.lng - a.lng, dy = b.lat - a.lat;
  // Tests the west, east, south and north edges in turn; && stops at the first edge that empties
  // the interval.
  return clip(-dx, a.lng - west) && clip(dx, east - a.lng) && clip(-dy, a.lat - south) && clip(dy, north - a.lat);
}

}  // namespace

std::optional<GeoRect> parseBounds(std::string_view text) {
  std::vector<double> values;
  for (std::size_t start = 0;;) {
    std::size_t comma = text.find(',', start);
    // An empty part, as in "1,2,,4" or after a trailing comma, fails number and so fails the whole
    // text.
    auto value = number(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (values.size() != 4) return std::nullopt;
  // Items 0 and 2 are latitudes, 1 and 3 longitudes.
  for (int i : {0, 2})
    if (std::abs(values[i]) > 90 || std::abs(values[i + 1]) > 180) return std::nullopt;
  // The values' order matches GeoRect's fields: "30.1,120.2,30.3,120.5" gives 30100000, 120200000,
  // 30300000, 120500000.
  GeoRect rect{micro(values[0]), micro(values[1]), micro(values[2]), micro(values[3])};
  // Compared after rounding, so a rectangle with no height or width, even one made by rounding, is
  // refused.
  if (rect.south >= rect.north || rect.west >= rect.east) return std::nullopt;
  return rect;
}

std::string degreesText(MicroDegrees value) {
  // The sign is written apart from the magnitude, since the whole degrees of -500000 are 0 and
  // would lose it: that value gives "-0.500000".
  const MicroDegrees whole = value < 0 ? -value : value;
  char text[40];
  std::snprintf(text, sizeof text, "%s%lld.%06lld", value < 0 ? "-" : "", static_cast<long long>(whole / 1000000),
                static_cast<long long>(whole % 1000000));
  return text;
}

std::string boundsText(const GeoRect& rect) {
  // Same order as parseBounds reads, so the text parses back to the same rectangle.
  return degreesText(rect.south) + "," + degreesText(rect.west) + "," + degreesText(rect.north) + "," +
         degreesText(rect.east);
}

std::optional<std::pair<MicroDegrees, MicroDegrees>> cellLatLng(std::string_view cell) {
  std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto lng = number(cell.substr(0, comma));
  auto lat = number(cell.substr(comma + 1));
  if (!lng || !lat || std::abs(*lat) > 90 || std::abs(*lng) > 180) return std::nullopt;
  // The cell holds longitude first, but the pair returns latitude first, the order contains takes.
  return std::pair{micro(*lat), micro(*lng)};
}

std::string outlineText(const std::vector<OutlineRing>& rings) {
  std::string text;
  char number[32];
  for (const OutlineRing& ring : rings) {
    if (!text.empty()) text += ';';
    bool first = true;
    for (const LngLatPoint& p : ring)
      for (double v : {p.lng, p.lat}) {
        if (!first) text += ',';
        first = false;
        // to_chars without a format writes the shortest text that reads back to the same double,
        // so outlineFromText restores the values exactly.
        text.append(number, std::to_chars(number, number + sizeof number, v).ptr);
      }
  }
  return text;
}

std::vector<OutlineRing> outlineFromText(std::string_view text) {
  std::vector<OutlineRing> rings;
  for (std::size_t start = 0; start < text.size();) {
    // find gives npos for the last ring; min clamps it to the text's end.
    std::size_t end = std::min(text.find(';', start), text.size());
    std::vector<double> numbers;
    for (std::size_t at = start; at < end;) {
      double v = 0;
      auto [next, error] = std::from_chars(text.data() + at, text.data() + end, v);
      // Reading stops at the first item that is not a number; the numbers before it still make the
      // ring.
      if (error != std::errc()) break;
      numbers.push_back(v);
      // Skips one character after each number, taken as the comma.
      at = static_cast<std::size_t>(next - text.data()) + 1;  // past the comma
    }
    // An empty segment, as between ";;", still adds an empty ring; a trailing ';' adds none, since
    // start then reaches the end.
    OutlineRing& ring = rings.emplace_back();
    // An odd last number has no partner and is dropped.
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) ring.push_back({numbers[i], numbers[i + 1]});
    start = end + 1;
  }
  return rings;
}

CoverageArea CoverageArea::rectangle(const GeoRect& rect) {
  CoverageArea area;
  area.bounds_ = rect;
  return area;
}

std::optional<CoverageArea> CoverageArea::outline(std::vector<OutlineRing> rings) {
  // Rings of fewer than three points enclose nothing and would only widen the bounds.
  std::erase_if(rings, [](const OutlineRing& ring) { return ring.size() < 3; });
  if (rings.empty()) return std::nullopt;
  double south = 90, west = 180, north = -90, east = -180;
  for (const OutlineRing& ring : rings)
    for (const LngLatPoint& p : ring) {
      south = std::min(south, p.lat);
      north = std::max(north, p.lat);
      west = std::min(west, p.lng);
      east = std::max(east, p.lng);
    }
  CoverageArea area;
  // Rounded outwards, so that the bounds hold every point of the outline.
  area.bounds_ = {
      static_cast<MicroDegrees>(std::floor(south * kMicro)), static_cast<MicroDegrees>(std::floor(west * kMicro)),
      static_cast<MicroDegrees>(std::ceil(north * kMicro)), static_cast<MicroDegrees>(std::ceil(east * kMicro))};
  area.rings_ = std::move(rings);
  return area;
}

bool CoverageArea::contains(MicroDegrees lat, MicroDegrees lng) const {
  if (!bounds_.contains(lat, lng)) return false;
  // A rectangle area has no rings, so its bounds are the whole answer.
  if (rings_.empty()) return true;
  const double x = degrees(lng), y = degrees(lat);
  bool inside = false;
  for (const OutlineRing& ring : rings_)
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const LngLatPoint& a = ring[i];
      const LngLatPoint& b = ring[j];
      if ((a.lat > y) != (b.lat > y) && x < (b.lng - a.lng) * (y - a.lat) / (b.lat - a.lat) + a.lng) inside = !inside;
    }
  return inside;
}

bool CoverageArea::touches(const GeoRect& rect) const {
  if (rect.north < bounds_.south || rect.south > bounds_.north || rect.east < bounds_.west || rect.west > bounds_.east)
    return false;
  if (rings_.empty()) return true;
  // A rectangle wholly inside the outline, or one an edge of the outline passes through.
  if (contains((rect.south + rect.north) / 2, (rect.west + rect.east) / 2)) return true;
  const double south = degrees(rect.south), west = degrees(rect.west), north = degrees(rect.north),
               east = degrees(rect.east);
  for (const OutlineRing& ring : rings_)
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
      if (segmentTouches(ring[j], ring[i], west, south, east, north)) return true;
  return false;
}

}  // namespace tessary
