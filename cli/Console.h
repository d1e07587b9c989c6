#pragma once
// What the command line says on standard error: whole lines (messages, notices, failures) and,
// on a terminal, one progress line kept up to date below them. Texts that come from a service
// or a file may hold control characters: they are shown escaped, so that no reply can move the
// cursor, change colours or retitle the terminal.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace tessary::cli {

// The text with control characters (C0, DEL, C1) and bytes that are no UTF-8 written as
// "\x1B"-style escapes; with `keepLines`, line feeds and tabs stay as they are.
std::string terminalSafe(std::string_view text, bool keepLines = false);

class Console {
 public:
  Console();
  // A line of its own; the progress line, if any, is drawn again below it.
  void line(std::string_view text);
  // Replaces the progress line (a terminal only), at most ten times a second unless `now`.
  void progress(std::string_view text, bool now = false);
  // Removes the progress line.
  void clearProgress();

 private:
  void draw();

  const bool terminal_;
  std::mutex mutex_;
  std::string progress_;
  std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace tessary::cli
