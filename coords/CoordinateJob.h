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

// State of a line that is not two decimal numbers separated by ",": no request is sent.
inline constexpr const char* kMalformedLineState = "坐标错误";

// The input box split into lines: blanks around a line trimmed, blank lines dropped.
// Takes "\r\n", "\n" and "\r" as line ends.
// (forEachInputLine in text/TextServices walks the same lines without keeping them.)
std::vector<std::string> inputLines(std::string_view text);
// True when the text holds a line that inputLines keeps.
bool hasInputLine(std::string_view text);

// A line of two decimal numbers separated by ",", blanks allowed around the comma.
// Returns the compact "a,b" form sent to the service, or nothing for any other line.
std::optional<std::string> normalizedCoordinate(std::string_view line);

}  // namespace tessary
