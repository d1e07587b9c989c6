#include "text/TextServices.h"

#include <iconv.h>
#include <re2/re2.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace tessary {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at text[pos]; -1 when they are not there.
long hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    int d = hexValue(text[pos + k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Bytes of the well-formed UTF-8 sequence at s[i] (no overlong forms, surrogates or code points
// beyond U+10FFFF); 0 when there is none.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  const std::size_t len = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
  if (!len || i + len > s.size()) return 0;
  const unsigned char c1 = s[i + 1];
  if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
    return 0;
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return len;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input; a byte that cannot be converted is replaced and skipped.
  std::string convert(std::string_view in, std::string_view replacement) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
      char* dst = buf;
      std::size_t dstLeft = sizeof buf;
      std::size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, dst - buf);
      if (r == static_cast<std::size_t>(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a broken or cut-off sequence): mark it and go on.
        out.append(replacement);
        ++src;
        --srcLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buf;
    std::size_t dstLeft = sizeof buf;
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string decodeEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 >= text.size()) {
      out += c;
      continue;
    }
    char e = text[i + 1];
    switch (e) {
      case '"': case '\\': case '/': case '\'': out += e; ++i; continue;
      case 'b': out += '\b'; ++i; continue;
      case 'f': out += '\f'; ++i; continue;
      case 'n': out += '\n'; ++i; continue;
      case 'r': out += '\r'; ++i; continue;
      case 't': out += '\t'; ++i; continue;
      case 'u': break;
      default: out += c; continue;
    }
    long unit = hex4(text, i + 2);
    if (unit < 0) {
      out += c;
      continue;
    }
    i += 5;
    char32_t cp = static_cast<char32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long low = (i + 2 < text.size() && text[i + 1] == '\\' && text[i + 2] == 'u') ? hex4(text, i + 3) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      } else {
        cp = 0xFFFD;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      cp = 0xFFFD;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string localToUtf8(std::string_view local) {
  Iconv cv("UTF-8", "CP936");
  return cv.valid() ? cv.convert(local, "\xEF\xBF\xBD") : std::string(local);
}

std::string utf8ToLocal(std::string_view utf8) {
  Iconv cv("CP936", "UTF-8");
  return cv.valid() ? cv.convert(utf8, "?") : std::string(utf8);
}

bool decodeCharset(std::string_view bytes, const std::string& from, std::string& utf8) {
  Iconv cv("UTF-8", from.c_str());
  if (!cv.valid()) return false;
  utf8 = cv.convert(bytes, "\xEF\xBF\xBD");
  // iconv's own UTF-8 reader passes on sequences beyond U+10FFFF, which no list, workbook or
  // XML file may hold.
  if (!isValidUtf8(utf8)) {
    std::string valid;
    for (std::size_t i = 0; i < utf8.size();) {
      const std::size_t len = utf8SequenceLength(utf8, i);
      if (len)
        valid.append(utf8, i, len);
      else
        valid += "\xEF\xBF\xBD";
      i += len ? len : 1;
    }
    utf8 = std::move(valid);
  }
  return true;
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0, len; i < s.size(); i += len)
    if (!(len = utf8SequenceLength(s, i))) return false;
  return true;
}

std::string textFileToUtf8(std::string bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
  return isValidUtf8(bytes) ? std::move(bytes) : localToUtf8(bytes);
}

std::string pageToUtf8(std::string bytes) {
  static const RE2 charsetPattern = [] {
    RE2::Options o;
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_case_sensitive(false);
    o.set_log_errors(false);
    return RE2("<meta.+?charset=[^\\w]?([-\\w]+)", o);
  }();
  std::string declared;
  if (RE2::PartialMatch(bytes, charsetPattern, &declared)) {
    std::transform(declared.begin(), declared.end(), declared.begin(), [](unsigned char c) { return std::tolower(c); });
    if (declared == "gbk" || declared == "gb2312") return localToUtf8(bytes);
    std::string text;
    if (declared == "utf-8" || declared == "utf8") {
      if (isValidUtf8(bytes)) return bytes;
      decodeCharset(bytes, "UTF-8", text);
      return text;
    }
    if (decodeCharset(bytes, declared, text)) return text;
  }
  // No (known) declaration: the services' JSON replies are UTF-8; older pages are GBK.
  return isValidUtf8(bytes) ? bytes : localToUtf8(bytes);
}

std::string urlEncode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
  }
  return out;
}

std::string timeStamp() {
  // time() counts from the Unix epoch in UTC whatever the machine's time zone.
  return std::to_string(static_cast<long long>(std::time(nullptr)));
}

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view ideographic = "\xE3\x80\x80";
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n'; };
  for (std::size_t before = std::string_view::npos; before != text.size();) {
    before = text.size();
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    if (text.starts_with(ideographic)) text.remove_prefix(ideographic.size());
    if (text.ends_with(ideographic)) text.remove_suffix(ideographic.size());
  }
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && equalsIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

void forEachInputLine(std::string_view text, const std::function<void(std::string_view)>& take) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimBlanks(text.substr(start, end - start));
    if (!line.empty()) take(line);
    if (end == text.size()) break;
    start = end + 1;
  }
}

std::string systemErrorText(int error) {
  static const struct {
    int error;
    const char* text;
  } kTexts[] = {
      {ENOENT, "文件或文件夹不存在"},
      {EACCES, "没有访问权限"},
      {EPERM, "没有操作权限"},
      {EROFS, "磁盘是只读的"},
      {ENOSPC, "磁盘空间不足"},
#ifdef EDQUOT
      {EDQUOT, "超出了磁盘配额"},
#endif
      {EFBIG, "文件超过了大小上限"},
      {EISDIR, "这是一个文件夹，不是文件"},
      {ENOTDIR, "路径中有一项不是文件夹"},
      {EEXIST, "文件已存在"},
      {ENOTEMPTY, "文件夹不是空的"},
      {EBUSY, "文件正被其他程序使用"},
      {ETXTBSY, "文件正被其他程序使用"},
      {EMFILE, "打开的文件太多"},
      {ENFILE, "打开的文件太多"},
      {ENAMETOOLONG, "文件名太长"},
      {EIO, "读写磁盘出错"},
      {ENOMEM, "内存不足"},
      {EXDEV, "不能跨磁盘移动文件"},
      {ENODEV, "设备不存在"},
      {ENXIO, "设备不存在"},
      {EINVAL, "参数无效"},
      {EINTR, "操作被中断"},
  };
  for (const auto& known : kTexts)
    if (known.error == error) return known.text;
  return std::strerror(error);
}

std::string systemErrorText(const std::error_code& error) {
  // A platform's own code (Windows) maps to the portable one where there is one.
  const std::error_condition portable = error.default_error_condition();
  if (portable.category() == std::generic_category()) return systemErrorText(portable.value());
  return error.message();
}

}  // namespace tessary
