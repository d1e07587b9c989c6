#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "text/TextServices.h"

namespace tessary {
namespace {

TEST(DecodeEscapes, Table) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\\u4e2d\\u6587", "中文"},
      {"\\u4E2D\\u6587 road", "中文 road"},
      {"\\ud83d\\ude00", "😀"},                    // surrogate pair
      {"x\\ud83dy", "x\xEF\xBF\xBDy"},             // lone high surrogate
      {"\\\"a\\\" \\\\ \\/ b\\nc\\td", "\"a\" \\ / b\nc\td"},
      {"it's 100% plain\r\ntext", "it's 100% plain\r\ntext"},
      {"\\u12 \\uzzzz \\q trailing\\", "\\u12 \\uzzzz \\q trailing\\"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEscapes(c.in), c.out) << c.in;
}

TEST(LocalText, RoundTripAndBrokenInput) {
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936
  EXPECT_EQ(localToUtf8(gbk), "中文");
  EXPECT_EQ(utf8ToLocal("中文abc"), gbk + "abc");
  EXPECT_EQ(localToUtf8("abc\xD6"), "abc\xEF\xBF\xBD");  // cut-off pair
  EXPECT_EQ(utf8ToLocal("a\xFF" "b"), "a?b");            // not UTF-8
  EXPECT_EQ(utf8ToLocal("😀"), "????");                   // no GBK form: one mark per byte
  EXPECT_EQ(localToUtf8(""), "");
}

TEST(LocalText, TextFilesAreUtf8OrElseGbk) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"\xEF\xBB\xBF" "116.404,39.915\r\n", "116.404,39.915\r\n"},  // Notepad, Excel's "CSV UTF-8"
      {"\xEF\xBB\xBF" "北京,39.9", "北京,39.9"},
      {"北京,39.9", "北京,39.9"},                                     // UTF-8 without a mark
      {"\xB1\xB1\xBE\xA9,39.9", "北京,39.9"},                         // GBK
      {"\xEF\xBB\xBF\xB1\xB1\xBE\xA9", "北京"},                         // a stray mark before GBK
      {"39.9,116.4\n", "39.9,116.4\n"},
      {"\xEF\xBB\xBF", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textFileToUtf8(c.bytes), c.text) << c.bytes;
}

TEST(LocalText, RepliesAreValidUtf8WhateverTheirBytes) {
  // A page that says it is UTF-8 and is not: what is broken becomes U+FFFD, also a sequence
  // beyond U+10FFFF that iconv would pass on.
  const std::string head = "<meta charset=utf-8>", replaced = "\xEF\xBF\xBD";
  EXPECT_EQ(pageToUtf8(head + "中\xF4\xBB\xBF\x8D文\xE4"), head + "中" + replaced + replaced + replaced + replaced + "文" + replaced);
  EXPECT_EQ(pageToUtf8(head + "中文"), head + "中文");
}

TEST(UrlEncode, KeepsUnreservedAndWritesTwoUpperCaseDigits) {
  EXPECT_EQ(urlEncode("\n"), "%0A");
  EXPECT_EQ(urlEncode("aZ09-_.~"), "aZ09-_.~");
  EXPECT_EQ(urlEncode("1,2&key=x y"), "1%2C2%26key%3Dx%20y");
  EXPECT_EQ(urlEncode("中"), "%E4%B8%AD");
  EXPECT_EQ(urlEncode(std::string(1, '\0')), "%00");
}

// What users read when a file cannot be written or read: Chinese for the errors they meet,
// the system's English only for one the table does not know.
TEST(SystemErrorText, CommonErrorsInChineseOthersAsTheSystemSaysThem) {
  EXPECT_EQ(systemErrorText(EROFS), "磁盘是只读的");
  EXPECT_EQ(systemErrorText(ENOSPC), "磁盘空间不足");
  EXPECT_EQ(systemErrorText(EACCES), "没有访问权限");
  EXPECT_EQ(systemErrorText(ENOENT), "文件或文件夹不存在");
  EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::read_only_file_system)), "磁盘是只读的");
  EXPECT_EQ(systemErrorText(std::make_error_code(std::errc::no_space_on_device)), "磁盘空间不足");
  EXPECT_EQ(systemErrorText(EDOM), std::strerror(EDOM));
}

TEST(TimeStamp, UnixSecondsWhateverTheTimeZone) {
  const char* saved = std::getenv("TZ");
  std::string before = saved ? saved : "";
  setenv("TZ", "America/New_York", 1);
  tzset();
  long long there = std::stoll(timeStamp());
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  long long here = std::stoll(timeStamp());
  saved ? setenv("TZ", before.c_str(), 1) : unsetenv("TZ");
  tzset();
  EXPECT_LE(here - there, 1);
  EXPECT_NEAR(static_cast<double>(here), static_cast<double>(std::time(nullptr)), 2.0);
}

}  // namespace
}  // namespace tessary
