#include "io/WorkbookExport.h"

#include <unzip.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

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

std::string cannotSave(int error) {
  return std::string(kCannotSaveWorkbook) + "（" + systemErrorText(error) + "）";
}

// libxlsxwriter's own failures, in the user's words where the system gave no reason.
std::string libraryFailure(lxw_error error) {
  switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
      return systemErrorText(ENOMEM);
    case LXW_ERROR_CREATING_XLSX_FILE:
      return "无法创建文件";
    case LXW_ERROR_CREATING_TMPFILE:
      return "无法创建临时文件";
    case LXW_ERROR_READING_TMPFILE:
      return "无法读回临时文件";
    default:
      return "无法写出压缩的工作簿（错误" + std::to_string(static_cast<int>(error)) + "）";
  }
}

// libxlsxwriter prints each failure to stderr in English, naming the file by the name it was
// given (/proc/self/fd/N), besides returning it; we word failures ourselves, with the system's
// reason. While this thread writes a workbook, what it prints to stderr is dropped; other
// threads' output passes through unchanged. glibc lets stderr be assigned: a stream of our own
// stands in while any thread writes a workbook.
class LibraryLinesDropped {
 public:
#ifdef __GLIBC__
  LibraryLinesDropped() {
    std::lock_guard lock(mutex_);
    dropping_ = true;
    if (users_++ == 0) {
      if (!original_) original_ = stderr;
      if (FILE* stream = standIn()) stderr = stream;
    }
  }
  ~LibraryLinesDropped() {
    std::lock_guard lock(mutex_);
    dropping_ = false;
    if (--users_ == 0) stderr = original_;
  }
#else
  LibraryLinesDropped() = default;
#endif
  LibraryLinesDropped(const LibraryLinesDropped&) = delete;
  LibraryLinesDropped& operator=(const LibraryLinesDropped&) = delete;

#ifdef __GLIBC__
 private:
  // Never closed: a thread may still hold it after stderr is given back.
  static FILE* standIn() {
    static FILE* const stream = [] {
      cookie_io_functions_t io{};
      io.write = [](void*, const char* bytes, std::size_t size) -> ssize_t {
        if (!dropping_) std::fwrite(bytes, 1, size, original_);
        return static_cast<ssize_t>(size);
      };
      FILE* made = fopencookie(nullptr, "w", io);
      if (made) std::setvbuf(made, nullptr, _IONBF, 0);  // each print at once, as stderr does
      return made;
    }();
    return stream;
  }

  static inline std::mutex mutex_;
  static inline int users_ = 0;
  static inline FILE* original_ = nullptr;
  static inline thread_local bool dropping_ = false;
#endif
};

// libxlsxwriter copies each sheet through temporary files whose writes it does not check: on a
// full disk, or over a file size limit, a sheet can lose its end in a workbook it calls
// complete. So every sheet is read back and must end as a sheet does.
bool sheetsComplete(const std::string& file) {
  struct Closer {
    void operator()(void* zip) const { unzClose(zip); }
  };
  std::unique_ptr<void, Closer> zip(unzOpen64(file.c_str()));
  if (!zip) return false;
  std::vector<char> buffer(1 << 16);
  for (int at = unzGoToFirstFile(zip.get()); at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
    char name[256] = {};  // a longer name is cut without its end: no sheet's name
    if (unzGetCurrentFileInfo64(zip.get(), nullptr, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
      return false;
    if (!std::string_view(name).starts_with("xl/worksheets/sheet")) continue;
    if (unzOpenCurrentFile(zip.get()) != UNZ_OK) return false;
    std::string tail;
    int got = 0;
    while ((got = unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
      tail.append(buffer.data(), static_cast<std::size_t>(got));
      if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
    const bool read = got == 0 && unzCloseCurrentFile(zip.get()) == UNZ_OK;
    if (!read || !trimBlanks(tail).ends_with("</worksheet>")) return false;
  }
  return true;
}

// Office Open XML through libxlsxwriter, its temporary files in `folder`. Empty on success,
// else what went wrong.
std::string writeXlsx(const std::string& file, const std::string& folder, const std::vector<std::string>& titles,
                      const RowSource& rows, CutRows& cut) {
  if (titles.size() > kXlsxColumns) return tooManyColumns(0, titles.size(), kXlsxColumns, ".xlsx");
  [[maybe_unused]] LibraryLinesDropped quiet;
  std::string tmpdir = folder;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: flat memory
  options.use_zip64 = LXW_TRUE;        // very long lists exceed the plain zip limits
  // Beside the target, on the disk the workbook goes to, rather than in the temporary folder:
  // a disk that is full for the workbook is full for them too, and says so while rows are written.
  options.tmpdir = tmpdir.data();
  std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(file.c_str(), &options));
  if (!workbook) return "无法创建工作簿";
  lxw_format* text = workbook_add_format(workbook.get());
  if (!text) return lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED);
  format_set_num_format_index(text, 49);  // Excel's built-in "@": text

  lxw_worksheet* sheet = nullptr;
  lxw_row_t row = 0;
  std::string error;
  auto check = [&](lxw_error result) {
    if (result != LXW_NO_ERROR && error.empty()) error = lxw_strerror(result);
  };
  auto write = [&](std::size_t column, std::string_view cell, bool& cutHere) {
    if (error.empty())
      check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(column),
                                   xmlSafe(excelCellText(cell, cutHere)).c_str(), text));
  };
  // libxlsxwriter does not check its writes of a sheet's rows to its temporary file: on a full
  // disk it would call a workbook complete that lacks them. The file is checked here instead.
  auto rowsWritten = [&] {
    if (!sheet || !sheet->optimize_tmpfile || !error.empty()) return;
    errno = 0;
    if (std::fflush(sheet->optimize_tmpfile) != 0 || std::ferror(sheet->optimize_tmpfile))
      error = cannotSave(errno ? errno : EIO);
  };
  // A sheet holds 1,048,576 rows; a longer list continues on further sheets, each with
  // the titles, instead of being cut short.
  auto newSheet = [&] {
    rowsWritten();
    if (!error.empty()) return;
    sheet = workbook_add_worksheet(workbook.get(), nullptr);
    if (!sheet) {
      error = "无法创建工作表";
      return;
    }
    row = 0;
    bool ignored = false;
    for (std::size_t c = 0; c < titles.size(); ++c) {
      if (error.empty())
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), c == 0 ? 8 : 28, text));
      write(c, titles[c], ignored);
    }
    row = 1;
  };
  newSheet();
  std::size_t listRow = 0;
  rows([&](const Row& cells) {
    ++listRow;
    if (!error.empty()) return;
    if (cells.size() > kXlsxColumns) {
      error = tooManyColumns(listRow, cells.size(), kXlsxColumns, ".xlsx");
      return;
    }
    if (row >= kMaxSheetRows) newSheet();
    bool cutHere = false;
    for (std::size_t c = 0; c < cells.size(); ++c) write(c, cells[c], cutHere);
    if (cutHere) cut.add(listRow);
    ++row;
  });
  rowsWritten();
  if (!error.empty()) return error;
  // Closing writes the file.
  errno = 0;
  const lxw_error closed = workbook_close(workbook.release());
  const int closing = errno;
  if (closed != LXW_NO_ERROR)
    return closing ? cannotSave(closing) : std::string(kCannotSaveWorkbook) + "（" + libraryFailure(closed) + "）";
  if (!sheetsComplete(file))
    return isWriteFailure(closing)
               ? cannotSave(closing)
               : std::string(kCannotSaveWorkbook) + "：写出的工作表不完整（磁盘已满或文件超过了大小上限）";
  return {};
}

}  // namespace

std::size_t workbookColumns(std::string_view path) {
  return endsWithIgnoringCase(path, ".xlsx") ? kXlsxColumns : kXlsColumns;
}

ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles, const RowSource& rows) {
  std::string error;
  ReplacingFile file(path, error);
  if (!file.stream()) return {false, failure(error)};
  CutRows cut;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string why = endsWithIgnoringCase(path, ".xlsx")
                        ? writeXlsx(file.writerPath(), folder.empty() ? "." : folder.string(), titles, rows, cut)
                        : writeXls(file.stream(), titles, rows, cut);
  // A write that failed names the file: "无法保存工作簿“out.xlsx”（磁盘空间不足）".
  if (why.starts_with(kCannotSaveWorkbook)) why.insert(kCannotSaveWorkbook.size(), "“" + path + "”");
  if (!why.empty()) return {false, failure(why)};
  if (!file.commit(error)) return {false, failure(error)};
  return {true, cutNotice(cut)};
}

ExportResult writeWorkbook(const std::string& path, const std::vector<std::string>& titles,
                           const std::vector<Row>& rows) {
  return writeWorkbook(path, titles, rowsOf(rows));
}

}  // namespace tessary
