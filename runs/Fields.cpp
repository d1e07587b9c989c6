#include "runs/Fields.h"

#include <cstdio>

#include "net/TextServices.h"

namespace tessary {

std::string encodeFields(const std::vector<std::string>& fields) {
  std::string out = "[";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : fields[i]) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
      } else {
        out += c;
      }
    }
    out += '"';
  }
  return out + "]";
}

std::vector<std::string> decodeFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t at = text.find('"');
  while (at != std::string_view::npos) {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) break;
    fields.push_back(decodeEscapes(text.substr(at + 1, end - at - 1)));
    at = text.find('"', end + 1);
  }
  return fields;
}

}  // namespace tessary
