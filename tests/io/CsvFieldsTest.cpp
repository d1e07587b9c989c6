// A CSV line's fields as spreadsheets write them: commas, quotes, doubled quotes.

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

}  // namespace
}  // namespace tessary
