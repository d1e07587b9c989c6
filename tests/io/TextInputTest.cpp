// Input lists read from files: the length limit of a line, counted as the list counts (characters
// of UTF-8 or GBK text, or bytes), and the text check, both all the way to the end of the file
// and by either way of reading it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "io/TextInput.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tessary-input-XXXXXX";
    folder_ = mkdtemp(name);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string file(const std::string& bytes) {
    const std::string path = (folder_ / "list.txt").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder_;
};

// Reads the whole input both ways; the message that ended it (empty: read to its end).
std::string readThrough(const std::string& path, const LineLimit& limit, bool lines) {
  std::string error;
  std::unique_ptr<TextInput> input = TextInput::open(path, error, limit);
  if (!input) return error;
  std::string block(1 << 20, '\0');
  if (lines)
    while (input->next(block)) {
    }
  else
    while (input->read(block.data(), block.size()) > 0) {
    }
  return input->error();
}

std::string repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST_F(TextInputTest, ALineOverItsListsLimitIsRefusedByItsNumberWhereverItStands) {
  const std::string city = "城", cityGbk = utf8ToLocal("城"), head = "北京\n", headGbk = utf8ToLocal("北京\n");
  const std::string points = repeat("1,2\n", 20000);  // past the first look
  struct Case {
    const char* what;
    std::string bytes;
    LineLimit limit;
    std::string refusal;  // a part of the message; empty: accepted
  } cases[] = {
      {"1000 characters of UTF-8 text", head + repeat(city, 1000) + "\n", kItemLine, ""},
      {"1001 characters of UTF-8 text", head + repeat(city, 1001) + "\n", kItemLine, "第2行超过1000个字符"},
      {"1000 characters of GBK text", headGbk + repeat(cityGbk, 1000) + "\n", kItemLine, ""},
      {"1001 characters of GBK text", headGbk + repeat(cityGbk, 1001) + "\n", kItemLine, "第2行超过1000个字符"},
      {"64 KiB of coordinates", "1,2\n" + std::string(65536, '9'), kCoordinateLine, ""},
      {"a byte more", "1,2\n" + std::string(65537, '9'), kCoordinateLine, "第2行超过64 KiB"},
      {"3 MB without a line end", std::string(3 << 20, '9'), kCoordinateLine, "第1行超过64 KiB"},
      {"lines ended by CR LF", repeat("a\r\n", 70000) + std::string(65537, '9'), kCoordinateLine,
       "第70001行超过64 KiB"},
      {"a NUL after the first look",
       points + std::string("3,\0"
                            "4\n5,6\n",
                            9),
       kCoordinateLine, "第20001行有NUL字节"},
  };
  for (const auto& c : cases) {
    const std::string path = file(c.bytes);
    for (bool lines : {true, false}) {
      if (c.limit.characters && !lines) continue;  // lists of items are read by lines
      const std::string error = readThrough(path, c.limit, lines);
      if (c.refusal.empty())
        EXPECT_EQ(error, "") << c.what;
      else
        EXPECT_NE(error.find(c.refusal), std::string::npos)
            << c.what << (lines ? " by lines: " : " as bytes: ") << error;
      EXPECT_LT(error.size(), 300u) << c.what;
    }
  }
}

TEST_F(TextInputTest, BlocksHoldWholeLinesAndNeverPartACrLf) {
  // With lines of three bytes a CR stands at one offset in three, so with a lead of 0, 1 or 2
  // bytes a block's end falls between a CR and its LF wherever the block size puts it.
  const std::string lines = repeat("x\r\n", 400000);
  for (const std::size_t lead : {0, 1, 2}) {
    const std::string text = std::string(lead, 'y') + lines;
    std::string error, block, read;
    std::unique_ptr<TextInput> input = TextInput::open(file(text), error, kCoordinateLine);
    ASSERT_TRUE(input) << error;
    int blocks = 0, endingInCr = 0;
    while (input->next(block)) {
      ++blocks;
      endingInCr += block.ends_with('\r');
      read += block;
    }
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(endingInCr, 0) << "lead " << lead;
    EXPECT_TRUE(read == text) << "lead " << lead;
  }
}

TEST_F(TextInputTest, ACsvRecordOverSeveralLinesIsNeverPartedAndItsLimitIsTheRecords) {
  // Records of two lines, the first line end inside a quoted field: with a lead of 0 to 3 bytes
  // a block's end falls inside a record wherever the block size puts it.
  const std::string records = repeat("1,\"a\r\nb\"\r\n", 100000);
  for (const std::size_t lead : {0, 1, 2, 3}) {
    const std::string text = std::string(lead, 'y') + "\n" + records;
    std::string error, block, read;
    std::unique_ptr<TextInput> input = TextInput::open(file(text), error, kCoordinateRecord);
    ASSERT_TRUE(input) << error;
    int blocks = 0, parted = 0;
    while (input->next(block)) {
      ++blocks;
      parted += std::count(block.begin(), block.end(), '"') % 2 != 0 || !block.ends_with("\r\n");
      read += block;
    }
    EXPECT_GT(blocks, 1);
    EXPECT_EQ(parted, 0) << "lead " << lead;
    EXPECT_TRUE(read == text) << "lead " << lead;
  }

  const std::string half(40000, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    std::string refusal;  // as CSV records; lines of their own are all short
  } cases[] = {
      {"a quoted field of two short lines, 80 kB in all", "1,2\n3,\"" + half + "\n" + half + "\"\n5,6\n",
       "第2行起引号内的字段超过64 KiB（引号可能没有闭合）"},
      {"a quote never closed", "1,2\n3,\"open\n" + repeat("5,6\n", 20000), "第2行起引号内的字段超过64 KiB"},
      {"quotes closed on every line", repeat("\"1\",\"2\"\n", 20000), ""},
  };
  for (const auto& c : cases) {
    const std::string path = file(c.bytes);
    const std::string error = readThrough(path, kCoordinateRecord, true);
    if (c.refusal.empty())
      EXPECT_EQ(error, "") << c.what;
    else
      EXPECT_NE(error.find(c.refusal), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(readThrough(path, kCoordinateLine, true), "") << c.what << ": as lines";
  }
}

}  // namespace
}  // namespace tessary
