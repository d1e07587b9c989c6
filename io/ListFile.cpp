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

// The rows to `out`; false with the message when the list's own system is asked for and the
// rows are in several, or when writing failed.
bool writeRows(std::FILE* out, ListFile file, const std::vector<std::string>& titles, const RowSource& rows,
               const RowPoint& point, bool byteOrderMark, std::string& error) {
  PointColumns columns;
  columns.titles = titles;
  // The coordinate cell stays among the properties: the list's own text beside the point.
  columns.lngColumn = columns.latColumn = kNoColumn;
  columns.csvFormulaGuard = true;
  columns.csvByteOrderMark = byteOrderMark;
  std::optional<CoordSystem> target = CoordSystem::Wgs84;
  if (file.format != PointFormat::Csv && !file.wgs84) {
    target = sharedSystem(rows, point);
    if (!target) {
      error = kMixedSystems;
      return false;
    }
  }
  columns.coordinateSystem = coordSystemLabel(*target);

  auto writer = makePointWriter(file.format, out, columns);
  std::vector<std::string_view> cells;
  rows([&](const Row& row) {
    cells.assign(row.begin(), row.end());
    std::optional<Point> at;
    std::string_view problem;
    const std::string_view text = cellOf(row, point.cell);
    if (file.format != PointFormat::Csv && !text.empty()) {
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
    writer->row(cells, at, problem);
  });
  return writer->finish();
}

}  // namespace

ExportResult writeListFile(const std::string& path, ListFile file, const std::vector<std::string>& titles,
                           const RowSource& rows, const RowPoint& point) {
  ExportResult result;
  ReplacingFile out(path, result.message);
  if (!out.stream()) return result;
  if (!writeRows(out.stream(), file, titles, rows, point, true, result.message)) {
    if (result.message.empty()) result.message = "无法写入“" + path + "”";
    return result;
  }
  result.ok = out.commit(result.message);
  return result;
}

bool writeListStream(std::FILE* out, ListFile file, const std::vector<std::string>& titles, const RowSource& rows,
                     const RowPoint& point, std::string& error) {
  return writeRows(out, file, titles, rows, point, false, error);
}

}  // namespace tessary
