#pragma once
// A result list written to a file of any format (io/OutputFormat picks it by the name's ending).
// Workbooks and CSV: the list's cells as they are (CSV UTF-8 with a byte-order mark,
// formula-safe). The point formats: a feature a row, its point read from the row's coordinate
// cell in the list's order and system and converted to WGS-84 (or kept in the list's own
// system), every cell a property. The file is written beside its target and renamed into place.

#include <cstdio>
#include <string>
#include <vector>

#include "geo/CellCoordinates.h"
#include "io/OutputFormat.h"

namespace tessary {

struct ListFile {
  bool wgs84 = true;  // point formats: converted to WGS-84, else in the list's own system
};

// The "提示" text when the list's own system is asked for but its places are in several.
inline constexpr const char* kMixedSystems =
    "列表中的地点来自不同的地图源，坐标系不同，不能按列表原坐标系导出；请选择WGS-84坐标";

// The rows are read as they are written (twice for the list's own system, which all of them
// must share): no copy of the list is made. The titles and rows are those the format takes:
// every field for a point format (OutputFormat::points), the list's columns otherwise.
ExportResult writeListFile(const std::string& path, ListFile file, const std::vector<std::string>& titles,
                           const RowSource& rows, const RowPoint& point);
// The list's columns as CSV without a byte-order mark to a stream the caller holds (standard
// output); false when writing failed, and why in `error` (errno).
bool writeCsvStream(std::FILE* out, const std::vector<std::string>& titles, const RowSource& rows, int& error);

}  // namespace tessary
