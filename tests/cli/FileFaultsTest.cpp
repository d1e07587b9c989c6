// What the commands do when the disk or the input misbehaves: a full disk under a workbook, a
// line wider than a sheet, a line longer than any item, a NUL byte deep in a file. Each ends
// with a message and its exit status, and no file of the user's is lost or replaced by a
// partial one.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "coords/SimControl.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing::freshKey;

class FileFaultsTest : public testing::CommandTest {
 protected:
  // What the commands left in the scratch folder besides the outputs expected: a partial file,
  // a temporary one or a throwaway store would show here.
  std::vector<std::string> leftovers(const std::vector<std::string>& expected) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      const bool unexpected =
          name.starts_with("out.") && std::find(expected.begin(), expected.end(), name) == expected.end();
      if (name.starts_with(".") || name.starts_with("tessary-run-") || unexpected) names.push_back(name);
    }
    return names;
  }
};

// Latitude first, as the Tencent page takes them.
std::string coordinateLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i)
    lines += "39." + std::to_string(200000 + i) + ",116." + std::to_string(100000 + i) + "\n";
  return lines;
}

TEST_F(FileFaultsTest, AFullDiskEndsAWorkbookWithAMessageAndKeepsTheOldFile) {
  // Enough rows that a sheet's text outgrows the limit while its compressed workbook would not:
  // the case where rows went missing from a workbook reported as written.
  write("in.txt", coordinateLines(3000));
  const std::string key = freshKey(), store = file("run.db");
  configureKey(*sim_, key, "rate=0");
  const std::string convert = "convert --to tencent --key " + key + " -i " + file("in.txt") + " --store " + store;
  ASSERT_EQ(cli(convert + " --rate 1000").status, 0);

  for (const std::string name : {"out.xlsx", "out.xls"}) {
    for (const std::string& command :
         {"transform --from wgs84 --to gcj02 --lat-first -i " + file("in.txt") + " -o " + file(name),
          convert + " --resume -o " + file(name)}) {
      write(name, "previous");
      shellPrefix_ = "ulimit -f 400; ";  // 200 kB in the 512-byte blocks of sh
      Outcome o = cli(command);
      shellPrefix_.clear();
      EXPECT_EQ(o.status, 1) << command;
      EXPECT_NE(o.err.find("导出失败：无法保存工作簿"), std::string::npos) << command << ": " << o.err;
      EXPECT_EQ(slurp(file(name)), "previous") << command;
      EXPECT_EQ(leftovers({name}), std::vector<std::string>{}) << command;
    }
    fs::remove(file(name));
  }
}

TEST_F(FileFaultsTest, AFailedWriteSaysWhyAndNamesTheFileInEveryFormat) {
  // A file size limit of 4 kB stands in for a full disk. A workbook of ten rows has its sheet
  // within it and its zip beyond, the write libxlsxwriter reports itself (in English, on
  // stderr); an empty GeoPackage's tables are already beyond it.
  std::string many = "lng,lat,name\n", few = many;
  for (int i = 0; i < 3000; ++i) {
    const std::string line = "116." + std::to_string(100000 + i) + ",39.9,p\n";
    many += line;
    if (i < 10) few += line;
  }
  write("many.csv", many);
  write("few.csv", few);
  struct Case {
    const char* name;
    const char* input;
    std::string failed;  // what failed, before the file's name
  } cases[] = {
      {"out.csv", "many.csv", "无法写入"},
      {"out.geojson", "many.csv", "无法写入"},
      {"out.kml", "many.csv", "无法写入"},
      {"out.xls", "many.csv", "无法保存工作簿"},
      {"out.xlsx", "many.csv", "无法保存工作簿"},
      {"out.xlsx", "few.csv", "无法保存工作簿"},
      {"out.shp", "many.csv", "无法写入Shapefile文件"},
      {"out.gpkg", "few.csv", "无法写入GeoPackage文件"},
  };
  for (const Case& c : cases) {
    write(c.name, "previous");
    shellPrefix_ = "ulimit -f 8; ";  // 512-byte blocks
    Outcome o = cli("transform --from wgs84 --to wgs84 -i " + file(c.input) + " -o " + file(c.name));
    shellPrefix_.clear();
    EXPECT_EQ(o.status, 1) << c.name;
    // The one line is ours: no library's own words come before it.
    EXPECT_EQ(o.err, "导出失败：" + c.failed + "“" + file(c.name) + "”（文件超过了大小上限）\n")
        << c.name << " from " << c.input;
    EXPECT_EQ(slurp(file(c.name)), "previous") << c.name;
    EXPECT_EQ(leftovers({c.name}), std::vector<std::string>{}) << c.name;
    fs::remove(file(c.name));
  }
}

TEST_F(FileFaultsTest, ALineWiderThanASheetIsRefusedByItsNumber) {
  // 65,536 empty fields, which a 16-bit column counter never passes, in a line of 64 KiB.
  write("in.csv", "lng,lat\n116.4,39.9\n" + std::string(65535, ',') + "\n");
  struct Case {
    const char* name;
    std::string err;
    bool written;
  } cases[] = {
      {"out.xlsx", "导出失败：第3行有65536列，超过.xlsx工作表的上限（16384列）", false},
      {"out.xls", "导出失败：第3行有65536列，超过.xls工作表的上限（256列）", false},
      {"out.csv", "第3行：不是坐标", true},  // CSV has no such limit
  };
  for (const auto& c : cases) {
    write(c.name, "previous");
    Outcome o = cli("transform --from wgs84 --to gcj02 -i " + file("in.csv") + " -o " + file(c.name));
    EXPECT_EQ(o.status, 1) << c.name << ": " << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << ": " << o.err;
    EXPECT_EQ(slurp(file(c.name)) != "previous", c.written) << c.name;
  }
  EXPECT_EQ(leftovers({"out.xlsx", "out.xls", "out.csv"}), std::vector<std::string>{});
}

TEST_F(FileFaultsTest, ALongLineOrANulByteIsRefusedByItsLineNumberAndNeverEchoed) {
  const std::string longCity = std::string(3000, 'x') + "城";
  write("cities.txt", "北京\n上海\n" + longCity + "\n");
  write("long.csv", "116.4,39.9\n" + std::string(70000, '9') + "\n116.5,39.9\n");
  // Past the first 64 KiB that decide how the file is read.
  const std::string lines = coordinateLines(8000);
  write("nul.csv", lines + std::string("116.4,39\0.9\n", 12) + "116.5,39.9\n");
  const std::string nulLine = std::to_string(8001);
  struct Case {
    std::string args;
    std::string err;
  } cases[] = {
      {"collect --service baidu --cities " + file("cities.txt") + " --keyword x",
       "“" + file("cities.txt") + "”第3行超过1000个字符，不是一行一项的列表"},
      {"collect --service baidu --city " + longCity + " --keyword x", "--city 的值超过1000个字符"},
      {"convert --to baidu --key k -i " + file("long.csv") + " -o " + file("out.csv"),
       "“" + file("long.csv") + "”第2行超过64 KiB，不是一行一个坐标的列表"},
      {"transform --from wgs84 --to gcj02 -i " + file("long.csv") + " -o " + file("out.xlsx"),
       "“" + file("long.csv") + "”第2行超过64 KiB，不是一行一个坐标的列表"},
      {"transform --from wgs84 --to gcj02 --lat-first -i " + file("nul.csv") + " -o " + file("out.csv"),
       "“" + file("nul.csv") + "”不是文本文件（第" + nulLine + "行有NUL字节"},
      {"convert --to baidu --key k -i " + file("nul.csv") + " -o " + file("out.csv"),
       "“" + file("nul.csv") + "”不是文本文件（第" + nulLine + "行有NUL字节"},
  };
  for (const auto& c : cases) {
    write("out.csv", "previous");
    write("out.xlsx", "previous");
    Outcome o = cli(c.args);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    EXPECT_LT(o.err.size(), 1000u) << c.args << ": the line is named, not shown";
    EXPECT_TRUE(o.out.empty()) << c.args;
    EXPECT_EQ(slurp(file("out.csv")), "previous");
    EXPECT_EQ(slurp(file("out.xlsx")), "previous");
  }
  EXPECT_EQ(leftovers({"out.csv", "out.xlsx"}), std::vector<std::string>{});
}

TEST_F(FileFaultsTest, AReplacedFileKeepsItsMode) {
  write("in.csv", "116.4,39.9\n");
  for (const std::string name : {"out.csv", "out.xls", "out.xlsx"}) {
    write(name, "previous");
    fs::permissions(file(name), fs::perms::owner_read | fs::perms::owner_write);
    Outcome o = cli("transform --from wgs84 --to gcj02 -i " + file("in.csv") + " -o " + file(name));
    EXPECT_EQ(o.status, 0) << name << ": " << o.err;
    EXPECT_NE(slurp(file(name)), "previous") << name;
    struct stat written {};
    ASSERT_EQ(stat(file(name).c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u) << name;
  }
}

}  // namespace
}  // namespace tessary
