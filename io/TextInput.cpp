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
  return "无法读取文件“" + name + "”（" + systemErrorText(error) + "）";
}

std::string notText(const std::string& name, const std::string& where) {
  return "“" + name + "”不是文本文件（" + where + "应为UTF-8或GBK编码的文本，一行一项）";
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

bool startsUtf8Character(unsigned char c) {
  return (c & 0xC0) != 0x80;
}

}  // namespace

bool fitsLineLimit(std::string_view utf8Line, const LineLimit& limit) {
  if (!limit.characters) return utf8Line.size() <= limit.most;
  return static_cast<std::size_t>(std::count_if(utf8Line.begin(), utf8Line.end(), [](char c) {
           return startsUtf8Character(static_cast<unsigned char>(c));
         })) <= limit.most;
}

TextInput::TextInput(std::FILE* file, bool owned, std::string name, const LineLimit& limit)
    : file_(file), owned_(owned), name_(std::move(name)), limit_(limit) {}

TextInput::~TextInput() {
  if (owned_) std::fclose(file_);
}

std::unique_ptr<TextInput> TextInput::open(const std::string& path, std::string& error, const LineLimit& limit) {
  std::unique_ptr<TextInput> input;
  if (path.empty() || path == "-") {
    input.reset(new TextInput(stdin, false, "标准输入", limit));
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
    input.reset(new TextInput(file, true, path, limit));
  }
  // The first look decides: a UTF-16 byte-order mark is no UTF-8 or GBK text (a file saved as
  // "Unicode"); text that is not UTF-8 is GBK. It is checked like every later block.
  std::string& first = input->pending_;
  while (first.size() < kFirstLook && !input->ended_ && !input->failed()) {
    const std::size_t had = first.size();
    first.resize(kFirstLook);
    first.resize(had + input->readBytes(first.data() + had, kFirstLook - had));
  }
  if (first.starts_with("\xEF\xBB\xBF")) first.erase(0, 3);
  if (first.starts_with("\xFF\xFE") || first.starts_with("\xFE\xFF"))
    input->refuse(notText(input->name_, "以UTF-16保存；"));
  // A character may be cut at the end of the look: judge the whole lines in it.
  const std::size_t lines = input->ended_ ? first.size() : first.find_last_of("\r\n") + 1;
  input->gbk_ = !isValidUtf8(std::string_view(first).substr(0, lines));
  if (!input->failed()) input->check(first);
  if (input->failed()) {
    error = input->error_;
    return nullptr;
  }
  return input;
}

std::optional<std::string> TextInput::readAll(const std::string& path, std::string& error) {
  std::unique_ptr<TextInput> input = open(path, error, kItemLine);
  if (!input) return std::nullopt;
  std::string text, block;
  while (input->next(block)) text += block;
  if (input->failed()) {
    error = input->error();
    return std::nullopt;
  }
  return text;
}

void TextInput::refuse(const std::string& why) {
  if (error_.empty()) error_ = why;
  ended_ = true;
}

std::size_t TextInput::readBytes(char* to, std::size_t size) {
  if (ended_) return 0;
  errno = 0;
  const std::size_t got = std::fread(to, 1, size, file_);
  if (got == 0) {
    ended_ = true;
    if (std::ferror(file_)) refuse(unreadable(name_, errno ? errno : EIO));
  }
  return got;
}

bool TextInput::check(std::string_view bytes) {
  // A NUL is looked for at once; the lines up to it are followed after.
  const std::size_t nul = bytes.find('\0');
  if (!follow(bytes.substr(0, nul))) return false;
  if (nul == std::string_view::npos) return true;
  refuse(notText(name_, "第" + std::to_string(line_) + "行有NUL字节；"));
  return false;
}

bool TextInput::follow(std::string_view text) {
  std::size_t start = 0;  // where the line being read starts in `text`
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool ends = limit_.csvRecords ? records_.ends(c) : c == '\n' || c == '\r';
    if (c != '\n' && c != '\r') continue;
    if (c == '\r' || (i > 0 ? text[i - 1] : last_) != '\r') ++line_;  // "\r\n" ends one line
    if (!ends) {  // inside a quoted field: the record goes on, and counts whole
      recordGoesOn_ = true;
      continue;
    }
    if (!fits(text.substr(start, i - start))) return false;
    recordGoesOn_ = false;
    length_ = 0;
    gbkTrailing_ = false;
    start = i + 1;
    recordLine_ = line_;
    recordsEnd_ = followed_ + start;
  }
  if (!text.empty()) last_ = text.back();
  followed_ += text.size();
  return fits(text.substr(start));
}

bool TextInput::fits(std::string_view part) {
  if (!limit_.characters) {
    length_ += part.size();
  } else {
    for (const char c : part) {
      const auto u = static_cast<unsigned char>(c);
      if (!gbk_) {
        length_ += startsUtf8Character(u) ? 1 : 0;
      } else if (gbkTrailing_) {
        gbkTrailing_ = false;
      } else {
        // A GBK character is one byte below 0x81, else a lead byte and the byte after it.
        ++length_;
        gbkTrailing_ = u >= 0x81;
      }
    }
  }
  if (length_ <= limit_.most) return true;
  const std::string line = "“" + name_ + "”第" + std::to_string(recordLine_) + "行";
  // A quote that opens a field and is never closed takes in every line after it.
  if (recordGoesOn_)
    refuse(line + "起引号内的字段超过" + limit_.words + "（引号可能没有闭合），不是" + limit_.items + "的列表");
  else
    refuse(line + "超过" + limit_.words + "，不是" + limit_.items + "的列表");
  return false;
}

void TextInput::readMore(std::size_t size) {
  const std::size_t had = pending_.size();
  pending_.resize(had + size);
  const std::size_t got = readBytes(pending_.data() + had, size);
  pending_.resize(had + got);
  check(std::string_view(pending_).substr(had));
}

bool TextInput::next(std::string& block) {
  std::size_t cut = std::string::npos;
  if (pending_.size() < kBlock && !ended_) readMore(kBlock);
  while (true) {
    if (ended_) {
      cut = pending_.size();
      break;
    }
    // Where the last whole line (record) of what was read ends.
    const std::size_t lineEnd = limit_.csvRecords ? recordsEnd_ - handedOut_ - 1 : pending_.find_last_of("\r\n");
    // A CR at the end of what was read may be the first half of a CRLF, which one block holds.
    if (lineEnd < pending_.size() && (lineEnd + 1 < pending_.size() || pending_[lineEnd] == '\n')) {
      cut = lineEnd + 1;
      break;
    }
    readMore(kBlock);  // a line longer than a block (up to the limit), or a CR to be followed
  }
  if (cut == 0 || failed()) return false;
  block.assign(pending_, 0, cut);
  pending_.erase(0, cut);
  handedOut_ += cut;
  if (gbk_)
    block = localToUtf8(block);
  else if (!isValidUtf8(block))
    block = mixedToUtf8(block);
  return true;
}

std::size_t TextInput::read(char* to, std::size_t size) {
  if (failed()) return 0;
  if (!pending_.empty()) {
    const std::size_t n = std::min(size, pending_.size());
    std::memcpy(to, pending_.data(), n);
    pending_.erase(0, n);
    handedOut_ += n;
    return n;
  }
  const std::size_t got = readBytes(to, size);
  if (!check(std::string_view(to, got))) return 0;
  handedOut_ += got;
  return got;
}

}  // namespace tessary
