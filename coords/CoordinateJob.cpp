#include "coords/CoordinateJob.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>

#include "text/TextServices.h"

namespace tessary {

namespace {

bool isDecimal(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  bool digits = false, point = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

// A decimal number's value, whatever the locale.
double number(std::string_view decimal) {
  double value = 0;
  std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  return value;
}

}  // namespace

EndingTexts coordinateEnding(CoordinatePage page, const RunOutcome& outcome) {
  const PageTexts& texts = pageTexts(page);
  if (outcome.end == RunEnd::Stopped) return {texts.stopped, ""};
  if (auto shared = sharedEnding(outcome, "-----", std::string("可继续") + texts.work)) return *shared;
  if (outcome.allGood()) return {texts.completed, texts.completedNotice};
  std::string text = std::string(texts.ended) + "，" + std::to_string(outcome.failed) + "行未成功";
  return {"-----" + text + "-----", text};
}

CoordinateJob CoordinateJob::fromStored(const StoredRow& row) {
  CoordinateJob job;
  job.serial = std::to_string(row.position + 1);
  if (row.fields.size() > 0) job.source = row.fields[0];
  if (row.fields.size() > 1) job.result = row.fields[1];
  if (row.fields.size() > 2) job.state = row.fields[2];
  job.outcome = row.state;
  return job;
}

std::vector<std::string> inputLines(std::string_view text) {
  std::vector<std::string> lines;
  forEachInputLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

bool hasInputLine(std::string_view text) {
  bool found = false;
  forEachInputLine(text, [&](std::string_view) { found = true; });
  return found;
}

std::vector<std::string_view> lineFields(std::string_view line) {
  std::vector<std::string_view> fields;
  line = trimBlanks(line);
  if (line.empty()) return fields;
  constexpr std::string_view wideComma = "\xEF\xBC\x8C";
  const bool separated = line.find_first_of(",\t") != std::string_view::npos || line.find(wideComma) != std::string_view::npos;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size();) {
    std::size_t width = 0;
    if (i == line.size()) {
      width = 1;
    } else if (separated) {
      if (line[i] == ',' || line[i] == '\t') width = 1;
      else if (line.substr(i).starts_with(wideComma)) width = wideComma.size();
    } else if (line[i] == ' ' || line.substr(i).starts_with("\xE3\x80\x80")) {
      // Blanks: a run of them is one separator.
      std::size_t end = i;
      while (end < line.size()) {
        if (line[end] == ' ') ++end;
        else if (line.substr(end).starts_with("\xE3\x80\x80")) end += 3;
        else break;
      }
      width = end - i;
    }
    if (width == 0) {
      ++i;
      continue;
    }
    fields.push_back(trimBlanks(line.substr(start, i - start)));
    i += width;
    start = i;
  }
  return fields;
}

bool RowLines::take(std::string_view line) {
  if (line.starts_with('#')) return false;
  if (!first_) return true;
  first_ = false;
  std::vector<std::string_view> fields = lineFields(line);
  const bool number = (!fields.empty() && isDecimal(fields[0])) || (fields.size() > 1 && isDecimal(fields[1]));
  if (number) return true;
  header_ = std::string(line);
  return false;
}

std::optional<CoordinateColumns> coordinateColumns(std::string_view header) {
  static const std::set<std::string, std::less<>> lngNames = {"经度", "lng", "lon", "long", "longitude", "x"};
  static const std::set<std::string, std::less<>> latNames = {"纬度", "lat", "latitude", "y"};
  std::optional<std::size_t> lng, lat;
  const std::vector<std::string_view> fields = lineFields(header);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string name(fields[i]);
    // "经度(°)", "lng（度）", "x [m]": the unit goes.
    for (std::string_view open : {"(", "\xEF\xBC\x88", "["})
      if (const std::size_t at = name.find(open); at != std::string::npos) name.erase(at);
    name = std::string(trimBlanks(name));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!lng && lngNames.count(name)) lng = i;
    else if (!lat && latNames.count(name)) lat = i;
  }
  if (!lng || !lat) return std::nullopt;
  return CoordinateColumns{*lng, *lat};
}

CoordinateLine readCoordinateLine(std::string_view line, bool latFirst, bool degrees,
                                  std::optional<CoordinateColumns> columns) {
  std::vector<std::string_view> fields = lineFields(line);
  if (columns) {
    // The header's columns, brought into the page's order.
    const std::size_t first = latFirst ? columns->lat : columns->lng, second = latFirst ? columns->lng : columns->lat;
    std::vector<std::string_view> picked;
    if (first < fields.size()) picked.push_back(fields[first]);
    if (second < fields.size()) picked.resize(2), picked[1] = fields[second];
    fields = std::move(picked);
  }
  CoordinateLine read;
  if (fields.empty() || !isDecimal(fields[0])) {
    read.state = kNotANumberState;
  } else if (fields.size() < 2 || fields[1].empty()) {
    read.state = latFirst ? kMissingLongitudeState : kMissingLatitudeState;
  } else if (!isDecimal(fields[1])) {
    read.state = kNotANumberState;
  }
  if (read.state) return read;
  if (degrees) {
    // Only the latitude: a longitude out of range is the service's to refuse, in its words.
    const double lat = number(fields[latFirst ? 0 : 1]);
    const double lng = number(fields[latFirst ? 1 : 0]);
    if (std::fabs(lat) > 90) return {{}, std::fabs(lng) <= 90 ? kSwappedState : kLatitudeRangeState};
  }
  read.coordinate.reserve(fields[0].size() + fields[1].size() + 1);
  read.coordinate.append(fields[0]).append(",").append(fields[1]);
  return read;
}

std::optional<std::string> normalizedCoordinate(std::string_view line) {
  CoordinateLine read = readCoordinateLine(line, true, false);
  if (read.state) return std::nullopt;
  return std::move(read.coordinate);
}

}  // namespace tessary
