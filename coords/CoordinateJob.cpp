#include "coords/CoordinateJob.h"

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

std::optional<std::string> normalizedCoordinate(std::string_view line) {
  line = trimBlanks(line);
  auto comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view first = trimBlanks(line.substr(0, comma));
  std::string_view second = trimBlanks(line.substr(comma + 1));
  if (!isDecimal(first) || !isDecimal(second)) return std::nullopt;
  std::string out;
  out.reserve(first.size() + second.size() + 1);
  out.append(first).append(",").append(second);
  return out;
}

}  // namespace tessary
