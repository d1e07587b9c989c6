#pragma once
// A list given as a text file or on standard input (coordinates, cities, keywords: one item a
// line), read in blocks of whole lines as UTF-8, so that memory stays at one block whatever the
// input's size. The file is UTF-8 (with or without a byte-order mark) or else GBK, as its first
// block shows. Opening refuses a folder, a file that cannot be read and one that is not text,
// with a message for the user, so that no run starts on them.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace tessary {

class TextInput {
 public:
  // "" or "-": standard input. Nothing, and the message in `error`, when it cannot be used.
  static std::unique_ptr<TextInput> open(const std::string& path, std::string& error);
  // The whole of a short list (cities, keywords) as UTF-8; nothing, with the message, on failure.
  static std::optional<std::string> readAll(const std::string& path, std::string& error);
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The next block of whole lines as UTF-8 (the input's last line perhaps without its end);
  // false at the end of the input, or when reading failed (failed() says so).
  bool next(std::string& block);
  // The bytes as they are, for readers that decode lines themselves; 0 at the end.
  std::size_t read(char* to, std::size_t size);
  bool failed() const { return failed_; }
  // The input's name for messages.
  const std::string& name() const { return name_; }

 private:
  TextInput(std::FILE* file, bool owned, std::string name);
  // Appends up to `size` bytes of the input to pending_.
  void readMore(std::size_t size);

  std::FILE* file_;
  const bool owned_;
  const std::string name_;
  std::string pending_;  // bytes read and not yet handed out: the first block, then a line's start
  bool gbk_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

}  // namespace tessary
