#include "io/ListFile.h"

#include <string_view>

namespace tessary {
namespace {

std::string_view cellOf(const Row& row, std::size_t cell) {
  return cell < row.size() ? std::string_view(row[cell]) : std::string_view();
}

// The one system every row with a point is in; nothing when they differ.
std::optional<CoordSystem> sharedSystem(const RowSource& rows, const RowPoint& point) {
  std::optional<CoordSystem> shared;
  bool mixed = false;
  rows([&](const Row& row) {
    if (mixed || cellOf(row, point.cell).empty()) return;
    auto how = point.coordinates(row);
    if (!how) return;
    mixed = shared && *shared != how->system;
    shared = how->system;
  });
  if (mixed) return std::nullopt;
  return shared ? shared : CoordSystem::Wgs84;
}

PointColumns listColumns(const std::vector<std::string>& titles) {
  PointColumns columns;
  columns.titles = titles;
  // The coordinate cell stays among the properties: the list's own text beside the point.
  columns.lngColumn = columns.latColumn = kNoColumn;
  columns.csvFormulaGuard = true;
  return columns;
}

}  // namespace

ExportResult writeListFile(const std::string& path, ListFile file, const std::vector<std::string>& titles,
                           const RowSource& rows, const RowPoint& point) {
  const OutputFormat& format = outputFormatFor(path);
  if (!format.open) return writeWorkbook(path, titles, rows);
  ExportResult result;
  std::optional<CoordSystem> target = CoordSystem::Wgs84;
  if (format.points && !file.wgs84) {
    target = sharedSystem(rows, point);
    if (!target) {
      result.message = kMixedSystems;
      return result;
    }
    if (format.wgs84Only && *target != CoordSystem::Wgs84) {
      result.message = onlyWgs84(format, coordSystemLabel(*target)) + "；请选择WGS-84坐标";
      return result;
    }
  }
  std::unique_ptr<PointFile> out = format.open(path, result.message);
  if (!out) return result;
  PointColumns columns = listColumns(titles);
  columns.coordinateSystem = coordSystemLabel(*target);
  out->begin(columns);
  std::vector<std::string_view> cells;
  rows([&](const Row& row) {
    cells.assign(row.begin(), row.end());
    std::optional<Point> at;
    std::string_view problem;
    const std::string_view text = cellOf(row, point.cell);
    if (format.points && !text.empty()) {
      auto how = point.coordinates(row);
      auto p = how ? readCell(text, *how) : std::nullopt;
      if (!p) {
        problem = "不是坐标";
      } else if (!validCoordinate(*p, how->system)) {
        problem = "坐标超出范围";
      } else {
        const LngLat converted = transform(*p, how->system, *target);
        at = Point{converted.lng, converted.lat};
      }
    }
    out->row(cells, at, problem);
  });
  return out->commit();
}

bool writeCsvStream(std::FILE* out, const std::vector<std::string>& titles, const RowSource& rows, int& error) {
  PointColumns columns = listColumns(titles);
  columns.csvByteOrderMark = false;
  auto writer = makePointWriter(PointFormat::Csv, out, columns);
  std::vector<std::string_view> cells;
  rows([&](const Row& row) {
    cells.assign(row.begin(), row.end());
    writer->row(cells, std::nullopt);
  });
  const bool written = writer->finish();
  error = writer->writeError();
  return written;
}

}  // namespace tessary
