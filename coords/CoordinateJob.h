#pragma once
// One input line of a conversion or reverse-geocoding run and its outcome, and how a run's end
// and its input lines read on the coordinate pages.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coords/CoordinatePages.h"
#include "runs/RunListener.h"
#include "runs/RunStore.h"

namespace tessary {

struct CoordinateJob {
  std::string serial;  // "编号"
  std::string source;  // the input line
  std::string result;  // converted coordinate or address
  std::string state;   // waiting text, then the outcome
  // Not shown: Waiting, Done (converted or resolved), Refused (the service said no, or the line
  // is no coordinate) or Failed (the request failed; a continued run asks it again).
  ItemState outcome = ItemState::Waiting;

  bool succeeded() const { return outcome == ItemState::Done; }
  Row cells() const { return {serial, source, result, state}; }
  // Every field but the serial number, as the store keeps them.
  std::vector<std::string> fields() const { return {source, result, state}; }
  static CoordinateJob fromStored(const StoredRow& row);
};

// How a run's end is worded on the page: the completion texts only when every row succeeded;
// otherwise "-----转换结束，3行未成功-----" and the like.
EndingTexts coordinateEnding(CoordinatePage page, const RunOutcome& outcome);

// Why an input line is no coordinate; no request is sent for it. "坐标错误" stays for what
// the service refuses.
inline constexpr const char* kMalformedLineState = "坐标错误";
inline constexpr const char* kNotANumberState = "不是数字";
inline constexpr const char* kMissingLatitudeState = "缺少纬度";
inline constexpr const char* kMissingLongitudeState = "缺少经度";
inline constexpr const char* kLatitudeRangeState = "纬度超出范围";
inline constexpr const char* kSwappedState = "纬度与经度可能填反了";

// The input box split into lines: blanks around a line trimmed, blank lines dropped.
// Takes "\r\n", "\n" and "\r" as line ends.
// (forEachInputLine in text/TextServices walks the same lines without keeping them.)
std::vector<std::string> inputLines(std::string_view text);
// True when the text holds a line that inputLines keeps.
bool hasInputLine(std::string_view text);

// The columns of an input line, as pasted from a spreadsheet or written in a CSV file: a tab,
// "," or "，" separates them (blanks around them trimmed); a line with none of these is
// separated by blanks.
std::vector<std::string_view> lineFields(std::string_view line);

// Sorts a run's input lines as they come: a line starting with "#" is a comment, and the first
// other line is a header when neither of its first two columns is a number. Neither becomes a
// row of the list.
class RowLines {
 public:
  // True when the line is a row of the list.
  bool take(std::string_view line);
  // The header line; empty when the input has none.
  const std::string& header() const { return header_; }

 private:
  bool first_ = true;
  std::string header_;
};

// The columns a header names for the coordinates, as pasted from a spreadsheet ("名称\t经度\t纬度"):
// 经度, lng, lon, long, longitude or x, and 纬度, lat, latitude or y, in any letter case, a unit
// in brackets after them or not. Nothing unless it names both.
struct CoordinateColumns {
  std::size_t lng = 0, lat = 0;
};
std::optional<CoordinateColumns> coordinateColumns(std::string_view header);

// An input line read as a coordinate: its first two columns, in the page's order, or the
// columns its header names.
struct CoordinateLine {
  std::string coordinate;  // the compact "a,b" form sent to the service (page order); empty when none
  const char* state = nullptr;  // why the line is no coordinate
};
// latFirst: the columns are latitude, longitude (else longitude, latitude). degrees: they are
// degrees and the latitude's range is checked (not where the source counts in metres).
CoordinateLine readCoordinateLine(std::string_view line, bool latFirst, bool degrees,
                                  std::optional<CoordinateColumns> columns = std::nullopt);

// The compact "a,b" form of a line's first two columns when both are decimal numbers.
std::optional<std::string> normalizedCoordinate(std::string_view line);

}  // namespace tessary
