#include "geo/ChinaOutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace tessary {

namespace {

struct Edge {
  double x0, y0, x1, y1;
  // Whether the edge crosses the horizontal line through y (half-open, so a vertex on the
  // line counts once), and where.
  bool spans(double y) const { return (y0 > y) != (y1 > y); }
  double xAt(double y) const { return x0 + (y - y0) * (x1 - x0) / (y1 - y0); }
};

// A grid over the outline: most cells lie wholly inside or outside and answer at once; the
// cells an edge passes through count crossings with the few edges of their row.
class OutlineIndex {
 public:
  OutlineIndex() {
    for (const Ring& ring : unpackRings(kMainlandOutline, kMainlandOutlineSize))
      for (std::size_t i = 0; i < ring.size(); ++i) {
        const LngLat& a = ring[i];
        const LngLat& b = ring[(i + 1) % ring.size()];
        edges_.push_back({a.lng, a.lat, b.lng, b.lat});
      }
    west_ = south_ = 1e9;
    double east = -1e9, north = -1e9;
    for (const Edge& e : edges_) {
      west_ = std::min({west_, e.x0, e.x1});
      south_ = std::min({south_, e.y0, e.y1});
      east = std::max({east, e.x0, e.x1});
      north = std::max({north, e.y0, e.y1});
    }
    cols_ = static_cast<int>((east - west_) / kCell) + 1;
    rows_ = static_cast<int>((north - south_) / kCell) + 1;
    state_.assign(static_cast<std::size_t>(cols_) * rows_, kOutside);
    rowEdges_.resize(rows_);
    for (std::uint32_t i = 0; i < edges_.size(); ++i) {
      const Edge& e = edges_[i];
      auto [c0, c1] = std::minmax({column(e.x0), column(e.x1)});
      auto [r0, r1] = std::minmax({row(e.y0), row(e.y1)});
      for (int r = r0; r <= r1; ++r) {
        rowEdges_[r].push_back(i);
        for (int c = c0; c <= c1; ++c) state_[index(r, c)] = kMixed;
      }
    }
    // A cell no edge enters is wholly on one side: the side of its centre.
    std::vector<double> crossings;
    for (int r = 0; r < rows_; ++r) {
      double y = south_ + (r + 0.5) * kCell;
      crossings.clear();
      for (std::uint32_t i : rowEdges_[r])
        if (edges_[i].spans(y)) crossings.push_back(edges_[i].xAt(y));
      std::sort(crossings.begin(), crossings.end());
      std::size_t left = 0;
      for (int c = 0; c < cols_; ++c) {
        double x = west_ + (c + 0.5) * kCell;
        while (left < crossings.size() && crossings[left] < x) ++left;
        std::uint8_t& s = state_[index(r, c)];
        if (s != kMixed) s = left % 2 ? kInside : kOutside;
      }
    }
  }

  bool inside(double lng, double lat) const {
    double fx = (lng - west_) / kCell, fy = (lat - south_) / kCell;
    if (!(fx >= 0 && fx < cols_ && fy >= 0 && fy < rows_)) return false;  // NaN too
    int r = static_cast<int>(fy), c = static_cast<int>(fx);
    std::uint8_t s = state_[index(r, c)];
    if (s != kMixed) return s == kInside;
    bool in = false;
    for (std::uint32_t i : rowEdges_[r]) {
      const Edge& e = edges_[i];
      if (e.spans(lat) && e.xAt(lat) > lng) in = !in;
    }
    return in;
  }

 private:
  static constexpr double kCell = 0.05;  // degrees
  static constexpr std::uint8_t kOutside = 0, kInside = 1, kMixed = 2;

  int column(double x) const { return std::clamp(static_cast<int>((x - west_) / kCell), 0, cols_ - 1); }
  int row(double y) const { return std::clamp(static_cast<int>((y - south_) / kCell), 0, rows_ - 1); }
  std::size_t index(int r, int c) const { return static_cast<std::size_t>(r) * cols_ + c; }

  std::vector<Edge> edges_;
  double west_, south_;
  int cols_, rows_;
  std::vector<std::uint8_t> state_;
  std::vector<std::vector<std::uint32_t>> rowEdges_;
};

// The province-level shapes, for the points the mainland outline leaves out: Hong Kong, Macao,
// Taiwan, Kinmen and Matsu (in Fujian's shape) with their waters, a band of 12 nautical miles
// (piers, land reclaimed since DCW was drawn, islets the simplified shapes drop). No foreign
// land lies that close to those four shapes.
class ProvinceIndex {
 public:
  ProvinceIndex() {
    for (std::size_t i = 0; i < kProvinceShapeCount; ++i) {
      const std::string_view code = kProvinceShapes[i].code;
      Shape& shape = shapes_.emplace_back();
      shape.bandKm = code == "HK" || code == "MO" || code == "TW" || code == "FJ" ? kSeaBandKm : 0;
      shape.rings = unpackRings(kProvinceShapes[i].rings, kProvinceShapes[i].size);
      for (const Ring& ring : shape.rings)
        for (const LngLat& p : ring) {
          shape.west = std::min(shape.west, p.lng);
          shape.east = std::max(shape.east, p.lng);
          shape.south = std::min(shape.south, p.lat);
          shape.north = std::max(shape.north, p.lat);
        }
      const double margin = shape.bandKm / kKmPerDegree * 2;  // generous in longitude up north
      shape.west -= margin;
      shape.east += margin;
      shape.south -= margin;
      shape.north += margin;
    }
  }

  bool inside(double lng, double lat) const {
    for (const Shape& shape : shapes_) {
      if (!(lng >= shape.west && lng <= shape.east && lat >= shape.south && lat <= shape.north)) continue;
      bool in = false;  // even-odd over every ring of the shape
      double nearest = 1e300;  // squared km
      const double kmX = kKmPerDegree * std::cos(lat * std::numbers::pi / 180), kmY = kKmPerDegree;
      for (const Ring& ring : shape.rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
          const LngLat& a = ring[i];
          const LngLat& b = ring[(i + 1) % ring.size()];
          if ((a.lat > lat) != (b.lat > lat) && lng < a.lng + (lat - a.lat) * (b.lng - a.lng) / (b.lat - a.lat))
            in = !in;
          if (shape.bandKm > 0) {
            // Distance to the edge, on a plane that is true in km around the point.
            const double ax = (a.lng - lng) * kmX, ay = (a.lat - lat) * kmY;
            const double bx = (b.lng - lng) * kmX, by = (b.lat - lat) * kmY;
            const double dx = bx - ax, dy = by - ay, length = dx * dx + dy * dy;
            const double t = length > 0 ? std::clamp(-(ax * dx + ay * dy) / length, 0.0, 1.0) : 0.0;
            const double x = ax + t * dx, y = ay + t * dy;
            nearest = std::min(nearest, x * x + y * y);
          }
        }
      if (in || nearest <= shape.bandKm * shape.bandKm) return true;
    }
    return false;
  }

 private:
  static constexpr double kSeaBandKm = 22.2;
  static constexpr double kKmPerDegree = 111.2;
  struct Shape {
    std::vector<Ring> rings;
    double bandKm = 0;
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
  };
  std::vector<Shape> shapes_;
};

}  // namespace

std::vector<Ring> unpackRings(const std::int32_t* packed, std::size_t size) {
  std::vector<Ring> rings;
  for (std::size_t at = 0; at < size;) {
    std::size_t count = static_cast<std::size_t>(packed[at++]);
    Ring& ring = rings.emplace_back();
    ring.reserve(count);
    for (std::size_t i = 0; i < count && at + 1 < size; ++i, at += 2)
      ring.push_back({packed[at] * 1e-5, packed[at + 1] * 1e-5});
  }
  return rings;
}

bool insideMainlandChina(double lng, double lat) {
  static const OutlineIndex index;
  return index.inside(lng, lat);
}

bool insideChina(double lng, double lat) {
  if (insideMainlandChina(lng, lat)) return true;
  static const ProvinceIndex provinces;
  return provinces.inside(lng, lat);
}

}  // namespace tessary
