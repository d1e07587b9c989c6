#pragma once
// A list given as a text file or on standard input (coordinates, cities, keywords: one item a
// line), read in blocks of whole lines as UTF-8, so that memory stays at one block whatever the
// input's size. The file is UTF-8 (with or without a byte-order mark) or else GBK, as its first
// block shows. Opening refuses a folder, a file that cannot be read and one that is not text,
// with a message for the user, so that no run starts on them; reading refuses, all the way to
// the end, a NUL byte and a line longer than the list's items can be, naming the line. A CSV
// file's record may go on over several lines inside a quoted field: read as CSV records, a
// block never parts one, and the limit is the record's.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/CsvFields.h"

namespace tessary {

// The longest line a list takes. A longer one means the file is no such list (a file chosen by
// mistake, a dump without line ends): it is refused before it is held whole.
struct LineLimit {
  std::size_t most;
  bool characters;    // counted in characters, else in bytes
  const char* words;  // the limit for messages
  const char* items;  // what a line holds, for messages
  bool csvRecords;    // a line end inside a quoted field does not end the line
};
// A city or a keyword.
inline constexpr LineLimit kItemLine{1000, true, "1000个字符", "一行一项", false};
// A coordinate with any columns beside it.
inline constexpr LineLimit kCoordinateLine{64 * 1024, false, "64 KiB", "一行一个坐标", false};
// The same as a CSV record, whose quoted fields may hold line ends.
inline constexpr LineLimit kCoordinateRecord{64 * 1024, false, "64 KiB", "一行一个坐标", true};

// Whether one line given otherwise than in a file (an option's value) fits the limit.
bool fitsLineLimit(std::string_view utf8Line, const LineLimit& limit);

class TextInput {
 public:
  // "" or "-": standard input. Nothing, and the message in `error`, when it cannot be used.
  static std::unique_ptr<TextInput> open(const std::string& path, std::string& error, const LineLimit& limit);
  // The whole of a short list (cities, keywords: kItemLine) as UTF-8; nothing, with the
  // message, on failure.
  static std::optional<std::string> readAll(const std::string& path, std::string& error);
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The next block of whole lines (whole records) as UTF-8 (the input's last line perhaps
  // without its end); false at the end of the input, or when reading failed or the input was
  // refused (failed()).
  bool next(std::string& block);
  // The bytes as they are, for readers that decode lines themselves; 0 at the end or on failure.
  std::size_t read(char* to, std::size_t size);
  bool failed() const { return !error_.empty(); }
  // Why reading stopped early, for the user: an unreadable block, a NUL byte, a line too long.
  const std::string& error() const { return error_; }
  // The input's name for messages.
  const std::string& name() const { return name_; }

 private:
  TextInput(std::FILE* file, bool owned, std::string name, const LineLimit& limit);
  // Appends up to `size` bytes of the input to pending_, checked.
  void readMore(std::size_t size);
  // Reads up to `size` bytes into `to`; 0 at the end or on a read error.
  std::size_t readBytes(char* to, std::size_t size);
  // Follows the lines through bytes read; false, with error_ set, when they are refused.
  bool check(std::string_view bytes);
  // The same for bytes without a NUL.
  bool follow(std::string_view text);
  // Adds a part of the line being read to its length; false, refused, when it is then too long.
  bool fits(std::string_view part);
  void refuse(const std::string& why);

  std::FILE* file_;
  const bool owned_;
  const std::string name_;
  const LineLimit limit_;
  std::string pending_;  // bytes read and not yet handed out: the first block, then a line's start
  bool gbk_ = false;
  bool ended_ = false;
  std::string error_;
  // The line being read: its number from 1, its length so far, and the state across blocks.
  std::size_t line_ = 1, length_ = 0;
  char last_ = '\0';  // the byte before the block
  bool gbkTrailing_ = false;
  // CSV records: the line the record being read began on, where its quotes stand, and where
  // the last record ended, counted in the input's bytes as are those followed and handed out.
  std::size_t recordLine_ = 1;
  bool recordGoesOn_ = false;  // past a line end inside a quoted field
  CsvRecordEnds records_;
  std::size_t followed_ = 0, recordsEnd_ = 0, handedOut_ = 0;
};

}  // namespace tessary
