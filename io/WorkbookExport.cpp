#include "io/WorkbookExport.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "io/PointWriter.h"
#include "io/XlsWriter.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

constexpr lxw_row_t kMaxSheetRows = 1048576;


std::string failure(const std::string& what) {
  return "导出失败：" + what;
}

// "第2、5行的文字超过Excel单元格的长度上限（32767个字符），已截断", or nothing.
std::string cutNotice(const CutRows& cut) {
  if (cut.count == 0) return {};
  std::string rows;
  for (std::size_t row : cut.first) rows += (rows.empty() ? "" : "、") + std::to_string(row);
  if (cut.count > cut.first.size()) rows += "等共" + std::to_string(cut.count);
  return "第" + rows + "行的文字超过Excel单元格的长度上限（" + std::to_string(kXlsCellCharacters) +
         "个字符），已截断";
}

struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

// Characters XML cannot carry; a workbook holding one would not open at all.
std::string xmlSafe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text)
    out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? std::string("\xEF\xBF\xBD")
                                                             : std::string(1, static_cast<char>(c));
  return out;
}

// Office Open XML through libxlsxwriter. Empty on success, else what went wrong.
std::string writeXlsx(const std::string& file, const std::vector<std::string>& titles, const RowSource& rows,
                      CutRows& cut) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: flat memory
  options.use_zip64 = LXW_TRUE;        // very long lists exceed the plain zip limits
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(file.c_str(), &options));
  if (!workbook) return "无法创建工作簿";
  lxw_format* text = workbook_add_format(workbook.get());
  format_set_num_format_index(text, 49);  // Excel's built-in "@": text

  lxw_worksheet* sheet = nullptr;
  lxw_row_t row = 0;
  lxw_error error = LXW_NO_ERROR;
  auto write = [&](lxw_col_t column, std::string_view cell, bool& cutHere) {
    if (!error) error = worksheet_write_string(sheet, row, column, xmlSafe(excelCellText(cell, cutHere)).c_str(), text);
  };
  // A sheet holds 1,048,576 rows; a longer list continues on further sheets, each with
  // the titles, instead of being cut short.
  auto newSheet = [&] {
    sheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!sheet) {
      error = LXW_ERROR_MEMORY_MALLOC_FAILED;
      return;
    }
    row = 0;
    bool ignored = false;
    for (lxw_col_t c = 0; c < titles.size(); ++c) {
      worksheet_set_column(sheet, c, c, c == 0 ? 8 : 28, text);
      write(c, titles[c], ignored);
    }
    row = 1;
  };
  newSheet();
  std::size_t listRow = 0;
  rows([&](const Row& cells) {
    ++listRow;
    if (error) return;
    if (row >= kMaxSheetRows) newSheet();
    bool cutHere = false;
    for (lxw_col_t c = 0; c < cells.size(); ++c) write(c, cells[c], cutHere);
    if (cutHere) cut.add(listRow);
    ++row;
  });
  if (error) return lxw_strerror(error);
  // Closing writes the file.
  lxw_error closed = workbook_close(workbook.release());
  if (closed == LXW_NO_ERROR) return {};
  int saved = errno;
  std::string why = "无法保存工作簿：" + std::string(lxw_strerror(closed));
  if (saved) why += "（" + std::string(std::strerror(saved)) + "）";
  return why;
}

}  // namespace

ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles, const RowSource& rows) {
  std::string error;
  ReplacingFile file(path, error);
  if (!file.stream()) return {false, failure(error)};
  CutRows cut;
  std::string why = endsWithIgnoringCase(path, ".xlsx") ? writeXlsx(file.writerPath(), titles, rows, cut)
                                       : writeXls(file.stream(), titles, rows, cut);
  if (!why.empty()) return {false, failure(why)};
  if (!file.commit(error)) return {false, failure(error)};
  return {true, cutNotice(cut)};
}

ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles,
                           const std::vector<Row>& rows) {
  return writeWorkbook(path, titles, rowsOf(rows));
}

}  // namespace tessary
