#pragma once
// Excel 97-2003 workbooks (.xls), written without Excel: BIFF8 records in a compound file.
// Row 1 of every sheet holds the titles; every cell is a shared-string text cell with the
// number format "@". A sheet holds 65,536 rows, so a longer list continues on further
// sheets, each starting with the titles again.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/RowSource.h"

namespace tessary {

inline constexpr std::size_t kXlsSheetRows = 65536;
inline constexpr std::size_t kXlsColumns = 256;
// The longest text a cell takes, in UTF-16 units (Excel's limit, .xlsx included).
inline constexpr std::size_t kXlsCellCharacters = 32767;

// The rows (counted from 1 below the titles) whose text was cut to fit a cell.
struct CutRows {
  std::size_t count = 0;
  std::vector<std::size_t> first;  // the first few, to name them
  void add(std::size_t row);
};

// The text as a cell takes it: cut after 32,767 UTF-16 units, never inside a character.
std::string_view excelCellText(std::string_view utf8, bool& cut);

// Why a row wider than a sheet of the format holds is refused: "第3行有300列，超过.xls工作表的
// 上限（256列）". Row 0 is the titles.
std::string tooManyColumns(std::size_t row, std::size_t columns, std::size_t limit, std::string_view format);

// The start of the message when writing a workbook failed: "无法保存工作簿（磁盘空间不足）".
// writeWorkbook names the file after it.
inline constexpr std::string_view kCannotSaveWorkbook = "无法保存工作簿";

// Writes the workbook to `out`, a new file the caller opens (seekable) and closes. A text too
// long for a cell is cut, its row noted in `cut`. Returns an empty text on success, else what
// went wrong, in words for the user.
std::string writeXls(std::FILE* out, const std::vector<std::string>& titles, const RowSource& rows, CutRows& cut);

}  // namespace tessary
