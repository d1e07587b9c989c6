// Excel 97-2003 workbooks: read back by xlrd and LibreOffice, programs that are not ours.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "io/WorkbookReader.h"
#include "io/XlsWriter.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::readSheet;

class XlsWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessary-xls-XXXXXX";
    folder_ = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string file(const std::string& name) const { return (folder_ / name).string(); }
  // The workbook in the file `name`; what went wrong, or nothing.
  std::string write(const std::string& name, const std::vector<std::string>& titles, const std::vector<Row>& rows) {
    std::FILE* out = std::fopen(file(name).c_str(), "w+b");
    std::string error = writeXls(out, titles, rowsOf(rows), cut_);
    std::fclose(out);
    return error;
  }

  const std::vector<std::string> titles_{"编号", "标题", "地图坐标", "地址"};
  fs::path folder_;
  CutRows cut_;
};

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Texts that test the shared-string table: one byte or two a character, characters outside
// the basic plane, texts that run over several records, and enough of them that record
// boundaries fall inside strings at many places.
std::vector<Row> awkwardRows() {
  std::vector<Row> rows{
      {"1", "007", "1234567890123456789", "=1+1"},
      {"2", "café", "39.915119,116.404269", ""},
      {"3", "😀 北京 😀", "tab\there\nnew line", "\x01\x1f"},
      {"4", repeat("a", 20000), repeat("北", 12000), repeat("😀", 9000)},
      {"5", "", "", "short"},
  };
  for (int i = 0; i < 3000; ++i)
    rows.push_back({std::to_string(6 + i), "店" + std::to_string(i) + repeat("x", i % 37), "1" + repeat("0", i % 11),
                    i % 2 ? "上海" : "广州😀" + std::to_string(i)});
  return rows;
}

TEST_F(XlsWriterTest, XlrdReadsEveryCellBackAsTextWithTheTextFormat) {
  std::vector<Row> rows = awkwardRows();
  rows.push_back({"bad",
                  std::string("a\xFF"
                              "b\xE4\xB8",
                              5),
                  "", ""});  // broken UTF-8
  ASSERT_EQ(write("a.xls", titles_, rows), "");
  auto sheet = readSheet(file("a.xls"));
  EXPECT_EQ(sheet.biffVersion, 80);
  EXPECT_EQ(sheet.sheets, 1);
  EXPECT_TRUE(sheet.allText);
  EXPECT_TRUE(sheet.allTextFormat);
  rows.back()[1] =
      "a\xEF\xBF\xBD"
      "b\xEF\xBF\xBD\xEF\xBF\xBD";  // each broken byte one U+FFFD
  std::vector<Row> expected{titles_};
  expected.insert(expected.end(), rows.begin(), rows.end());
  ASSERT_EQ(sheet.rows.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(sheet.rows[r], expected[r]) << "row " << r + 1;
}

// A little-endian number of `bytes` bytes at `at`.
std::size_t number(const std::string& b, std::size_t at, int bytes) {
  std::size_t n = 0;
  for (int i = bytes - 1; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return n;
}

// The workbook stream of a compound file whose FAT the header lists in full (files under 7 MB).
std::string workbookStream(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  auto sector = [](std::size_t n) { return 512 + n * 512; };
  auto fatEntry = [&](std::size_t n) {
    return number(file, sector(number(file, 76 + 4 * (n / 128), 4)) + 4 * (n % 128), 4);
  };
  const std::size_t entry = sector(number(file, 48, 4)) + 128;  // the directory's second entry
  std::string stream;
  for (std::size_t next = number(file, entry + 116, 4); next < 0xFFFFFFFA; next = fatEntry(next))
    stream += file.substr(sector(next), 512);
  stream.resize(number(file, entry + 120, 4));
  return stream;
}

// Excel finds strings through the EXTSST index: each entry must point at the start of the
// string it stands for, and say where that is in the record that holds it.
TEST_F(XlsWriterTest, TheStringIndexPointsAtItsStrings) {
  ASSERT_EQ(write("index.xls", titles_, awkwardRows()), "");
  const std::string stream = workbookStream(file("index.xls"));
  // Walk the shared strings as a reader does, noting where each one and its record begin.
  std::vector<std::pair<std::size_t, std::size_t>> starts;  // stream position, offset in its record
  std::string index;
  std::size_t remaining = 0;  // characters of the current string still to come
  bool wide = false;
  for (std::size_t at = 0; at + 4 <= stream.size();) {
    const std::size_t type = number(stream, at, 2), end = at + 4 + number(stream, at + 2, 2);
    std::size_t p = at + 4;
    if (type == 0x00FF) index = stream.substr(p, end - p);
    if (type == 0x00FC) p += 8;  // the two counts
    while ((type == 0x00FC || type == 0x003C) && p < end) {
      if (remaining > 0) {  // a string continued from the record before: its encoding again
        wide = stream[p++] & 1;
      } else {
        starts.push_back({p, p - at});
        remaining = number(stream, p, 2);
        wide = stream[p + 2] & 1;
        p += 3;
      }
      const std::size_t here = std::min(remaining, (end - p) / (wide ? 2 : 1));
      p += here * (wide ? 2 : 1);
      remaining -= here;
    }
    at = end;
  }
  ASSERT_GT(starts.size(), 3000u);
  ASSERT_FALSE(index.empty());
  const std::size_t every = number(index, 0, 2);
  ASSERT_EQ((index.size() - 2) / 8, (starts.size() + every - 1) / every);
  for (std::size_t k = 0; k * every < starts.size(); ++k) {
    EXPECT_EQ(number(index, 2 + 8 * k, 4), starts[k * every].first) << "bucket " << k;
    EXPECT_EQ(number(index, 6 + 8 * k, 2), starts[k * every].second) << "bucket " << k;
  }
}

TEST_F(XlsWriterTest, LongListsContinueOnFurtherSheetsWithTheirTitles) {
  // Three sheets and a file past 7 MB, where the compound file needs more than its header
  // to list its allocation sectors; more distinct texts than the writer remembers, repeated
  // after it stopped remembering them.
  std::vector<Row> rows;
  const std::size_t count = 2 * (kXlsSheetRows - 1) + 2;
  for (std::size_t i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "t" + std::to_string(i / 2), "39.9,116.4", "地址"});
  ASSERT_EQ(write("long.xls", titles_, rows), "");
  EXPECT_GT(fs::file_size(file("long.xls")), 109u * 128 * 512);
  for (int n = 1; n <= 3; ++n) {
    auto sheet = readSheet(file("long.xls"), n);
    EXPECT_EQ(sheet.sheets, 3);
    const std::size_t first = static_cast<std::size_t>(n - 1) * (kXlsSheetRows - 1);
    std::vector<Row> expected{titles_};
    expected.insert(expected.end(), rows.begin() + static_cast<long>(first),
                    rows.begin() + static_cast<long>(std::min(count, first + kXlsSheetRows - 1)));
    ASSERT_EQ(sheet.rows.size(), expected.size()) << "sheet " << n;
    for (std::size_t r = 0; r < expected.size(); ++r) ASSERT_EQ(sheet.rows[r], expected[r]) << "sheet " << n << " row " << r;
  }
}

TEST_F(XlsWriterTest, LibreOfficeOpensItAsAnExcelWorkbook) {
  const std::vector<Row> rows = awkwardRows();
  ASSERT_EQ(write("lo.xls", titles_, rows), "");
  // Every sheet as UTF-8 CSV; its own profile folder keeps it off the user's.
  const std::string command = "cd '" + folder_.string() +
                              "' && soffice --headless --norestore -env:UserInstallation=file://" + folder_.string() +
                              "/profile --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                              "false,false,-1' lo.xls >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(file("lo-Sheet1.csv"), std::ios::binary);
  ASSERT_TRUE(in) << "LibreOffice wrote no sheet";
  std::string csv((std::istreambuf_iterator<char>(in)), {});
  std::vector<Row> expected{titles_};
  expected.insert(expected.end(), rows.begin(), rows.end());
  auto read = testing::parseCsv(csv);
  ASSERT_EQ(read.size(), expected.size());
  for (std::size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(read[r], expected[r]) << "row " << r + 1;
}

TEST_F(XlsWriterTest, CutsTextsLongerThanACellAndRefusesMoreColumnsThanASheetHas) {
  EXPECT_NE(write("wide.xls", std::vector<std::string>(257, "t"), {}), "");
  // Excel counts UTF-16 units: a character beyond U+FFFF takes two, and is never split.
  const std::string northern = repeat("北", kXlsCellCharacters - 1);
  const std::vector<Row> rows{{"1", std::string(kXlsCellCharacters, 'x')},
                              {"2", std::string(kXlsCellCharacters + 1, 'x')},
                              {"3", northern + "😀"},
                              {"4", northern + "😀", repeat("y", 40000)}};
  ASSERT_EQ(write("long.xls", {"编号", "文字", "更多"}, rows), "");
  EXPECT_EQ(cut_.count, 3u);
  EXPECT_EQ(cut_.first, (std::vector<std::size_t>{2, 3, 4}));
  auto sheet = readSheet(file("long.xls"));
  ASSERT_EQ(sheet.rows.size(), 5u);
  EXPECT_EQ(sheet.rows[1][1], rows[0][1]);
  EXPECT_EQ(sheet.rows[2][1], std::string(kXlsCellCharacters, 'x'));
  EXPECT_EQ(sheet.rows[3][1], northern);
  EXPECT_EQ(sheet.rows[4][2], std::string(kXlsCellCharacters, 'y'));
}

}  // namespace
}  // namespace tessary
