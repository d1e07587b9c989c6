// tessary-cli convert and geocode: same rows as the engine the window drives, exit statuses,
// key lookup and outputs.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "coords/CoordinateRun.h"
#include "coords/RecordingListener.h"
#include "coords/SimControl.h"
#include "io/WorkbookReader.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::freshKey;
using testing::MapSim;
using testing::parseCsv;
using testing::RecordingListener;
using testing::requestLog;

class CoordinateCommandTest : public testing::CommandTest {};

TEST_F(CoordinateCommandTest, RowsMatchTheEngineTheWindowDrives) {
  const std::string input = "39.9,116.4\r\n\r\n 40.1,116.5 \r\nnot,a point\r\n95,116\r\n";
  struct Case {
    const char* args;
    CoordinatePage page;
    int code;
  } cases[] = {
      {"convert --to tencent --from mapbar", CoordinatePage::TencentConversion, 4},
      {"convert --to tencent", CoordinatePage::TencentConversion, 5},
      {"convert --to baidu --from gps", CoordinatePage::BaiduConversion, 1},
      {"geocode", CoordinatePage::ReverseGeocoding, 0},
  };
  for (const auto& c : cases) {
    std::string key = freshKey();
    RecordingListener listener;
    CoordinateRun run(c.page, listener, freshStore());
    RunOptions options;
    options.key = key + "-engine";
    options.sourceCode = c.code;
    ASSERT_EQ(run.start(input, options), "");
    run.wait();
    std::vector<Row> expected{Row(pageTexts(c.page).columns.begin(), pageTexts(c.page).columns.end())};
    for (const auto& row : run.rows()) expected.push_back(row);

    Outcome o = cli(std::string(c.args) + " --key " + key, input);
    EXPECT_EQ(o.status, 1) << c.args << ": two lines fail";
    EXPECT_EQ(parseCsv(o.out), expected) << c.args;
    EXPECT_EQ(o.err.find(key), std::string::npos) << "keys never reach the console";
  }
}

TEST_F(CoordinateCommandTest, ExitStatusesAndMessages) {
  struct Case {
    std::string args;
    std::string input;
    int status;
    std::string err;  // a part of standard error ("" : not checked)
  } cases[] = {
      {"convert --to tencent --key k", "39.9,116.4\n", 0, ""},
      {"geocode --key k", "39.9,116.4\n", 0, ""},
      {"convert --to tencent --key k", "\n  \n", 2, "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！\n"},
      {"convert --to baidu", "116.4,39.9\n", 2, "请确保已正确输入坐标与百度密钥，若无密钥可点申请密钥！\n"},
      {"geocode --key k", "", 2, "请先输入要解析的坐标\n"},
      {"geocode", "39.9,116.4\n", 2, "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！\n"},
      {"convert --to baidu --from sogou --key k", "1,2\n", 2, ""},
      {"convert --from gps --key k", "1,2\n", 2, ""},
      {"convert --to tencent --key k -i " + file("missing.txt"), "", 2, "无法读取文件"},
      {"convert --to tencent --key k -i " + dir_.string(), "", 2, "是一个文件夹"},
      {"geocode --key k -i " + file("picture.png"), "", 2, "不是文本文件"},
      {"geocode --key k", std::string("\xFF\xFE" "3\0" "9\0", 6), 2, "不是文本文件"},  // UTF-16
      {"geocode --key k --bogus", "1,2\n", 2, ""},
  };
  write("picture.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  for (const auto& c : cases) {
    Outcome o = cli(c.args, c.input);
    EXPECT_EQ(o.status, c.status) << c.args;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args << ": " << o.err;
    if (c.status == 2) {
      EXPECT_EQ(o.out, "") << c.args;
    }
  }
}

TEST_F(CoordinateCommandTest, KeyComesFromOptionThenEnvironmentThenKeysFile) {
  std::string iniKey = freshKey("ini"), envKey = freshKey("env"), optionKey = freshKey("opt");
  // keys.ini holds GBK text; the Baidu section must not be taken for the Tencent key.
  {
    std::ofstream ini(file("keys.ini"), std::ios::binary);
    ini << "; keys\r\n[baidu]\r\nkey=wrong\r\n[Tencent]\r\nKey = " << iniKey << "\r\n";
  }
  std::string withIni = "TESSARY_KEYS_INI=" + file("keys.ini");
  EXPECT_EQ(cli("geocode", "39.9,116.4\n", withIni).status, 0);
  EXPECT_EQ(requestLog(*sim_, iniKey).size(), 1u);
  EXPECT_EQ(cli("geocode", "39.9,116.4\n", withIni + " TESSARY_TENCENT_KEY=" + envKey).status, 0);
  EXPECT_EQ(requestLog(*sim_, envKey).size(), 1u);
  EXPECT_EQ(cli("geocode --key " + optionKey, "39.9,116.4\n", withIni + " TESSARY_TENCENT_KEY=" + envKey).status, 0);
  EXPECT_EQ(requestLog(*sim_, optionKey).size(), 1u);
  EXPECT_EQ(requestLog(*sim_, envKey).size(), 1u);
}

// Two columns and a name pasted from a spreadsheet, under a header, with a comment: the header
// and the comment are no rows, and each row's input cell keeps its line, name and all.
TEST_F(CoordinateCommandTest, AHeaderCommentsAndFurtherColumnsReachTheFiles) {
  write("in.csv", "经度\t纬度\t名称\r\n# 第一批\r\n116.4\t39.9\t天安门\r\n117，40，二店\r\n39.9,116.4,反了\r\n");
  const std::vector<std::vector<std::string>> expected{
      {"编号", "待转换坐标", "转换后坐标", "状态"},
      {"1", "116.4\t39.9\t天安门", "116.409500000,39.909000000", "完成"},
      {"2", "117，40，二店", "117.009500000,40.009000000", "完成"},
      {"3", "39.9,116.4,反了", "", "纬度与经度可能填反了"},
  };
  for (const char* name : {"out.xlsx", "out.csv"}) {
    Outcome o = cli("convert --to baidu --key k -i " + file("in.csv") + " -o " + file(name), "");
    EXPECT_EQ(o.status, 1) << o.err;
    if (std::string(name).ends_with(".xlsx")) {
      EXPECT_EQ(testing::readSheet(file(name)).rows, expected);
    } else {
      EXPECT_EQ(parseCsv(slurp(file(name)).substr(3)), expected) << "behind its byte-order mark";
    }
  }
}

TEST_F(CoordinateCommandTest, WritesWorkbooksAndCsvFiles) {
  // As Notepad saves it: UTF-8 behind a byte-order mark, which must not spoil the first line.
  write("in.txt",
        "\xEF\xBB\xBF"
        "116.4,39.9\r\n117,40\r\n");
  Outcome o = cli("convert --to baidu --key k -i " + file("in.txt") + " -o " + file("out.XLS"), "");
  ASSERT_EQ(o.status, 0) << o.err;
  auto sheet = testing::readSheet(file("out.XLS"));
  EXPECT_EQ(sheet.rows, (std::vector<std::vector<std::string>>{
                            {"编号", "待转换坐标", "转换后坐标", "状态"},
                            {"1", "116.4,39.9", "116.409500000,39.909000000", "完成"},
                            {"2", "117,40", "117.009500000,40.009000000", "完成"},
                        }));
  EXPECT_TRUE(sheet.allTextFormat);

  o = cli("convert --to baidu --key k -i " + file("in.txt") + " -o " + file("out.csv"), "");
  ASSERT_EQ(o.status, 0);
  std::string csv = slurp(file("out.csv"));
  ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_EQ(parseCsv(csv.substr(3)), (std::vector<Row>{
                                         {"编号", "待转换坐标", "转换后坐标", "状态"},
                                         {"1", "116.4,39.9", "116.409500000,39.909000000", "完成"},
                                         {"2", "117,40", "117.009500000,40.009000000", "完成"},
                                     }));

  o = cli("convert --to baidu --key k -o " + file("no/such/folder/out.xls"), "116.4,39.9\n");
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("导出失败"), std::string::npos);
}

TEST_F(CoordinateCommandTest, CsvCellsASpreadsheetWouldRunGetAnApostropheNumbersStayNumbers) {
  Outcome o = cli("convert --to tencent --from gps --key k", "=1+2,3\n@A1,2\n-33.8,151.2\n");
  auto rows = parseCsv(o.out);
  ASSERT_EQ(rows.size(), 4u) << o.err;
  EXPECT_EQ(rows[1][1], "'=1+2,3");
  EXPECT_EQ(rows[2][1], "'@A1,2");
  EXPECT_EQ(rows[3][1], "-33.8,151.2");
  EXPECT_EQ(rows[3][2], "-33.799000,151.202000");
}

TEST_F(CoordinateCommandTest, APoolOfFiftyThousandKeysStarts) {
  // More keys than a command line holds: keys.ini carries them, two of them twice.
  const std::string prefix = freshKey("pool");
  std::string keys;
  for (int i = 0; i < 50000; ++i) keys += prefix + "-" + std::to_string(i) + ";";
  write("pool.ini", "[tencent]\nkey=" + keys + prefix + "-0, " + prefix + "-1\n");
  Outcome o = cli("convert --to tencent --from gps", "39.9,116.4\n", "TESSARY_KEYS_INI=" + file("pool.ini"));
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(parseCsv(o.out).size(), 2u);
  EXPECT_NE(o.err.find("现有50000个密钥"), std::string::npos) << o.err;
  EXPECT_EQ(requestLog(*sim_, prefix + "-0").size(), 1u) << "the first key takes the first turn";
}

TEST_F(CoordinateCommandTest, AFullDiskLeavesTheFileThatWasThereAndTheRunCanBeWrittenAgain) {
  const std::string key = freshKey(), store = file("run.db");
  configureKey(*sim_, key, "rate=0");
  std::string lines;
  for (int i = 0; i < 3000; ++i) lines += "39." + std::to_string(100000 + i) + ",116.4\n";
  write("in.txt", lines);
  const std::string command = "convert --to tencent --key " + key + " -i " + file("in.txt") + " --store " + store;
  ASSERT_EQ(cli(command + " --rate 1000").status, 0);

  // The store's run ended: --resume writes its list again, into 50 kB of room.
  write("out.csv", "previous");
  shellPrefix_ = "ulimit -f 100; ";
  Outcome full = cli(command + " --resume -o " + file("out.csv"));
  shellPrefix_.clear();
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("导出失败：无法写入“" + file("out.csv") + "”（文件超过了大小上限）"), std::string::npos)
      << full.err;
  EXPECT_NE(full.err.find("结果未能写出"), std::string::npos) << full.err;
  EXPECT_EQ(slurp(file("out.csv")), "previous");
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "a partial file was left: " << entry.path();

  Outcome again = cli(command + " --resume -o " + file("out.csv"));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(parseCsv(slurp(file("out.csv")).substr(3)).size(), 3001u);
}

}  // namespace
}  // namespace tessary
