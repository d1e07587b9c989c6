#include "io/WorkbookExport.h"

#include <xlsxwriter.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "io/XlsWriter.h"
#include "net/TextServices.h"

namespace tessary {

namespace {

constexpr lxw_row_t kMaxSheetRows = 1048576;


std::string failure(const std::string& what) {
  return "导出失败：" + what;
}

std::string systemReason(int error) {
  return std::strerror(error);
}

// A new, empty file beside the target, so the rename into place stays on one file system.
std::string reserveTemporary(const std::filesystem::path& target, int& error) {
  static std::atomic<unsigned> counter{0};
  auto folder = target.parent_path();
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Short whatever the target's name: that name may already be as long as names can be.
    std::string name = ".tessary-" + std::to_string(stamp % 1000000) + "-" + std::to_string(++counter) + ".tmp";
    std::string candidate = (folder / name).string();
    errno = 0;
    if (std::FILE* f = std::fopen(candidate.c_str(), "wbx")) {
      std::fclose(f);
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  error = errno ? errno : EEXIST;
  return {};
}

struct WorkbookCloser {
  void operator()(lxw_workbook* wb) const {
    if (wb) workbook_close(wb);
  }
};

// Characters XML cannot carry; a workbook holding one would not open at all.
std::string xmlSafe(const std::string& text) {
  bool clean = true;
  for (unsigned char c : text)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') clean = false;
  if (clean) return text;
  std::string out;
  for (unsigned char c : text)
    out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') ? std::string("\xEF\xBF\xBD")
                                                             : std::string(1, static_cast<char>(c));
  return out;
}

// Office Open XML through libxlsxwriter. Empty on success, else what went wrong.
std::string writeXlsx(const std::string& file, const std::vector<std::string>& titles, const std::vector<Row>& rows) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: flat memory
  options.use_zip64 = LXW_TRUE;        // very long lists exceed the plain zip limits
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(file.c_str(), &options));
  if (!workbook) return "无法创建工作簿";
  lxw_format* text = workbook_add_format(workbook.get());
  format_set_num_format_index(text, 49);  // Excel's built-in "@": text

  lxw_worksheet* sheet = nullptr;
  lxw_row_t row = 0;
  // A sheet holds 1,048,576 rows; a longer list continues on further sheets, each with
  // the titles, instead of being cut short.
  auto newSheet = [&]() -> lxw_error {
    sheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!sheet) return LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (lxw_col_t c = 0; c < titles.size(); ++c) {
      worksheet_set_column(sheet, c, c, c == 0 ? 8 : 28, text);
      if (lxw_error e = worksheet_write_string(sheet, 0, c, xmlSafe(titles[c]).c_str(), text)) return e;
    }
    row = 1;
    return LXW_NO_ERROR;
  };
  if (lxw_error e = newSheet()) return lxw_strerror(e);
  for (const Row& cells : rows) {
    if (row >= kMaxSheetRows)
      if (lxw_error e = newSheet()) return lxw_strerror(e);
    for (lxw_col_t c = 0; c < cells.size(); ++c)
      if (lxw_error e = worksheet_write_string(sheet, row, c, xmlSafe(cells[c]).c_str(), text)) return lxw_strerror(e);
    ++row;
  }
  // Closing writes the file.
  lxw_error closed = workbook_close(workbook.release());
  if (closed == LXW_NO_ERROR) return {};
  int saved = errno;
  std::string why = "无法保存工作簿：" + std::string(lxw_strerror(closed));
  if (saved) why += "（" + systemReason(saved) + "）";
  return why;
}

}  // namespace

ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles,
                           const std::vector<Row>& rows) {
  std::filesystem::path target(path);
  if (target.filename().empty()) return {false, failure("文件名为空")};
  if (target.parent_path().empty()) target = std::filesystem::path(".") / target;
  std::error_code ec;
  if (std::filesystem::is_directory(target, ec)) return {false, failure("“" + path + "”是一个文件夹")};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const std::string& cell : rows[r])
      if (!fitsExcelCell(cell))
        return {false, failure("第" + std::to_string(r + 1) + "行的文字超过Excel单元格的长度上限")};

  int error = 0;
  std::string temporary = reserveTemporary(target, error);
  if (temporary.empty())
    return {false,
            failure("无法在文件夹“" + target.parent_path().string() + "”中写入文件（" + systemReason(error) + "）")};
  std::string why = endsWithIgnoringCase(path, ".xlsx") ? writeXlsx(temporary, titles, rows) : writeXls(temporary, titles, rows);
  if (!why.empty()) {
    std::remove(temporary.c_str());
    return {false, failure(why)};
  }
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::remove(temporary.c_str());
    return {false, failure("无法保存为“" + path + "”（" + ec.message() + "）")};
  }
  return {true, {}};
}

}  // namespace tessary
