#pragma once
// The coordinate pages and the systems their input lines may be in, one record each: what a
// page is called, which service serves it and with which key, the sources it offers (their
// codes, command-line names, radio buttons and published formulas), how its coordinates read
// and its fixed texts. The runs, the window and the command line all read these tables; a new
// source is one entry in its page's list (and its radio button in the window).

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "geo/CellCoordinates.h"

namespace tessary {

class CoordinateService;

enum class CoordinatePage {
  TencentConversion,  // "腾讯坐标转换"
  BaiduConversion,    // "百度坐标转换"
  ReverseGeocoding,   // "坐标地址解析"
};

// A system a page's input lines may be in.
struct CoordinateSource {
  int code;            // what the service is sent for it (Tencent's "type", Baidu's "from")
  const char* name;    // its name after --from on the command line
  const char* button;  // the window's radio button that chooses it
  // The system its published formula converts from (offline conversion, the map); nothing
  // where none is published.
  std::optional<CoordSystem> system;
  // Its coordinates count metres, not degrees: no latitude or longitude range applies.
  bool metres = false;
};

struct PageTexts {
  std::array<const char*, 4> columns;
  const char* running;    // status box while a run works
  const char* completed;  // status box when every row was handled
  const char* stopped;    // status box after a stop
  const char* waiting;    // state of a row not handled yet
  const char* completedNotice;
  const char* missingInput;      // the "提示" text when the coordinates (or the key) are missing
  const char* succeededState;    // state of a row the service converted or resolved
  const char* ended;             // "转换结束": begins the status of a run that left rows without result
  const char* alreadyRunning;    // the "提示" text when the start button is pressed during a run
  const char* list;              // the list's name in the store
  const char* work;              // what the messages call the page's run: "转换", "解析"
  const char* missingKey;        // the "提示" text when the key is missing
  const char* continueQuestion;  // asked at start when the last run is unfinished and had these inputs
};

struct CoordinatePageRecord {
  CoordinatePage page;
  const char* name;  // convert --to NAME on the command line; nullptr: the page has a command of its own
  const CoordinateService& (*service)();
  bool baiduKey;  // runs with the Baidu key; else with the Tencent key
  const char* quota;  // the daily quota its requests count against (runs/Quota.h)
  long perDay;        // the service's published allowance of a personal key a day
  // The sources it offers; a page without a choice has one, code 0, with neither name nor button.
  std::span<const CoordinateSource> sources;
  int defaultSource;  // the code a run takes when none is given
  bool latFirst;      // input lines are "lat,lng" (the Tencent services' order), else "lng,lat"
  // The converted coordinates (in the input's order); nothing where the result is an address.
  std::optional<CellCoordinates> result;
  PageTexts texts;

  // The source of that code (0: the default); nullptr when the page has none of that code.
  constexpr const CoordinateSource* source(int code) const {
    if (code == 0) code = defaultSource;
    for (const CoordinateSource& s : sources)
      if (s.code == code) return &s;
    return nullptr;
  }
};

const CoordinatePageRecord& coordinatePageRecord(CoordinatePage page);
// Every coordinate page, in the order of the enumeration.
std::span<const CoordinatePageRecord> coordinatePages();
const PageTexts& pageTexts(CoordinatePage page);

}  // namespace tessary
