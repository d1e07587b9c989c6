#pragma once
// Coordinate lists read from text files into a page's input box. The file is UTF-8 (with or
// without a byte-order mark) or else GBK; the caller replaces the box's text with the result.

#include <cstdint>
#include <string>

namespace tessary {

// The largest file an input box takes; larger ones go to the command line, which reads any size.
inline constexpr std::uintmax_t kImportLimitBytes = 200u << 20;

struct ImportResult {
  bool ok = false;
  std::string text;     // UTF-8
  std::string message;  // on failure: the text for a "提示" box; the box keeps its content
};

// A file over kImportLimitBytes is refused before it is read.
ImportResult importCoordinateFile(const std::string& path);

}  // namespace tessary
