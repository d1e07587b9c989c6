#include "cli/Console.h"

#include <unistd.h>

#include <cstdio>

#include "text/TextServices.h"

namespace tessary::cli {

std::string terminalSafe(std::string_view text, bool keepLines) {
  auto control = [keepLines](unsigned char c) {
    return (c < 0x20 && !(keepLines && (c == '\n' || c == '\t'))) || c == 0x7F;
  };
  bool clean = isValidUtf8(text);
  for (std::size_t i = 0; clean && i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080 to U+009F: 0xC2 0x80 to 0xC2 0x9F.
    clean = !control(c) && !(c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0);
  }
  if (clean) return std::string(text);
  std::string out;
  char escape[8];
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length > 1 && (i + length > text.size() || !isValidUtf8(text.substr(i, length)))) length = 0;
    if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      out += escape;
      i += 2;
    } else if (length == 0 || (length == 1 && control(c))) {
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

Console::Console() : terminal_(isatty(STDERR_FILENO) == 1) {}

void Console::line(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (terminal_ && !progress_.empty()) std::fputs("\r\033[K", stderr);
  std::fprintf(stderr, "%s\n", terminalSafe(text).c_str());
  if (terminal_ && !progress_.empty()) draw();
  std::fflush(stderr);
}

void Console::progress(std::string_view text, bool now) {
  if (!terminal_) return;
  std::lock_guard lock(mutex_);
  progress_ = terminalSafe(text);
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - drawn_ < std::chrono::milliseconds(100)) return;
  drawn_ = time;
  draw();
  std::fflush(stderr);
}

void Console::clearProgress() {
  std::lock_guard lock(mutex_);
  if (!terminal_ || progress_.empty()) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_.clear();
}

void Console::draw() {
  std::fprintf(stderr, "\r%s\033[K", progress_.c_str());
}

}  // namespace tessary::cli
