#include "CoordinateSystems.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mapsim {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kEarthRadius = 6378137.0;
// GCJ-02 is WGS-84 shifted by a fixed function on the Krasovsky ellipsoid.
constexpr double kKrasovskyA = 6378245.0, kKrasovskyEe = 0.00669342162296594323;

double shiftLat(double x, double y) {
  double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
  r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
  return r;
}

double shiftLng(double x, double y) {
  double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
  r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
  r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
  r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
  return r;
}

double radians(double degrees) {
  return degrees * kPi / 180.0;
}

}  // namespace

LatLng wgsToGcj(LatLng wgs) {
  // The shift applies inside China's box only.
  if (wgs.lng < 72.004 || wgs.lng > 137.8347 || wgs.lat < 0.8293 || wgs.lat > 55.8271) return wgs;
  double dLat = shiftLat(wgs.lng - 105.0, wgs.lat - 35.0);
  double dLng = shiftLng(wgs.lng - 105.0, wgs.lat - 35.0);
  double radLat = radians(wgs.lat);
  double magic = 1 - kKrasovskyEe * std::sin(radLat) * std::sin(radLat);
  double sqrtMagic = std::sqrt(magic);
  dLat = (dLat * 180.0) / ((kKrasovskyA * (1 - kKrasovskyEe)) / (magic * sqrtMagic) * kPi);
  dLng = (dLng * 180.0) / (kKrasovskyA / sqrtMagic * std::cos(radLat) * kPi);
  return {wgs.lat + dLat, wgs.lng + dLng};
}

LatLng gcjToWgs(LatLng gcj) {
  // The shift changes slowly with the position: step back by the shift of the guess until the
  // guess shifts onto the point.
  LatLng wgs = gcj;
  for (int i = 0; i < 10; ++i) {
    const LatLng shifted = wgsToGcj(wgs);
    wgs = {wgs.lat + gcj.lat - shifted.lat, wgs.lng + gcj.lng - shifted.lng};
  }
  return wgs;
}

LatLng gcjToBd(LatLng gcj) {
  constexpr double xPi = kPi * 3000.0 / 180.0;
  double z = std::sqrt(gcj.lng * gcj.lng + gcj.lat * gcj.lat) + 0.00002 * std::sin(gcj.lat * xPi);
  double theta = std::atan2(gcj.lat, gcj.lng) + 0.000003 * std::cos(gcj.lng * xPi);
  return {z * std::sin(theta) + 0.006, z * std::cos(theta) + 0.0065};
}

double metresBetween(LatLng a, LatLng b) {
  double dLat = radians(b.lat - a.lat), dLng = radians(b.lng - a.lng);
  double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

LatLng offsetBy(LatLng from, double metres, double bearing) {
  double dLat = metres * std::cos(bearing) / kEarthRadius;
  double dLng = metres * std::sin(bearing) / (kEarthRadius * std::cos(radians(from.lat)));
  return {from.lat + dLat * 180.0 / kPi, from.lng + dLng * 180.0 / kPi};
}

}  // namespace mapsim
