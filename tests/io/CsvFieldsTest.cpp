// A CSV line's fields as spreadsheets write them: commas, quotes, doubled quotes, and a quoted
// field's line ends, which carry its record on to the next line.

#include <gtest/gtest.h>

#include "io/CsvFields.h"

namespace tessary {
namespace {

TEST(CsvFieldsTest, CommasQuotesAndDoubledQuotes) {
  struct Case {
    std::string_view line;
    std::vector<std::string> fields;
  } cases[] = {
      {"116.4,39.9,name", {"116.4", "39.9", "name"}},
      {"", {""}},
      {"a,,", {"a", "", ""}},
      {"\"a, b\",c", {"a, b", "c"}},
      {"  \"121.4\", 31.2 ", {"121.4", " 31.2 "}},  // blanks before a quote, kept in a plain field
      {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
      {"\"open,x", {"open,x"}},   // an unclosed quote runs to the line's end
      {"\"a\"b,c", {"a", "c"}},   // after the closing quote, up to the comma: dropped
      {"x\"y,z", {"x\"y", "z"}},  // a quote inside a plain field is text
  };
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;
  for (const Case& c : cases) {
    splitCsvFields(c.line, fields, unquoted);
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.line;
  }
}

TEST(CsvFieldsTest, AQuotedFieldHoldsLineEndsAndItsRecordGoesOn) {
  struct Case {
    std::string_view text;
    std::vector<std::string> fields;  // of the first record
    std::size_t taken, lines;
  } cases[] = {
      {"1,2\n3,4\n", {"1", "2"}, 4, 1},
      {"1,2\r\n3,4", {"1", "2"}, 5, 1},
      {"1,\"a\nb\"\n3,4\n", {"1", "a\nb"}, 8, 2},
      {"1,\"a\r\nb\r\nc\",x\r\n3", {"1", "a\r\nb\r\nc", "x"}, 15, 3},
      {"1,\"say \"\"hi\"\"\n\",x\n", {"1", "say \"hi\"\n", "x"}, 18, 2},
      {"1, \"a\rb\"\r2", {"1", "a\rb"}, 9, 2},           // blanks before the quote; CR alone
      {"1,x\"y\n2,\"z\"\n", {"1", "x\"y"}, 6, 1},        // a quote inside a plain field opens nothing
      {"1,\"a\"b\"\n2\n", {"1", "a"}, 8, 1},             // after the closing quote, up to the comma
      {"1,\"open\n2,3\n", {"1", "open\n2,3\n"}, 12, 3},  // never closed: to the end
  };
  std::vector<std::string_view> fields;
  std::deque<std::string> unquoted;
  for (const Case& c : cases) {
    std::size_t lines = 0;
    EXPECT_EQ(splitCsvRecord(c.text, fields, unquoted, lines), c.taken) << c.text;
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.end()), c.fields) << c.text;
    EXPECT_EQ(lines, c.lines) << c.text;
    // Followed a byte at a time, as a stream is read, the record ends where it was cut.
    CsvRecordEnds ends;
    std::size_t cut = c.text.size();
    for (std::size_t i = 0; i < c.text.size(); ++i)
      if (ends.ends(c.text[i])) {
        cut = i + (c.text.substr(i).starts_with("\r\n") ? 2 : 1);
        break;
      }
    EXPECT_EQ(cut, c.taken) << c.text;
  }
}

}  // namespace
}  // namespace tessary
