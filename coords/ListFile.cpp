#include "coords/ListFile.h"

#include <string_view>

#include "collect/PlaceRecord.h"

namespace tessary {
namespace {

std::string_view cellOf(const Row& row, std::size_t cell) {
  return cell < row.size() ? std::string_view(row[cell]) : std::string_view();
}

// The one system every row with a point is in; nothing when they differ.
std::optional<CoordSystem> sharedSystem(const std::vector<Row>& rows, const RowPoint& point) {
  std::optional<CoordSystem> shared;
  for (const Row& row : rows) {
    if (cellOf(row, point.cell).empty()) continue;
    auto how = point.coordinates(row);
    if (!how) continue;
    if (shared && *shared != how->system) return std::nullopt;
    shared = how->system;
  }
  return shared ? shared : CoordSystem::Wgs84;
}

}  // namespace

RowPoint placePoint() {
  return {2, [](const Row& row) { return placeCoordinates(cellOf(row, kPlaceServiceField), cellOf(row, 2)); }};
}

RowPoint coordinatePagePoint(CoordinatePage page) {
  if (page == CoordinatePage::ReverseGeocoding)
    return {1, [](const Row&) { return sourceCoordinates(CoordinatePage::ReverseGeocoding, 0); }};
  return {2, [page](const Row&) { return resultCoordinates(page); }};
}

ExportResult writeListFile(const std::string& path, ListFile file, const std::vector<std::string>& titles,
                           const std::vector<Row>& rows, const RowPoint& point) {
  ExportResult result;
  PointColumns columns;
  columns.titles = titles;
  // The coordinate cell stays among the properties: the list's own text beside the point.
  columns.lngColumn = columns.latColumn = kNoColumn;
  columns.csvFormulaGuard = true;
  std::optional<CoordSystem> target = CoordSystem::Wgs84;
  if (file.format != PointFormat::Csv && !file.wgs84) {
    target = sharedSystem(rows, point);
    if (!target) {
      result.message = kMixedSystems;
      return result;
    }
  }
  columns.coordinateSystem = coordSystemLabel(*target);

  ReplacingFile out(path, result.message);
  if (!out.stream()) return result;
  auto writer = makePointWriter(file.format, out.stream(), columns);
  std::vector<std::string_view> cells;
  for (const Row& row : rows) {
    cells.assign(row.begin(), row.end());
    std::optional<Point> at;
    std::string_view error;
    const std::string_view text = cellOf(row, point.cell);
    if (file.format != PointFormat::Csv && !text.empty()) {
      auto how = point.coordinates(row);
      auto p = how ? readCell(text, *how) : std::nullopt;
      if (!p) {
        error = "不是坐标";
      } else if (!validCoordinate(*p, how->system)) {
        error = "坐标超出范围";
      } else {
        const LngLat converted = transform(*p, how->system, *target);
        at = Point{converted.lng, converted.lat};
      }
    }
    writer->row(cells, at, error);
  }
  if (!writer->finish()) {
    result.message = "无法写入“" + path + "”";
    return result;
  }
  result.ok = out.commit(result.message);
  return result;
}

}  // namespace tessary
