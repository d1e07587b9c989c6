// Workbook export (read back from the file) and coordinate import.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unzip.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "coords/CoordinateJob.h"
#include "io/CoordinateImport.h"
#include "io/WorkbookExport.h"
#include "io/WorkbookReader.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::readSheet;

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/tessary-io-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
};

std::vector<std::string> titlesOf(CoordinatePage page) {
  const auto& c = pageTexts(page).columns;
  return {c.begin(), c.end()};
}

TEST(ExportTest, EveryCellStaysTheTextTheListShowsInBothFormats) {
  TempFolder folder;
  std::vector<Row> rows{
      {"1", "39.915119,116.404269", "39.91511912345678,116.40426987654321", "query ok"},
      {"2", "007", "1234567890123456789", "=1+1"},
      {"10", "1e5", "", "坐标错误"},
      {"11", "a<b>&\"c'", "模拟市坐标路39.9000,116.4000号", "0.10"},
  };
  auto titles = titlesOf(CoordinatePage::TencentConversion);
  std::vector<Row> expected{titles};
  expected.insert(expected.end(), rows.begin(), rows.end());
  // The name decides the format: ".xls" (any case) Excel 97-2003, ".xlsx" Office Open XML.
  for (const auto& [name, biff] : {std::pair{"rows.xls", 80}, std::pair{"rows.XLS", 80}, std::pair{"rows.xlsx", 0}}) {
    std::string path = folder.file(name);
    ASSERT_TRUE(writeWorkbook(path, titles, rows).ok) << name;
    auto sheet = readSheet(path);
    EXPECT_EQ(sheet.biffVersion, biff) << name;
    EXPECT_EQ(sheet.rows, expected) << name;
    EXPECT_TRUE(sheet.allText) << name;
    EXPECT_TRUE(sheet.allTextFormat) << name;
  }
  // An empty list: the titles alone.
  ASSERT_TRUE(writeWorkbook(folder.file("empty.xls"), titles, std::vector<Row>{}).ok);
  EXPECT_EQ(readSheet(folder.file("empty.xls")).rows, std::vector<Row>{titles});
  EXPECT_EQ(folder.entries().size(), 4u) << "no temporary file left";
}

TEST(ExportTest, TheLongestFileNameStillSaves) {
  TempFolder folder;
  for (std::string extension : {".xls", ".xlsx"}) {
    std::string name = std::string(255 - extension.size(), 'a') + extension;
    ASSERT_TRUE(writeWorkbook(folder.file(name), {"编号"}, {{"1"}}).ok) << extension;
    EXPECT_EQ(readSheet(folder.file(name)).rows, (std::vector<Row>{{"编号"}, {"1"}}));
  }
}

TEST(ExportTest, FailureIsReportedAndLeavesNoFile) {
  TempFolder folder;
  auto titles = titlesOf(CoordinatePage::BaiduConversion);
  std::vector<Row> rows(2000, Row{"1", "116.404,39.915", "116.41,39.92", "完成"});

  // A folder that cannot be written to (a missing one: the tests may run as root, which
  // ignores read-only permissions).
  std::string missing = folder.file("no-such-folder/out.xls");
  auto result = writeWorkbook(missing, titles, rows);
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("导出失败"), std::string::npos);
  EXPECT_FALSE(fs::exists(missing));

  // A text longer than a cell takes: cut, its row named, the rest of the list written.
  std::vector<Row> overlong = rows;
  overlong[1][1] = std::string(32768, 'x');
  for (const char* name : {"long.xls", "long.xlsx"}) {
    auto cut = writeWorkbook(folder.file(name), titles, overlong);
    EXPECT_TRUE(cut.ok) << name;
    EXPECT_EQ(cut.message, "第2行的文字超过Excel单元格的长度上限（32767个字符），已截断");
    auto sheet = readSheet(folder.file(name));
    ASSERT_EQ(sheet.rows.size(), rows.size() + 1) << name;
    EXPECT_EQ(sheet.rows[2][1], std::string(32767, 'x')) << name;
    fs::remove(folder.file(name));
  }
  EXPECT_TRUE(folder.entries().empty());

  // A full disk, played by a file size limit: the old file under the name survives.
  std::string path = folder.file("full.xls");
  { std::ofstream(path) << "previous"; }
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &tiny);
  auto full = writeWorkbook(path, titles, rows);
  auto fullXlsx = writeWorkbook(path + "x", titles, rows);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  for (const auto& result : {full, fullXlsx}) {
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("导出失败"), std::string::npos);
  }
  std::ifstream in(path);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "previous");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"full.xls"});
}

// The bytes of a part of an .xlsx workbook, as they are before compression.
std::uint64_t partSize(const std::string& workbook, const char* part) {
  unzFile zip = unzOpen64(workbook.c_str());
  unz_file_info64 info{};
  const bool found = zip && unzLocateFile(zip, part, 1) == UNZ_OK &&
                     unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  if (zip) unzClose(zip);
  return found ? info.uncompressed_size : 0;
}

TEST(ExportTest, ASheetCutShortByAFullDiskFailsTheExport) {
  // The sheet's last copy, made while the workbook is closed, goes through a temporary file:
  // a limit one byte short of it cuts the sheet's end, while the far smaller zip fits.
  TempFolder folder;
  auto titles = titlesOf(CoordinatePage::BaiduConversion);
  std::vector<Row> rows(20000, Row{"1", "116.404,39.915", "116.41,39.92", "完成"});
  ASSERT_TRUE(writeWorkbook(folder.file("whole.xlsx"), titles, rows).ok);
  const std::uint64_t sheet = partSize(folder.file("whole.xlsx"), "xl/worksheets/sheet1.xml");
  ASSERT_GT(sheet, fs::file_size(folder.file("whole.xlsx")));

  std::string path = folder.file("full.xlsx");
  { std::ofstream(path) << "previous"; }
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit shortOfOneByte = saved;
  shortOfOneByte.rlim_cur = sheet - 1;
  setrlimit(RLIMIT_FSIZE, &shortOfOneByte);
  auto result = writeWorkbook(path, titles, rows);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "导出失败：无法保存工作簿“" + path + "”：写出的工作表不完整（磁盘已满或文件超过了大小上限）");
  std::ifstream in(path);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "previous");
}

TEST(ExportTest, ARowWiderThanASheetIsRefusedByItsNumber) {
  TempFolder folder;
  std::vector<Row> rows{{"1", "2"}, Row(16385, "x"), {"3"}};
  for (const auto& [name, message] :
       {std::pair{"wide.xlsx", "导出失败：第2行有16385列，超过.xlsx工作表的上限（16384列）"},
        std::pair{"wide.xls", "导出失败：第2行有16385列，超过.xls工作表的上限（256列）"}}) {
    auto result = writeWorkbook(folder.file(name), {"a", "b"}, rows);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.message, message);
  }
  auto titles = writeWorkbook(folder.file("titles.xls"), std::vector<std::string>(257, "t"), std::vector<Row>{});
  EXPECT_EQ(titles.message, "导出失败：标题行有257列，超过.xls工作表的上限（256列）");
  EXPECT_TRUE(folder.entries().empty());
}

TEST(ImportTest, ReadsUtf8AndGbkFilesAndKeepsDigitLinesUnchanged) {
  TempFolder folder;
  std::string digits = "39.915119,116.404269\r\n-33.8,151.2\r\n";
  { std::ofstream(folder.file("digits.txt"), std::ios::binary) << digits; }
  auto got = importCoordinateFile(folder.file("digits.txt"));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.text, digits);

  // "北京,39.9" in GBK.
  { std::ofstream(folder.file("gbk.txt"), std::ios::binary) << "\xB1\xB1\xBE\xA9,39.9"; }
  got = importCoordinateFile(folder.file("gbk.txt"));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.text, "北京,39.9");

  // Notepad's UTF-8, byte-order mark and all.
  {
    std::ofstream(folder.file("utf8.txt"), std::ios::binary) << "\xEF\xBB\xBF"
                                                                "116.404,39.915\r\n北京\r\n";
  }
  got = importCoordinateFile(folder.file("utf8.txt"));
  ASSERT_TRUE(got.ok);
  EXPECT_EQ(got.text, "116.404,39.915\r\n北京\r\n");

  { std::ofstream(folder.file("empty.txt")); }
  got = importCoordinateFile(folder.file("empty.txt"));
  EXPECT_TRUE(got.ok);
  EXPECT_EQ(got.text, "");
}

TEST(ImportTest, UnreadableFileIsAnErrorNotAnEmptyBox) {
  TempFolder folder;
  for (const std::string& path : {folder.file("missing.txt"), folder.file("")}) {
    auto got = importCoordinateFile(path);
    EXPECT_FALSE(got.ok) << path;
    EXPECT_NE(got.message.find("无法读取文件"), std::string::npos);
  }
}

// A file larger than an input box sensibly holds is refused before it is read, and the message
// names the commands that take files of any size.
TEST(ImportTest, AFileTooLargeForTheInputBoxIsRefusedAndTheCommandLineNamed) {
  TempFolder folder;
  const std::string path = folder.file("huge.txt");
  { std::ofstream(path, std::ios::binary) << "39.9,116.4\n"; }
  std::filesystem::resize_file(path, kImportLimitBytes + 1);  // sparse: nothing written
  auto got = importCoordinateFile(path);
  EXPECT_FALSE(got.ok);
  EXPECT_TRUE(got.text.empty());
  EXPECT_NE(got.message.find("超过输入框能容纳的200 MB"), std::string::npos) << got.message;
  EXPECT_NE(got.message.find("tessary-cli convert"), std::string::npos) << got.message;
  EXPECT_NE(got.message.find("tessary-cli transform"), std::string::npos) << got.message;
}

}  // namespace
}  // namespace tessary
