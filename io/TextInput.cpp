#include "io/TextInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "text/TextServices.h"

namespace tessary {

namespace {

// What the first look takes in: enough to tell text from anything else, and UTF-8 from GBK.
constexpr std::size_t kFirstLook = 1 << 16;
constexpr std::size_t kBlock = 1 << 18;

std::string unreadable(const std::string& name, int error) {
  return "无法读取文件“" + name + "”（" + std::strerror(error) + "）";
}

// Lines of a UTF-8 block that are not UTF-8 read as GBK, one by one.
std::string mixedToUtf8(std::string_view block) {
  std::string out;
  out.reserve(block.size());
  while (!block.empty()) {
    std::size_t end = block.find_first_of("\r\n");
    end = end == std::string_view::npos ? block.size() : end + 1;
    std::string_view line = block.substr(0, end);
    if (isValidUtf8(line))
      out += line;
    else
      out += localToUtf8(line);
    block.remove_prefix(end);
  }
  return out;
}

}  // namespace

TextInput::TextInput(std::FILE* file, bool owned, std::string name) : file_(file), owned_(owned), name_(std::move(name)) {}

TextInput::~TextInput() {
  if (owned_) std::fclose(file_);
}

std::unique_ptr<TextInput> TextInput::open(const std::string& path, std::string& error) {
  std::unique_ptr<TextInput> input;
  if (path.empty() || path == "-") {
    input.reset(new TextInput(stdin, false, "标准输入"));
  } else {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      error = "“" + path + "”是一个文件夹，不是文本文件";
      return nullptr;
    }
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
      error = unreadable(path, errno ? errno : ENOENT);
      return nullptr;
    }
    input.reset(new TextInput(file, true, path));
  }
  // The first look decides: a NUL byte or a UTF-16 byte-order mark is no UTF-8 or GBK text
  // (a binary file, a spreadsheet, a file saved as "Unicode"); text that is not UTF-8 is GBK.
  while (input->pending_.size() < kFirstLook && !input->ended_) input->readMore(kFirstLook - input->pending_.size());
  if (input->failed_) {
    error = unreadable(input->name_, errno ? errno : EIO);
    return nullptr;
  }
  std::string& first = input->pending_;
  if (first.starts_with("\xEF\xBB\xBF")) first.erase(0, 3);
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF") || first.find('\0') != std::string::npos) {
    error = "“" + input->name_ + "”不是文本文件（应为UTF-8或GBK编码的文本，一行一项）";
    return nullptr;
  }
  // A character may be cut at the end of the look: judge the whole lines in it.
  std::size_t lines = input->ended_ ? first.size() : first.find_last_of("\r\n") + 1;
  input->gbk_ = !isValidUtf8(std::string_view(first).substr(0, lines));
  return input;
}

std::optional<std::string> TextInput::readAll(const std::string& path, std::string& error) {
  std::unique_ptr<TextInput> input = open(path, error);
  if (!input) return std::nullopt;
  std::string text, block;
  while (input->next(block)) text += block;
  if (input->failed()) {
    error = unreadable(input->name(), errno ? errno : EIO);
    return std::nullopt;
  }
  return text;
}

void TextInput::readMore(std::size_t size) {
  const std::size_t had = pending_.size();
  pending_.resize(had + size);
  const std::size_t got = std::fread(pending_.data() + had, 1, size, file_);
  pending_.resize(had + got);
  if (got == 0) {
    ended_ = true;
    failed_ = std::ferror(file_) != 0;
  }
}

bool TextInput::next(std::string& block) {
  std::size_t cut = std::string::npos;
  if (pending_.size() < kBlock && !ended_) readMore(kBlock);
  while (true) {
    if (ended_) {
      cut = pending_.size();
      break;
    }
    if (const std::size_t lineEnd = pending_.find_last_of("\r\n"); lineEnd != std::string::npos) {
      cut = lineEnd + 1;
      break;
    }
    readMore(kBlock);  // a line longer than a block
  }
  if (cut == 0 || failed_) return false;
  block.assign(pending_, 0, cut);
  pending_.erase(0, cut);
  if (gbk_)
    block = localToUtf8(block);
  else if (!isValidUtf8(block))
    block = mixedToUtf8(block);
  return true;
}

std::size_t TextInput::read(char* to, std::size_t size) {
  if (!pending_.empty()) {
    const std::size_t n = std::min(size, pending_.size());
    std::memcpy(to, pending_.data(), n);
    pending_.erase(0, n);
    return n;
  }
  if (ended_) return 0;
  const std::size_t got = std::fread(to, 1, size, file_);
  if (got == 0) {
    ended_ = true;
    failed_ = std::ferror(file_) != 0;
  }
  return got;
}

}  // namespace tessary
