#pragma once
// What became of a run, as data: how it ended, what failed on the way and what was cut short.
// Every front end words it with the page's texts (collect/CollectionJob, coords/CoordinateJob),
// so the window and the command line say the same, and nothing passes for success that was not.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary {

// One entry of a run's log: a request that failed for good, a row the service refused, a city
// line that named no city, a key that left the pool, a keyword whose results a limit cut short,
// or a note on how an input was taken (a city line searched by its name).
struct RunEvent {
  // KeyDay: what one key did on one quota day (requests, places, refusals, whether it ran out).
  enum class Kind { RequestFailed = 0, RowRefused = 1, CitySkipped = 2, KeyDropped = 3, ResultsCut = 4, Note = 5, KeyDay = 6 };
  Kind kind = Kind::RequestFailed;
  std::string city;          // collection: the city line's name
  std::string keyword;       // collection: the keyword ("" for a city lookup)
  int page = 0;              // collection: the page, from 1 (0: the city lookup or none)
  std::size_t firstRow = 0;  // coordinate pages: the rows concerned, from 1 (0: none)
  std::size_t lastRow = 0;
  std::string message;  // the numbered message, the service's words or the limit

  // "上海 / 咖啡 / 第3页：712 ...", "第101-200行：...", or the message alone.
  std::string text() const;
  bool operator==(const RunEvent&) const = default;
};

enum class RunEnd {
  Completed,  // every item of the plan had its turn (some may have failed: see RunOutcome)
  Stopped,    // the user stopped it, or the program closed
  NoKeyLeft,  // the service refused every key
  BrokeOff,   // an error ended it (the disk full, out of memory)
};

struct RunOutcome {
  RunEnd end = RunEnd::Completed;
  std::size_t failed = 0;             // requests (collection) or rows (coordinate pages) without result
  std::size_t retryable = 0;          // of those, what a continued run asks again
  std::size_t malformedReplies = 0;   // of those, replies that could not be read whole (回复格式异常)
  std::size_t skippedCities = 0;      // city lines that named no city of the service
  std::size_t found = 0;              // places the services listed, or rows converted or resolved
  std::size_t cutByPageLimit = 0;     // keywords with more pages than a run asks for
  std::size_t cutByServiceCap = 0;    // keywords with more places than the service hands out
  // 全覆盖 only: the rectangles searched. Those still at the service's cap at the smallest size
  // count in cutByServiceCap.
  std::optional<std::size_t> rectangles;
  // 全覆盖 of cities, where the outline is worth naming (not the service's own, or another was
  // sought): each city and the service whose outline it was covered by.
  std::vector<std::pair<std::string, std::string>> outlines;
  int requests = 0;                   // requests sent in this session of the run, retries included
  std::string reason;                 // NoKeyLeft: the service's words; BrokeOff: the error
  std::vector<std::string> keyTails;  // NoKeyLeft: the last characters of each refused key
  // NoKeyLeft because every key's day is over (not because the keys were refused): when the
  // quotas renew, in seconds after 00:00 China time.
  std::optional<int> quotaResetSeconds;

  // True only when everything succeeded: the page's completion texts.
  bool allGood() const {
    return end == RunEnd::Completed && failed == 0 && skippedCities == 0 && cutByPageLimit == 0 &&
           cutByServiceCap == 0 && found > 0;
  }
  // True when continuing the run would do something: it did not reach its end, or requests or
  // rows failed and can be asked again.
  bool resumable() const { return end != RunEnd::Completed || retryable > 0; }
};

// Status and notice of a run's end, in the page's words.
struct EndingTexts {
  std::string status;  // the status box
  std::string notice;  // the "提示" box; empty: none (a stop the user asked for)
};

// The endings every page words alike, framed as the page frames its status ("----" or
// "-----"): no key left, with `goOn` closing the notice ("可继续采集"), and broken off. Nothing
// for the others.
std::optional<EndingTexts> sharedEnding(const RunOutcome& outcome, const std::string& frame, const std::string& goOn);

// Rows handled out of all rows, and the time left at the pace so far.
struct RunProgress {
  std::size_t done = 0;
  std::size_t total = 0;
  std::optional<double> secondsLeft;  // none until the pace is known
};
// "1234/5000" and, once the pace is known, "，剩余约2分10秒".
std::string progressText(const RunProgress& progress);

}  // namespace tessary
