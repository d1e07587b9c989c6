#include "collect/CollectionJob.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "collect/CollectionWalk.h"
#include "collect/CoverageRun.h"
#include "net/KeyPool.h"
#include "text/TextServices.h"

namespace tessary {

using collect_detail::storedPlace;

namespace {

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

// What the store keeps of an answered page so that a continued run plans on without asking
// it again: what the reply said about further pages, and how many places it listed.
std::vector<std::string> pageResult(const SearchResult& result, bool last) {
  std::string next = result.totalCount ? std::to_string(*result.totalCount) : (last ? "last" : "more");
  return {next, std::to_string(result.places.size())};
}

// What a run is given from the page's boxes and options. A rectangle of the user's choosing
// stands in for the city lines.
CollectInputs inputsFor(MapSource source, std::string_view cityText, std::string_view keywordText,
                        const CollectOptions& options) {
  const std::string cities = options.bounds ? boundsText(*options.bounds) : std::string(cityText);
  CollectInputs inputs;
  inputs.source = source;
  inputs.cities = collectLines(cities);
  inputs.keywords = collectLines(keywordText);
  inputs.maxPages = std::max(1, options.maxPages);
  if (options.complete || options.bounds) {
    inputs.complete = true;
    inputs.bounds = options.bounds;
    inputs.smallestSide = std::max<MicroDegrees>(1, options.smallestSide);
  }
  // Complete collections go through the keyed API of every source; the others where asked for.
  const PlaceSource& record = placeSource(source);
  inputs.api = (options.api || inputs.complete) && record.api && record.web;
  return inputs;
}

// "（城市轮廓：腾讯地图）" where every city's outline came from one service, else each city's:
// "（城市轮廓：上海 腾讯地图，杭州 高德地图）".
std::string outlinesText(const std::vector<std::pair<std::string, std::string>>& outlines) {
  if (outlines.empty()) return "";
  const bool oneService = std::all_of(outlines.begin(), outlines.end(),
                                      [&](const auto& city) { return city.second == outlines.front().second; });
  if (oneService) return "（城市轮廓：" + outlines.front().second + "）";
  std::string text;
  for (const auto& [city, service] : outlines) text += (text.empty() ? "" : "，") + city + " " + service;
  return "（城市轮廓：" + text + "）";
}

}  // namespace

EndingTexts collectEnding(const RunOutcome& outcome, int maxPages) {
  if (outcome.end == RunEnd::Stopped) return {CollectTexts::stopped, ""};
  if (auto shared = sharedEnding(outcome, "----", "可继续采集")) return *shared;
  const bool covered = outcome.rectangles.has_value();
  if (outcome.allGood() && !covered) return {CollectTexts::completed, CollectTexts::completedNotice};
  std::vector<std::string> parts;
  if (outcome.found == 0) parts.push_back("未找到任何地点");
  if (outcome.failed > outcome.malformedReplies)
    parts.push_back(std::to_string(outcome.failed - outcome.malformedReplies) + "个请求失败");
  if (outcome.malformedReplies > 0) parts.push_back(std::to_string(outcome.malformedReplies) + "个页面回复格式异常");
  if (outcome.skippedCities > 0) parts.push_back(std::to_string(outcome.skippedCities) + "个城市已跳过");
  if (covered) {
    // A failed request or a skipped city leaves part of the area unsearched as surely as the cap.
    std::string coverage = outcome.failed == 0 && outcome.skippedCities == 0 && outcome.cutByServiceCap == 0
                               ? "已全覆盖"
                               : "未能全覆盖";
    if (outcome.cutByServiceCap > 0) coverage += "：" + std::to_string(outcome.cutByServiceCap) + "个最小矩形仍达上限";
    parts.push_back(coverage + "（" + std::to_string(*outcome.rectangles) + "个矩形，" +
                    std::to_string(outcome.requests) + "次请求）" + outlinesText(outcome.outlines));
  } else if (outcome.cutByServiceCap > 0) {
    parts.push_back(std::to_string(outcome.cutByServiceCap) + "个关键词结果达到上限，可开启全覆盖");
  }
  if (outcome.cutByPageLimit > 0)
    parts.push_back(std::to_string(outcome.cutByPageLimit) + "个关键词结果超过" + std::to_string(maxPages) + "页");
  const bool done = outcome.allGood();
  std::string text = done ? "采集完成" : "采集结束";
  for (const auto& part : parts) text += "，" + part;
  return {"----" + text + "----", done ? CollectTexts::completedNotice : text};
}

std::string coverageProgressText(const CoverageProgress& progress) {
  std::string text = "全覆盖：已查询" + std::to_string(progress.searched) + "个矩形，已用" +
                     std::to_string(progress.requests) + "次请求";
  if (progress.estimatedRequests > 0)
    text += (progress.estimateAtLeast ? "，预计至少" : "，预计约") + std::to_string(progress.estimatedRequests) + "次";
  return text;
}

std::map<std::string, std::string> CollectInputs::toMap() const {
  return {{"service", std::string(sourceName(source))},
          {"api", api ? "1" : ""},
          {"cities", joinLines(cities)},
          {"keywords", joinLines(keywords)},
          {"max-pages", std::to_string(maxPages)},
          {"complete", complete ? "1" : ""},
          {"bounds", bounds ? boundsText(*bounds) : ""},
          {"smallest-side", complete ? std::to_string(smallestSide) : ""}};
}

std::optional<CollectInputs> CollectInputs::fromMap(const std::map<std::string, std::string>& stored) {
  auto value = [&](const char* name) -> std::string {
    auto it = stored.find(name);
    return it == stored.end() ? std::string() : it->second;
  };
  auto source = sourceFromName(value("service"));
  if (!source) return std::nullopt;
  CollectInputs inputs;
  inputs.source = *source;
  inputs.api = value("api") == "1";
  inputs.cities = collectLines(value("cities"));
  inputs.keywords = collectLines(value("keywords"));
  inputs.maxPages = std::atoi(value("max-pages").c_str());
  inputs.complete = value("complete") == "1";
  inputs.bounds = parseBounds(value("bounds"));
  if (inputs.complete) inputs.smallestSide = std::atoll(value("smallest-side").c_str());
  if (inputs.cities.empty() || inputs.keywords.empty() || inputs.maxPages <= 0 || inputs.smallestSide <= 0)
    return std::nullopt;
  return inputs;
}

std::vector<std::string> collectLines(std::string_view text) {
  std::vector<std::string> lines;
  std::set<std::string, std::less<>> had;
  forEachInputLine(text, [&](std::string_view line) {
    if (had.emplace(line).second) lines.emplace_back(line);
  });
  return lines;
}

bool hasLinesWithoutAmapCode(std::string_view cityText) {
  for (const auto& line : collectLines(cityText)) {
    auto bar = line.find('|');
    if (bar == std::string::npos || trimBlanks(std::string_view(line).substr(bar + 1)).empty()) return true;
  }
  return false;
}

CollectionJob::CollectionJob(CollectionListener& listener, RunStore& store, std::string list)
    : RunLifecycle(listener, store, std::move(list)), listener_(listener) {}

CollectionJob::~CollectionJob() {
  stop();
  wait();
}

std::string CollectionJob::keyMissing(const PlaceSource& source) {
  return std::string(source.caption) + "API需要密钥：请在窗口下方的密钥栏填写，或用--key、环境变量" +
         source.keyVariable + "、keys.ini的[" + source.keySection + "]段给出";
}

std::string CollectionJob::missingInput(MapSource source, bool api, std::string_view cityText,
                                        std::string_view keywordText, std::string_view key) {
  const PlaceSource& record = placeSource(source);
  if (collectLines(cityText).empty() || collectLines(keywordText).empty()) return record.missingInput;
  if (!record.search(api).keyed || !splitKeys(key).empty()) return "";
  // A source whose only search is keyed names the key among its inputs already.
  return record.web ? keyMissing(record) : record.missingInput;
}

std::string CollectionJob::start(MapSource source, std::string_view cityText,
                                 std::string_view keywordText, std::string_view key,
                                 CollectOptions options) {
  if (running()) return CollectTexts::alreadyRunning;
  CollectInputs inputs = inputsFor(source, cityText, keywordText, options);
  std::string refusal = missingInput(source, inputs.api, joinLines(inputs.cities), keywordText, key);
  if (!refusal.empty()) return refusal;
  if (inputs.complete && !CoverageRun::fits(inputs)) return CollectTexts::tooManyToCover;
  return launch(0, std::move(inputs), std::string(key), options);
}

std::optional<CollectInputs> CollectionJob::unfinishedRun() const {
  auto run = unfinishedRecord();
  if (!run) return std::nullopt;
  return CollectInputs::fromMap(run->inputs);
}

bool CollectionJob::canContinue(MapSource source, std::string_view cityText, std::string_view keywordText,
                                const CollectOptions& options) const {
  auto stored = unfinishedRun();
  const CollectInputs given = inputsFor(source, cityText, keywordText, options);
  return stored && stored->source == given.source && stored->api == given.api && stored->cities == given.cities &&
         stored->keywords == given.keywords && stored->complete == given.complete && stored->bounds == given.bounds;
}

std::string CollectionJob::resume(std::string_view key, CollectOptions options) {
  if (running()) return CollectTexts::alreadyRunning;
  auto run = unfinishedRecord();
  std::optional<CollectInputs> inputs;
  if (run) inputs = CollectInputs::fromMap(run->inputs);
  if (!inputs) return "没有可继续的采集";
  std::string refusal =
      missingInput(inputs->source, inputs->api, joinLines(inputs->cities), joinLines(inputs->keywords), key);
  if (!refusal.empty()) return refusal;
  return launch(run->id, std::move(*inputs), std::string(key), options);
}

std::string CollectionJob::launch(std::int64_t continues, CollectInputs inputs, std::string key,
                                  CollectOptions options) {
  const int maxPages = inputs.maxPages;
  startWorker(
      continues, CollectTexts::running,
      [this, inputs = std::move(inputs), key = std::move(key), options](RunSession& session) {
        work(session, inputs, key, options);
      },
      [maxPages](const RunOutcome& outcome) { return collectEnding(outcome, maxPages); });
  return {};
}

std::vector<PlaceRecord> CollectionJob::records() const {
  std::vector<PlaceRecord> records;
  for (auto& row : store().rows(list(), 0, static_cast<std::size_t>(-1)))
    records.push_back(storedPlace(std::to_string(row.position + 1), std::move(row.fields)));
  return records;
}

std::vector<Row> CollectionJob::rows() const {
  std::vector<Row> rows;
  for (const auto& record : records()) rows.push_back(record.cells());
  return rows;
}

namespace {

// The page walk: city, then its lookup (Baidu) before its keywords, then page. What follows an
// answered page is decided from what it said of further pages; the walk and the store are
// CollectionWalk's.
class PageWalk : public CollectionWalk {
 public:
  PageWalk(RunSession& session, CollectionListener& listener, const CollectInputs& inputs,
           const CollectOptions& options)
      : CollectionWalk(session, listener, inputs),
        maxPages_(std::max(1, inputs.maxPages)),
        cityParameter_(cities_.size()),
        skipped_(cities_.size(), false),
        chains_(cities_.size() * keywords_.size(), Chain{0, maxPages_, false, 0, false}),
        stride_(strideFor(*search_, options)) {}

  // Plans what is known at the start: each city's lookup or each keyword's first page. `stored`
  // is what an earlier session of this run left in the store.
  void begin(Exchange& exchange, std::vector<StoredItem> stored, bool resuming) {
    open(exchange, std::move(stored));
    bool noted = false;
    for (std::size_t c = 0; c < cities_.size(); ++c) {
      std::optional<std::string> city = search_->city(cities_[c]);
      if (const char* note = search_->cityByNameNote(cities_[c]); note && city && !noted) {
        noted = true;  // once a run: every such line is taken the same way
        RunEvent event;
        event.kind = RunEvent::Kind::Note;
        event.city = cities_[c];
        event.message = note;
        log(event, !resuming, "");
      }
      if (!city) {
        skip(c, !resuming);
      } else if (search_->lookupEndpoint()) {
        plan({c, 0, 0});
      } else {
        cityParameter_[c] = *city;
        for (std::size_t k = 0; k < keywords_.size(); ++k) plan({c, k, 1});
      }
    }
    opened();
    // Until the first pages have counted their places, a keyword needs at least one request.
    estimated_ = settledCounts();
    session_.estimate(requestsLeft(), !estimated_);
  }

  WebRequest request(std::uint64_t id, const std::string& key) override {
    const PlanItem& item = asked(id);
    if (item.page == 0) return search_->lookupRequest(*search_->city(cities_[item.city]));
    return search_->pageRequest(cityParameter_[item.city], keywords_[item.keyword], item.page, key);
  }

  void outcome(std::uint64_t id, const ItemOutcome& outcome) override {
    const PlanItem item = asked(id);
    using Kind = ItemOutcome::Kind;
    if (outcome.kind == Kind::Failed) {
      failed(item, outcome.message);
      settle(item);
    } else if (item.page == 0) {
      if (outcome.kind == Kind::Answered) {
        const CityLookup lookup = search_->readLookup(outcome.body);
        if (!lookup.refusal.empty()) {
          failed(item, lookup.refusal);
        } else {
          lookedUp(item, lookup.code, true);
          write(item, ItemState::Done, lookup.code ? std::vector<std::string>{*lookup.code} : std::vector<std::string>{});
        }
      }
      settle(item);
    } else if (outcome.kind == Kind::Answered) {
      SearchResult result = search_->readPage(outcome.body, cityName(cities_[item.city]), keywords_[item.keyword]);
      if (!result.ok()) {
        failed(item, result.refusal);
        settle(item);
      } else if (!result.malformed.empty() && result.entries == 0) {
        failedReading(item, result);  // no list to read: as if the request had failed
        settle(item);
      } else {
        // Entries whose position cannot be read fail the page; the places read are kept.
        const std::string failure = result.malformed.empty() ? "" : failedReading(item, result);
        const bool last = search_->lastPage(result, item.page);
        outcome_.found += result.places.size();
        planAfter(item, result.totalCount, last, true);
        if (!estimated_ && settledCounts()) {
          estimated_ = true;
          session_.estimate(requestsLeft(), false);
        }
        settleAnswered(item, pageResult(result, last), std::move(result.places), failure);
      }
    } else {
      // Set aside: asked again at the end. The page before was full, so more may follow.
      if (item.page > 1) planThrough(item, item.page + 1);
      settle(item);
    }
    stepDone();
  }

 private:
  struct Chain {
    int plannedThrough;  // pages planned so far
    int limit;           // pages the count allows, within the run's page limit
    bool cut;            // a limit cut its results short
    int answered;        // pages answered, in this session or an earlier one
    bool known;          // its pages are known: counted, or its last page came
  };

  // Every keyword of every city knows its pages (a city the service does not know has none).
  bool skipped(std::size_t city) const { return skipped_[city]; }
  bool settledCounts() const {
    for (std::size_t c = 0; c < cities_.size(); ++c)
      for (std::size_t k = 0; k < keywords_.size(); ++k)
        if (!chains_[c * keywords_.size() + k].known && !skipped(c)) return false;
    return true;
  }
  // The requests still to make: the pages counted and not yet answered, one for each keyword
  // not counted yet, and the city lookups still to come.
  long requestsLeft() const {
    long left = 0;
    for (std::size_t c = 0; c < cities_.size(); ++c)
      for (std::size_t k = 0; k < keywords_.size(); ++k) {
        const Chain& chain = chains_[c * keywords_.size() + k];
        if (!skipped(c)) left += chain.known ? std::max(0, chain.limit - chain.answered) : 1;
      }
    return left;
  }

  // Pages of one keyword go one after another, each once the one before it said more follow.
  // Were the walk's order also the order of sending, the last keywords would wait until the
  // first ones are through and then page along alone, one reply at a time. So page p of a
  // keyword is sent beside page 1 of the keyword `stride` places further on: enough keywords
  // keep the pace, and the list still fills from the top.
  static std::uint64_t strideFor(const PlaceSearch& search, const CollectOptions& options) {
    double perSecond = options.rate.value_or(search.pageEndpoint().allowance);
    return static_cast<std::uint64_t>(std::clamp(std::ceil(perSecond), 2.0, 64.0));
  }
  std::uint64_t priority(const PlanItem& item) const override {
    if (item.page == 0) return item.city;  // lookups open the way for their keywords
    const std::uint64_t chains = chains_.size() + 1;
    const std::uint64_t chain = item.city * keywords_.size() + item.keyword;
    return cities_.size() + (chain + stride_ * static_cast<std::uint64_t>(item.page - 1)) * chains + chain;
  }

  std::uint64_t order(const PlanItem& item) const override {
    std::uint64_t group = item.city * (keywords_.size() + 1) + (item.page == 0 ? 0 : item.keyword + 1);
    return group * (static_cast<std::uint64_t>(maxPages_) + 1) + static_cast<std::uint64_t>(item.page);
  }
  Chain& chain(const PlanItem& item) { return chains_[item.city * keywords_.size() + item.keyword]; }

  void describe(const PlanItem& item, StoredItem& stored) const override {
    stored.kind = item.page == 0 ? "lookup" : "page";
    stored.inputs = {cities_[item.city], item.page == 0 ? "" : keywords_[item.keyword], std::to_string(item.page)};
  }

  void plan(const PlanItem& item) {
    if (item.page > maxPages_) return;
    if (item.page > 0) chain(item).plannedThrough = std::max(chain(item).plannedThrough, item.page);
    schedule(item, item.page == 0 ? *search_->lookupEndpoint() : search_->pageEndpoint());
  }

  void replay(const PlanItem& item, const StoredItem& stored) override {
    if (item.page == 0) {
      lookedUp(item, stored.result.empty() ? std::nullopt : std::optional<std::string>(stored.result[0]), false);
      return;
    }
    const std::string next = stored.result.empty() ? "last" : stored.result[0];
    std::optional<long> count;
    if (next != "last" && next != "more") count = std::atol(next.c_str());
    outcome_.found += stored.result.size() > 1 ? std::strtoul(stored.result[1].c_str(), nullptr, 10) : 0;
    restore(item, stored);
    planAfter(item, count, next == "last", false);
  }

  void lookedUp(const PlanItem& item, const std::optional<std::string>& code, bool live) {
    if (!code) {
      skip(item.city, live);
      return;
    }
    cityParameter_[item.city] = *code;
    for (std::size_t k = 0; k < keywords_.size(); ++k) plan({item.city, k, 1});
  }

  void skip(std::size_t city, bool live) {
    skipped_[city] = true;
    CollectionWalk::skip(city, live, placeSource(search_->source()).citySkipped);
  }

  // Planning a page the store has replays it at once, and the replay plans the pages after it:
  // the loop goes on from what is planned by then, so that no page is planned twice.
  void planThrough(const PlanItem& item, int lastPage) {
    Chain& c = chain(item);
    while (c.plannedThrough < std::min(lastPage, c.limit)) plan({item.city, item.keyword, c.plannedThrough + 1});
  }

  // What follows an answered page: with a total count every page it promises at once, else the
  // next page while pages come back full. Where a limit stops the paging short, the keyword's
  // results are cut, and the log says by which limit.
  void planAfter(const PlanItem& item, std::optional<long> totalCount, bool last, bool live) {
    Chain& c = chain(item);
    ++c.answered;
    if (last) c.limit = std::min(c.limit, item.page);
    c.known = c.known || totalCount || last;
    if (totalCount) {
      const long cap = search_->resultCap();
      const long reachable = cap > 0 ? std::min(*totalCount, cap) : *totalCount;
      c.limit = static_cast<int>(std::min<long>(c.limit, pagesFor(reachable, search_->pageSize())));
      // A count at the service's ceiling may stand for more than it says.
      const long ceiling = search_->facts().countCeiling;
      if (cap > 0 && (*totalCount > cap || (ceiling > 0 && *totalCount >= ceiling)))
        cut(item, true, live);
      else if (pagesFor(*totalCount, search_->pageSize()) > maxPages_)
        cut(item, false, live);
      planThrough(item, c.limit);
    } else if (!last) {
      if (item.page >= maxPages_) cut(item, false, live);
      planThrough(item, item.page + 1);
    }
  }

  void cut(const PlanItem& item, bool serviceCap, bool live) {
    Chain& c = chain(item);
    if (c.cut) return;
    c.cut = true;
    ++(serviceCap ? outcome_.cutByServiceCap : outcome_.cutByPageLimit);
    RunEvent event;
    event.kind = RunEvent::Kind::ResultsCut;
    event.city = cityName(cities_[item.city]);
    event.keyword = keywords_[item.keyword];
    event.message = serviceCap ? "结果达到上限(每次查询最多" + std::to_string(search_->resultCap()) + "条)，可开启全覆盖"
                               : "结果超过" + std::to_string(maxPages_) + "页，只采集了前" + std::to_string(maxPages_) + "页";
    log(event, live, "");
  }

  const int maxPages_;
  std::vector<std::string> cityParameter_;  // what the page requests name each city by
  std::vector<bool> skipped_;               // per city: the service knows no such city
  bool estimated_ = false;                  // the estimate from every keyword's count was given
  std::vector<Chain> chains_;               // per city and keyword
  const std::uint64_t stride_;
};

}  // namespace

void CollectionJob::work(RunSession& session, const CollectInputs& inputs, const std::string& key,
                         const CollectOptions& options) {
  listener_.progress("0", "0", 0);
  listener_.collectedCount(store().rowCount(list()));
  std::vector<StoredItem> stored;
  if (session.continuing())
    stored = store().items(session.runId());
  else
    session.record(inputs.toMap());
  ExchangeSettings settings;
  if (placeSource(inputs.source).search(inputs.api).keyed) settings.keys = key;
  settings.rate = options.rate;
  settings.timeouts = options.timeouts;
  QuotaSettings quota = options.quota;
  // The keyless web searches count against no key's day.
  const SearchFacts& search = placeSource(inputs.source).search(inputs.api);
  quota.service = search.keyed && search.quota ? search.quota : "";
  quota.perDay = search.perDay;
  auto drive = [&](auto& walk) {
    session.runExchange(
        walk, std::move(settings),
        [&](Exchange& exchange) { walk.begin(exchange, std::move(stored), session.continuing()); }, quota);
  };
  if (inputs.complete) {
    CoverageRun walk(session, listener_, inputs, options);
    drive(walk);
  } else {
    PageWalk walk(session, listener_, inputs, options);
    drive(walk);
  }
}

}  // namespace tessary
