#include "geo/Transform.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "geo/ChinaOutline.h"
#include "geo/Gcj02Offsets.h"

namespace tessary {

namespace {

constexpr double kPi = std::numbers::pi;
// Krasovsky 1940, the ellipsoid of the GCJ-02 formula.
constexpr double kKrasovskyA = 6378245.0;
constexpr double kKrasovskyEe = 0.00669342162296594323;
constexpr double kBaiduXPi = kPi * 3000.0 / 180.0;

double offsetLat(double x, double y) {
  double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
  r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return r;
}

double offsetLng(double x, double y) {
  double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
  r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
  return r;
}

// Baidu's published piecewise polynomials between BD-09 and its map projection: one row per
// latitude band (75, 60, 45, 30, 15, 0 degrees; the map y of those latitudes for MC2LL).
// Row: x = c0 + c1 |lng|; t = |lat| / c9; y = c2 + c3 t + ... + c8 t^6; signs follow the input.
using Factors = std::array<double, 10>;
constexpr std::array<double, 6> kLatBands = {75, 60, 45, 30, 15, 0};
constexpr std::array<double, 6> kMapBands = {12890594.86, 8362377.87, 5591021, 3481989.83, 1678043.12, 0};
constexpr std::array<Factors, 6> kLL2MC = {{
    {-0.0015702102444, 111320.7020616939, 1704480524535203, -10338987376042340, 26112667856603880,
     -35149669176653700, 26595700718403920, -10725012454188240, 1800819912950474, 82.5},
    {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5},
    {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5},
    {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5},
    {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5},
    {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45},
}};
constexpr std::array<Factors, 6> kMC2LL = {{
    {1.410526172116255e-8, 0.00000898305509648872, -1.9939833816331, 200.9824383106796, -187.2403703815547,
     91.6087516669843, -23.38765649603339, 2.57121317296198, -0.03801003308653, 17337981.2},
    {-7.435856389565537e-9, 0.000008983055097726239, -0.78625201886289, 96.32687599759846, -1.85204757529826,
     -59.36935905485877, 47.40033549296737, -16.50741931063887, 2.28786674699375, 10260144.86},
    {-3.030883460898826e-8, 0.00000898305509983578, 0.30071316287616, 59.74293618442277, 7.357984074871,
     -25.38371002664745, 13.45380521110908, -3.29883767235584, 0.32710905363475, 6856817.37},
    {-1.981981304930552e-8, 0.000008983055099779535, 0.03278182852591, 40.31678527705744, 0.65659298677277,
     -4.44255534477492, 0.85341911805263, 0.12923347998204, -0.04625736007561, 4482777.06},
    {3.09191371068437e-9, 0.000008983055096812155, 0.00006995724062, 23.10934304144901, -0.00023663490511,
     -0.6321817810242, -0.00663494467273, 0.03430082397953, -0.00466043876332, 2555164.4},
    {2.890871144776878e-9, 0.000008983055095805407, -3.068298e-8, 7.47137025468032, -0.00000353937994,
     -0.02145144861037, -0.00001234426596, 0.00010322952773, -0.00000323890364, 826088.5},
}};

double polynomialY(const Factors& f, double t) {
  return f[2] + t * (f[3] + t * (f[4] + t * (f[5] + t * (f[6] + t * (f[7] + t * f[8])))));
}

LngLat applyFactors(LngLat p, const Factors& f) {
  double x = f[0] + f[1] * std::fabs(p.lng);
  double y = polynomialY(f, std::fabs(p.lat) / f[9]);
  return {std::copysign(x, p.lng), std::copysign(y, p.lat)};
}

LngLat mapToDegrees(LngLat p) {
  for (std::size_t i = 0; i < kMapBands.size(); ++i)
    if (std::fabs(p.lat) >= kMapBands[i]) return applyFactors(p, kMC2LL[i]);
  return applyFactors(p, kMC2LL.back());  // NaN
}

std::size_t latBand(double lat) {
  for (std::size_t i = 0; i + 1 < kLatBands.size(); ++i)
    if (std::fabs(lat) > kLatBands[i]) return i;
  return kLatBands.size() - 1;
}

bool converged(LngLat image, LngLat target, double tolerance) {
  return std::fabs(image.lng - target.lng) <= tolerance && std::fabs(image.lat - target.lat) <= tolerance;
}

// Fixed-point iteration p <- p - (forward(p) - target): the forward maps are the identity plus
// a small, slowly varying shift, so every step gains two to three digits.
template <typename Forward>
LngLat invert(LngLat target, LngLat start, Forward forward, double tolerance) {
  LngLat p = start;
  for (int step = 0; step < kInverseMaxSteps; ++step) {
    LngLat image = forward(p);
    if (converged(image, target, tolerance)) break;
    p.lng -= image.lng - target.lng;
    p.lat -= image.lat - target.lat;
  }
  return p;
}

// 1e-11 degrees on the ground, in Baidu map metres.
constexpr double kMapTolerance = kInverseTolerance * 111320.7;

// Going back from GCJ-02: the shifted-back point when it lies in mainland China, else the
// point itself (no shift applies there). A point on the outline itself may have been taken as
// inside when it was shifted; the iteration lands a hair off it, so an inside point within half
// a nanodegree stands for it, and both ways round stay within a nanodegree.
LngLat gcj02ToWgs84From(LngLat gcj, LngLat candidate) {
  constexpr double d = 5e-10;
  auto [x, y] = candidate;
  for (LngLat p : {candidate, LngLat{x + d, y}, LngLat{x - d, y}, LngLat{x, y + d}, LngLat{x, y - d}})
    if (insideMainlandChina(p.lng, p.lat)) return p;
  return gcj;
}

constexpr std::size_t kChunk = 512;

void shiftIntoGcj02(std::span<LngLat> points) {
  std::array<LngLat, kChunk> offsets;
  for (std::size_t at = 0; at < points.size(); at += kChunk) {
    std::span<LngLat> chunk = points.subspan(at, std::min(kChunk, points.size() - at));
    gcj02Offsets(chunk.data(), offsets.data(), chunk.size());
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      LngLat& p = chunk[i];
      if (insideMainlandChina(p.lng, p.lat)) p = {p.lng + offsets[i].lng, p.lat + offsets[i].lat};
    }
  }
}

// gcj02ToWgs84 for many points: the same iteration, a chunk at a time so that the offsets of
// all its points are computed together.
void shiftOutOfGcj02(std::span<LngLat> points) {
  std::array<LngLat, kChunk> wgs, offsets;
  for (std::size_t at = 0; at < points.size(); at += kChunk) {
    std::span<LngLat> chunk = points.subspan(at, std::min(kChunk, points.size() - at));
    std::copy(chunk.begin(), chunk.end(), wgs.begin());
    for (int step = 0; step < kInverseMaxSteps; ++step) {
      gcj02Offsets(wgs.data(), offsets.data(), chunk.size());
      bool all = true;
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        LngLat image{wgs[i].lng + offsets[i].lng, wgs[i].lat + offsets[i].lat};
        if (converged(image, chunk[i], kInverseTolerance)) continue;
        all = false;
        wgs[i].lng -= image.lng - chunk[i].lng;
        wgs[i].lat -= image.lat - chunk[i].lat;
      }
      if (all) break;
    }
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = gcj02ToWgs84From(chunk[i], wgs[i]);
  }
}

}  // namespace

std::optional<CoordSystem> coordSystemFromName(std::string_view name) {
  for (CoordSystem s : {CoordSystem::Wgs84, CoordSystem::Gcj02, CoordSystem::Bd09, CoordSystem::Bd09Mc})
    if (name == coordSystemName(s)) return s;
  return std::nullopt;
}

const char* coordSystemName(CoordSystem system) {
  switch (system) {
    case CoordSystem::Wgs84: return "wgs84";
    case CoordSystem::Gcj02: return "gcj02";
    case CoordSystem::Bd09: return "bd09";
    case CoordSystem::Bd09Mc: return "bd09mc";
  }
  return "";
}

const char* coordSystemLabel(CoordSystem system) {
  switch (system) {
    case CoordSystem::Wgs84: return "WGS-84";
    case CoordSystem::Gcj02: return "GCJ-02";
    case CoordSystem::Bd09: return "BD-09";
    case CoordSystem::Bd09Mc: return "BD-09 Mercator";
  }
  return "";
}

bool validCoordinate(LngLat p, CoordSystem system) {
  if (!std::isfinite(p.lng) || !std::isfinite(p.lat)) return false;
  if (system == CoordSystem::Bd09Mc) {
    // x spans +-180 degrees; y stops where Baidu's map does (its tables end at 75 degrees).
    return std::fabs(p.lng) <= 20037726.38 && std::fabs(p.lat) <= 20037726.38;
  }
  return std::fabs(p.lng) <= 180 && std::fabs(p.lat) <= 90;
}

LngLat gcj02Offset(LngLat wgs) {
  double x = wgs.lng - 105.0, y = wgs.lat - 35.0;
  double radLat = wgs.lat / 180.0 * kPi;
  double magic = std::sin(radLat);
  magic = 1 - kKrasovskyEe * magic * magic;
  double sqrtMagic = std::sqrt(magic);
  double dLat = offsetLat(x, y) * 180.0 / ((kKrasovskyA * (1 - kKrasovskyEe)) / (magic * sqrtMagic) * kPi);
  double dLng = offsetLng(x, y) * 180.0 / (kKrasovskyA / sqrtMagic * std::cos(radLat) * kPi);
  return {dLng, dLat};
}

LngLat wgs84ToGcj02(LngLat p) {
  shiftIntoGcj02({&p, 1});
  return p;
}

LngLat gcj02ToWgs84(LngLat p) {
  shiftOutOfGcj02({&p, 1});
  return p;
}

LngLat gcj02ToBd09(LngLat p) {
  double z = std::sqrt(p.lng * p.lng + p.lat * p.lat) + 0.00002 * std::sin(p.lat * kBaiduXPi);
  double theta = std::atan2(p.lat, p.lng) + 0.000003 * std::cos(p.lng * kBaiduXPi);
  return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

LngLat bd09ToGcj02(LngLat p) {
  // Baidu's published reverse formula is off by up to 2e-6 degrees; iterating makes it exact.
  double x = p.lng - 0.0065, y = p.lat - 0.006;
  double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kBaiduXPi);
  double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kBaiduXPi);
  LngLat start{z * std::cos(theta), z * std::sin(theta)};
  return invert(p, start, gcj02ToBd09, kInverseTolerance);
}

LngLat bd09ToBd09Mc(LngLat p) {
  return applyFactors(p, kLL2MC[latBand(p.lat)]);
}

LngLat bd09McToBd09(LngLat p) {
  // Baidu's MC2LL table is the published inverse, close but not exact. Iterating in degrees
  // (stepping by the table's reading of the remaining difference) makes the pair round-trip
  // against LL2MC.
  LngLat target = mapToDegrees(p), q = target;
  for (int step = 0; step < kInverseMaxSteps; ++step) {
    LngLat image = bd09ToBd09Mc(q);
    if (converged(image, p, kMapTolerance)) break;
    LngLat back = mapToDegrees(image);
    q.lng -= back.lng - target.lng;
    q.lat -= back.lat - target.lat;
  }
  return q;
}

LngLat transform(LngLat p, CoordSystem from, CoordSystem to) {
  transform(std::span<LngLat>(&p, 1), from, to);
  return p;
}

void transform(std::span<LngLat> points, CoordSystem from, CoordSystem to) {
  // Every system is a step along one line: WGS-84 - GCJ-02 - BD-09 - BD-09 Mercator.
  auto rank = [](CoordSystem s) { return static_cast<int>(s); };
  auto each = [&](LngLat (*step)(LngLat)) {
    for (LngLat& p : points) p = step(p);
  };
  for (int at = rank(from); at < rank(to); ++at) {
    switch (static_cast<CoordSystem>(at)) {
      case CoordSystem::Wgs84: shiftIntoGcj02(points); break;
      case CoordSystem::Gcj02: each(gcj02ToBd09); break;
      case CoordSystem::Bd09: each(bd09ToBd09Mc); break;
      case CoordSystem::Bd09Mc: break;
    }
  }
  for (int at = rank(from); at > rank(to); --at) {
    switch (static_cast<CoordSystem>(at)) {
      case CoordSystem::Bd09Mc: each(bd09McToBd09); break;
      case CoordSystem::Bd09: each(bd09ToGcj02); break;
      case CoordSystem::Gcj02: shiftOutOfGcj02(points); break;
      case CoordSystem::Wgs84: break;
    }
  }
}

}  // namespace tessary
