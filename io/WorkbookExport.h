#pragma once
// A result list written to an Excel workbook: row 1 the column titles, then every row, each
// cell a text cell with the number format "@" so that serial numbers and coordinates stay
// the texts the list shows. A name ending in ".xlsx" gets Office Open XML; any other name
// (".xls" above all) a genuine Excel 97-2003 workbook, so Excel opens it without warning
// that its content and its name disagree.

#include <string>
#include <string_view>
#include <vector>

#include "io/RowSource.h"

namespace tessary {

struct ExportResult {
  bool ok = false;
  // On failure: the text for a "提示" box naming what went wrong. On success: empty, or what
  // the user should know besides (a text cut to fit a cell, and in which rows).
  std::string message;
};

inline constexpr std::size_t kXlsxColumns = 16384;

// The columns a sheet holds in the workbook a name asks for: 16,384 (.xlsx), else 256 (.xls).
// A wider row is refused, by its number, and nothing is written.
std::size_t workbookColumns(std::string_view path);

// Writes the workbook beside the target and puts it in place when complete (io/PointWriter's
// ReplacingFile), so a failed export leaves no file and an existing file under that name
// untouched. The rows are read as they are written: no copy of the list is made.
ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles, const RowSource& rows);
ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles,
                           const std::vector<Row>& rows);

}  // namespace tessary
