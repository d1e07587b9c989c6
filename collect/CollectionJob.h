#pragma once
// One collection page's run: the list of collected places, kept in the store across runs, and
// the run that asks for every city line, keyword and page through the run engine on a worker
// thread, several pages at once, and adds the places to the list in the order of the walk. The
// run's plan lives in the store beside the list, so a stopped, refused or crashed run goes on
// where it ended. The window and the command line drive the same object; the worker, the stop
// and the store's run record are RunLifecycle's.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/CollectionListener.h"
#include "collect/CoveragePlanner.h"
#include "collect/PlaceRecord.h"
#include "collect/PlaceSearch.h"
#include "runs/RunLifecycle.h"

namespace tessary {

struct CollectOptions {
  Timeouts timeouts;
  // Whatever the replies say, no city and keyword gets more pages than this.
  int maxPages = 100;
  // Requests a second the service allows each key (or the program, where it takes no key);
  // unset: the service's published allowance.
  std::optional<double> rate;
  // The source's keyed API instead of its keyless web search (Baidu, Amap; Tencent has the API only).
  bool api = false;
  // 全覆盖: each city is searched in pieces small enough that no query reaches the service's
  // cap, inside the city's outline; Amap and Baidu through their keyed APIs.
  bool complete = false;
  // With `complete`: this rectangle is covered instead of the cities' outlines; the city lines
  // are not used.
  std::optional<GeoRect> bounds;
  MicroDegrees smallestSide = CoverageLimits{}.smallestSide;
  // The keys' daily quotas: when they renew, and whether the run waits for that once every
  // key's day is over (else it ends and can be continued).
  QuotaSettings quota;
  // Amap and Baidu 全覆盖: the Tencent key text (a pool) whose district search draws the cities'
  // outlines; where it fails, or none is given, the service's own district search draws them.
  std::string outlineKey;
};

// The page's texts.
struct CollectTexts {
  static constexpr const char* running = "----正在采集----";
  static constexpr const char* completed = "----采集完成----";
  static constexpr const char* stopped = "----采集已停止----";
  static constexpr const char* completedNotice = "采集完成！";
  static constexpr const char* alreadyRunning = "正在采集，请先停止拾取";
  static constexpr const char* tooManyToCover = "城市与关键词太多，全覆盖请分批采集";
};
// How a collection run's end is worded: "采集完成！" only when everything succeeded;
// otherwise "----采集结束，3个请求失败，1个城市已跳过----" and the like, naming what failed,
// what was skipped and which limit cut results short. A complete collection says whether it
// covered everything: "----采集完成，已全覆盖（389个矩形，1261次请求）----", and whose outline it
// covered where that is worth saying: "...（1261次请求）（城市轮廓：腾讯地图）----".
EndingTexts collectEnding(const RunOutcome& outcome, int maxPages = 100);
// A complete collection's progress: "全覆盖：已查询85个矩形，已用1220次请求，预计约1500次", or
// "预计至少1500次" while a count at the service's ceiling leaves the estimate a lower bound.
std::string coverageProgressText(const CoverageProgress& progress);

// What a collection run is given, as the store keeps it (the key is never kept).
struct CollectInputs {
  MapSource source = MapSource::Baidu;
  bool api = false;                   // as CollectOptions gives it, where the source has an API
  std::vector<std::string> cities;    // collectLines() of the city box
  std::vector<std::string> keywords;  // collectLines() of the keyword box
  int maxPages = 100;
  // 全覆盖, as CollectOptions gives it.
  bool complete = false;
  std::optional<GeoRect> bounds;
  MicroDegrees smallestSide = CoverageLimits{}.smallestSide;

  std::map<std::string, std::string> toMap() const;
  static std::optional<CollectInputs> fromMap(const std::map<std::string, std::string>& stored);
  bool operator==(const CollectInputs&) const = default;
};

// The input box split into lines: blanks around a line trimmed, blank lines and repeated
// lines dropped, order kept. Takes "\r\n", "\n" and "\r" as line ends.
std::vector<std::string> collectLines(std::string_view text);

// True when a city line lacks the "|" and code that an Amap search needs (lines typed or taken
// from the national city picker): the page then points the user to the Amap city picker.
bool hasLinesWithoutAmapCode(std::string_view cityText);

// stop(), wait(), clear() (a run going on stops first), running(), status() and outcome() are
// RunLifecycle's.
class CollectionJob : public RunLifecycle {
 public:
  // The list's name in the store.
  static constexpr const char* kList = "collect";

  // The list is the store's: rows already there stay, and a run adds to them.
  CollectionJob(CollectionListener& listener, RunStore& store, std::string list = kList);
  ~CollectionJob();  // stops a running run and waits for it

  // The "提示" text when an input the search needs is empty (a keyed search's key too), else an
  // empty text. `api`: the source's keyed API.
  static std::string missingInput(MapSource source, bool api, std::string_view cityText,
                                  std::string_view keywordText, std::string_view key);
  // The text for a keyed API asked without a key, naming where a key is kept.
  static std::string keyMissing(const PlaceSource& source);

  // Checks the inputs; on refusal (an input missing, a run going, or a complete collection
  // larger than one run covers) returns the "提示" text and changes nothing. Otherwise starts a new run that keeps the rows already in the list
  // and continues their numbering; returns an empty text. `key` is the key text of the source's
  // keyed search (several keys make a pool); a keyless web search takes none.
  std::string start(MapSource source, std::string_view cityText, std::string_view keywordText,
                    std::string_view key, CollectOptions options = {});
  // The inputs of the list's last run when it did not reach its end (stopped, no key left,
  // broken off by a crash or an error) or left failed requests behind; nothing otherwise, and
  // nothing while a run is going.
  std::optional<CollectInputs> unfinishedRun() const;
  // True when unfinishedRun() was given these inputs: the window then asks whether to go on.
  bool canContinue(MapSource source, std::string_view cityText, std::string_view keywordText,
                   const CollectOptions& options = {}) const;
  // Continues the unfinished run with its own inputs: no page the list already has is asked
  // again, failed requests are. Returns a "提示" text when there is nothing to continue, a key
  // is missing or a run is going.
  std::string resume(std::string_view key, CollectOptions options = {});

  // The list, read from the store.
  std::vector<PlaceRecord> records() const;
  std::vector<Row> rows() const;

 private:
  // A session of the run: the stored run `continues` going on, or a new one.
  std::string launch(std::int64_t continues, CollectInputs inputs, std::string key, CollectOptions options);
  void work(RunSession& session, const CollectInputs& inputs, const std::string& key, const CollectOptions& options);

  CollectionListener& listener_;
};

}  // namespace tessary
