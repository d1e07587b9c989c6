#pragma once
// Excel 97-2003 workbooks (.xls), written without Excel: BIFF8 records in a compound file.
// Row 1 of every sheet holds the titles; every cell is a shared-string text cell with the
// number format "@". A sheet holds 65,536 rows, so a longer list continues on further
// sheets, each starting with the titles again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runs/RunListener.h"

namespace tessary {

inline constexpr std::size_t kXlsSheetRows = 65536;
// The longest text a cell takes, in UTF-16 units.
inline constexpr std::size_t kXlsCellCharacters = 32767;

// True when a cell can hold the text: Excel counts UTF-16 units.
bool fitsExcelCell(std::string_view utf8);

// Writes the workbook to `path`, replacing what is there. Returns an empty text on success,
// else what went wrong, in words for the user.
std::string writeXls(const std::string& path, const std::vector<std::string>& titles, const std::vector<Row>& rows);

}  // namespace tessary
