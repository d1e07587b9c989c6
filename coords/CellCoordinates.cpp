#include "coords/CellCoordinates.h"

#include <charconv>
#include <cmath>

#include "coords/CoordinateRun.h"
#include "io/PointWriter.h"

namespace tessary {

CellCoordinates placeCoordinates(std::string_view service, std::string_view cell) {
  if (service == "baidu") return {CoordSystem::Bd09Mc, false};
  if (service == "amap" || service == "tencent") return {CoordSystem::Gcj02, false};
  auto p = readCell(cell, {});
  const bool metres = p && (std::fabs(p->lng) > 180 || std::fabs(p->lat) > 90);
  return {metres ? CoordSystem::Bd09Mc : CoordSystem::Gcj02, false};
}

std::optional<CellCoordinates> sourceCoordinates(CoordinatePage page, int sourceCode) {
  if (sourceCode == 0) sourceCode = defaultSourceCode(page);
  switch (page) {
    case CoordinatePage::TencentConversion: {
      // The "type" codes: 1 GPS, 3 Baidu, 5 Google/Amap; 2 Sogou, 4 Mapbar, 6 Sogou Mercator
      // have no published formula.
      const bool latFirst = true;
      if (sourceCode == 1) return CellCoordinates{CoordSystem::Wgs84, latFirst};
      if (sourceCode == 3) return CellCoordinates{CoordSystem::Bd09, latFirst};
      if (sourceCode == 5) return CellCoordinates{CoordSystem::Gcj02, latFirst};
      return std::nullopt;
    }
    case CoordinatePage::BaiduConversion:
      // The "from" codes: 1 raw GPS, 3 Google (GCJ-02).
      if (sourceCode == 1) return CellCoordinates{CoordSystem::Wgs84, false};
      if (sourceCode == 3) return CellCoordinates{CoordSystem::Gcj02, false};
      return std::nullopt;
    case CoordinatePage::ReverseGeocoding:
      return CellCoordinates{CoordSystem::Gcj02, true};
  }
  return std::nullopt;
}

std::optional<CellCoordinates> resultCoordinates(CoordinatePage page) {
  switch (page) {
    case CoordinatePage::TencentConversion:
      return CellCoordinates{CoordSystem::Gcj02, true};
    case CoordinatePage::BaiduConversion:
      return CellCoordinates{CoordSystem::Bd09, false};
    case CoordinatePage::ReverseGeocoding:
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> decimalNumber(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<LngLat> readCell(std::string_view cell, CellCoordinates how) {
  const std::size_t comma = cell.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto a = decimalNumber(cell.substr(0, comma));
  auto b = decimalNumber(cell.substr(comma + 1));
  if (!a || !b) return std::nullopt;
  return how.latFirst ? LngLat{*b, *a} : LngLat{*a, *b};
}

std::string cellText(LngLat point, CellCoordinates how) {
  char first[kNumberTextSize], second[kNumberTextSize];
  std::string text(shortestNumberText(how.latFirst ? point.lat : point.lng, first));
  text += ',';
  text += shortestNumberText(how.latFirst ? point.lng : point.lat, second);
  return text;
}

}  // namespace tessary
