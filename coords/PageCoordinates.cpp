#include "coords/PageCoordinates.h"

#include "coords/CoordinateRun.h"

namespace tessary {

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

RowPoint coordinatePagePoint(CoordinatePage page) {
  if (page == CoordinatePage::ReverseGeocoding)
    return {1, [](const Row&) { return sourceCoordinates(CoordinatePage::ReverseGeocoding, 0); }};
  return {2, [page](const Row&) { return resultCoordinates(page); }};
}

}  // namespace tessary
