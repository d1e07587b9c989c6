#include "io/CsvFields.h"

#include <algorithm>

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

std::size_t splitCsvRecord(std::string_view text, std::vector<std::string_view>& fields,
                           std::deque<std::string>& unquoted, std::size_t& lines) {
  // (find_first_of would call memchr for every byte.)
  auto lineEnd = [](char c) { return c == '\n' || c == '\r'; };
  std::size_t end = std::find_if(text.begin(), text.end(), lineEnd) - text.begin();
  lines = 1;
  // Only a line with a quote can open a field that goes on past its end.
  if (text.substr(0, end).find('"') != std::string_view::npos) {
    CsvRecordEnds ends;
    end = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (ends.ends(text[i])) {
        end = i;
        break;
      }
      // "\r\n" is one line end.
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
    }
  }
  splitCsvFields(text.substr(0, end), fields, unquoted);
  if (end == text.size()) return end;
  return text.substr(end).starts_with("\r\n") ? end + 2 : end + 1;
}

}  // namespace tessary
