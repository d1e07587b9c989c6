#pragma once
// A result list written to a CSV, GeoJSON or KML file (workbooks are io/WorkbookExport's).
// CSV: the list's cells as they are, UTF-8 with a byte-order mark, formula-safe. GeoJSON and
// KML: a feature a row, its point read from the row's coordinate cell in the list's order and
// system and converted to WGS-84 (or kept in the list's own system), every cell a property.
// Like the workbooks, the file is written beside its target and renamed into place.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geo/CellCoordinates.h"
#include "io/PointWriter.h"
#include "io/WorkbookExport.h"

namespace tessary {

struct ListFile {
  PointFormat format = PointFormat::Csv;
  bool wgs84 = true;  // GeoJSON and KML: converted to WGS-84, else in the list's own system
};

// The "提示" text when the list's own system is asked for but its places are in several.
inline constexpr const char* kMixedSystems =
    "列表中的地点来自不同的地图源，坐标系不同，不能按列表原坐标系导出；请选择WGS-84坐标";

// The rows are read as they are written (twice for the list's own system, which all of them
// must share): no copy of the list is made.
ExportResult writeListFile(const std::string& path, ListFile file, const std::vector<std::string>& titles,
                           const RowSource& rows, const RowPoint& point);
// The same to a stream the caller holds (standard output), CSV without a byte-order mark; false
// when writing failed (`error` then empty) or the systems are mixed (`error` says so).
bool writeListStream(std::FILE* out, ListFile file, const std::vector<std::string>& titles, const RowSource& rows,
                     const RowPoint& point, std::string& error);

}  // namespace tessary
