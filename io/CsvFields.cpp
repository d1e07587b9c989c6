#include "io/CsvFields.h"

namespace tessary {

void splitCsvFields(std::string_view line, std::vector<std::string_view>& fields, std::deque<std::string>& unquoted) {
  constexpr auto npos = std::string_view::npos;
  fields.clear();
  // Most lines hold no quote: their fields need no look for one.
  const bool quotes = line.find('"') != npos;
  for (std::size_t start = 0;;) {
    const std::size_t lead = quotes ? line.find_first_not_of(" \t", start) : npos;
    std::size_t comma;
    if (lead != npos && line[lead] == '"') {
      std::string& text = unquoted.emplace_back();
      std::size_t i = lead + 1;
      for (; i < line.size(); ++i) {
        if (line[i] != '"')
          text += line[i];
        else if (i + 1 < line.size() && line[i + 1] == '"')
          text += line[++i];
        else
          break;
      }
      fields.push_back(text);
      comma = line.find(',', i);  // what stands between the closing quote and the comma is dropped
    } else {
      comma = line.find(',', start);
      fields.push_back(line.substr(start, comma - start));
    }
    if (comma == npos) return;
    start = comma + 1;
  }
}

}  // namespace tessary
