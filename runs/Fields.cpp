#include "runs/Fields.h"

#include <cstdio>

#include "text/TextServices.h"

namespace tessary {

std::string encodeFields(const std::vector<std::string>& fields) {
  std::size_t size = 2;
  for (const std::string& field : fields) size += field.size() + 3;
  std::string out;
  out.reserve(size);
  out += '[';
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    out += '"';
    const std::string& field = fields[i];
    // Plain stretches go in whole; only quotes, backslashes and control characters are escaped.
    std::size_t plain = 0;
    for (std::size_t k = 0; k < field.size(); ++k) {
      const char c = field[k];
      if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20) continue;
      out.append(field, plain, k - plain);
      plain = k + 1;
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
        out += escaped;
      }
    }
    out.append(field, plain, field.size() - plain);
    out += '"';
  }
  out += ']';
  return out;
}

std::vector<std::string> decodeFields(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t at = text.find('"');
  while (at != std::string_view::npos) {
    std::size_t end = at + 1;
    bool escaped = false;
    while (end < text.size() && text[end] != '"') {
      escaped = escaped || text[end] == '\\';
      end += text[end] == '\\' ? 2 : 1;
    }
    if (end >= text.size()) break;
    const std::string_view field = text.substr(at + 1, end - at - 1);
    fields.push_back(escaped ? decodeEscapes(field) : std::string(field));
    at = text.find('"', end + 1);
  }
  return fields;
}

}  // namespace tessary
