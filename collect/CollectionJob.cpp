#include "collect/CollectionJob.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <utility>

#include "net/KeyPool.h"

namespace tessary {

using collect_detail::trimmed;

namespace {

// One identity per place: the service's own id where it gives one, else (Tencent) the title
// and coordinate together.
std::string identity(MapSource source, const PlaceRecord& r) {
  std::string key(sourceName(source));
  if (!r.serviceId.empty()) return key + "\x1fid\x1f" + r.serviceId;
  return key + "\x1f" + r.title + "\x1f" + r.coordinate;
}

std::string skippedCityText(MapSource source, const std::string& line) {
  if (source == MapSource::Amap) return "缺少高德城市代码，已跳过：" + line;
  return "未找到城市，已跳过：" + line;
}

// One item of a run's plan, plain data: a city's lookup (Baidu; page 0) or one page of a
// keyword in a city.
struct PlanItem {
  std::size_t city = 0;
  std::size_t keyword = 0;
  int page = 0;
};

}  // namespace

std::string completedStatus(int failedRequests, int skippedCities) {
  // The skip and failure texts are overwritten as the run goes on; the end text keeps count.
  std::string extra;
  if (failedRequests > 0) extra += "，" + std::to_string(failedRequests) + "个请求失败";
  if (skippedCities > 0) extra += "，" + std::to_string(skippedCities) + "个城市已跳过";
  if (extra.empty()) return CollectTexts::completed;
  return "----采集完成" + extra + "----";
}

std::vector<std::string> collectLines(std::string_view text) {
  std::vector<std::string> lines;
  std::set<std::string> had;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = trimmed(text.substr(start, end - start));
    if (!line.empty() && had.insert(line).second) lines.push_back(std::move(line));
    if (end == text.size()) break;
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

bool hasLinesWithoutAmapCode(std::string_view cityText) {
  for (const auto& line : collectLines(cityText)) {
    auto bar = line.find('|');
    if (bar == std::string::npos || trimmed(std::string_view(line).substr(bar + 1)).empty()) return true;
  }
  return false;
}

CollectionJob::CollectionJob(CollectionListener& listener) : listener_(listener) {}

CollectionJob::~CollectionJob() {
  stop();
  wait();
}

std::string CollectionJob::missingInput(MapSource source, std::string_view cityText,
                                        std::string_view keywordText, std::string_view key) {
  bool empty = collectLines(cityText).empty() || collectLines(keywordText).empty();
  switch (source) {
    case MapSource::Baidu: return empty ? "请先输入城市名与关键词" : "";
    case MapSource::Amap: return empty ? "请先选择城市输入关键词" : "";
    case MapSource::Tencent:
      return (empty || splitKeys(key).empty()) ? "请先输入城市名/关键词/密钥" : "";
  }
  return {};
}

std::string CollectionJob::start(MapSource source, std::string_view cityText,
                                 std::string_view keywordText, std::string_view key,
                                 CollectOptions options) {
  std::string refusal = missingInput(source, cityText, keywordText, key);
  if (!refusal.empty()) return refusal;
  stop();
  wait();
  stop_ = false;
  running_ = true;
  {
    std::lock_guard lock(stateMutex_);
    stats_ = {};
  }
  worker_ = std::thread(&CollectionJob::work, this, source, collectLines(cityText),
                        collectLines(keywordText), std::string(key), options);
  return {};
}

void CollectionJob::stop() {
  if (running_) stop_ = true;
}

void CollectionJob::wait() {
  if (worker_.joinable()) worker_.join();
}

void CollectionJob::clear() {
  std::lock_guard lock(listMutex_);
  records_.clear();
  seen_.clear();
  listener_.rowsCleared();
}

std::vector<PlaceRecord> CollectionJob::records() const {
  std::lock_guard lock(listMutex_);
  return records_;
}

std::vector<Row> CollectionJob::rows() const {
  std::lock_guard lock(listMutex_);
  std::vector<Row> rows;
  rows.reserve(records_.size());
  for (const auto& r : records_) rows.push_back(r.cells());
  return rows;
}

std::string CollectionJob::status() const {
  std::lock_guard lock(stateMutex_);
  return status_;
}

CollectStats CollectionJob::stats() const {
  std::lock_guard lock(stateMutex_);
  return stats_;
}

void CollectionJob::setStatus(const std::string& text) {
  {
    std::lock_guard lock(stateMutex_);
    status_ = text;
  }
  listener_.statusText(text);
}

std::size_t CollectionJob::add(MapSource source, const std::string& keyword, std::vector<PlaceRecord> places) {
  std::lock_guard lock(listMutex_);
  const std::size_t first = records_.size();
  std::vector<PlaceRecord> added;
  for (auto& place : places) {
    if (!seen_.insert(identity(source, place)).second) continue;
    place.serial = std::to_string(records_.size() + 1);
    place.service = sourceName(source);
    place.keyword = keyword;
    records_.push_back(place);
    added.push_back(std::move(place));
  }
  if (!added.empty()) listener_.placesAdded(first, added);
  return added.size();
}

// A run's plan and its bookkeeping. The engine may answer pages out of order; the places reach
// the list in the order of the walk (city, keyword, page), each page once everything before it
// is settled. A page that is only answered in the engine's last round comes at the end.
class CollectionJob::Run : public ExchangeJob {
 public:
  Run(CollectionJob& job, MapSource source, std::vector<std::string> cities, std::vector<std::string> keywords,
      const CollectOptions& options, CollectStats& stats, const std::function<void()>& publish)
      : job_(job),
        search_(makePlaceSearch(source)),
        cities_(std::move(cities)),
        keywords_(std::move(keywords)),
        maxPages_(std::max(0, options.maxPages)),
        cityParameter_(cities_.size()),
        chains_(cities_.size() * keywords_.size(), Chain{0, maxPages_}),
        stride_(strideFor(*search_, options)),
        stats_(stats),
        publish_(publish) {}

  // Plans what is known at the start: each city's lookup or each keyword's first page.
  void begin(Exchange& exchange) {
    exchange_ = &exchange;
    for (std::size_t c = 0; c < cities_.size(); ++c) {
      std::optional<std::string> city = search_->city(cities_[c]);
      if (!city) {
        skip(c);
      } else if (search_->lookupEndpoint()) {
        plan({c, 0, 0});
      } else {
        cityParameter_[c] = *city;
        for (std::size_t k = 0; k < keywords_.size(); ++k) plan({c, k, 1});
      }
    }
    release();
  }

  WebRequest request(std::uint64_t id, const std::string& key) override {
    const PlanItem& item = items_[id];
    if (item.page == 0) return search_->lookupRequest(*search_->city(cities_[item.city]));
    return search_->pageRequest(cityParameter_[item.city], keywords_[item.keyword], item.page, key);
  }

  void outcome(std::uint64_t id, const ItemOutcome& outcome) override {
    const PlanItem item = items_[id];
    using Kind = ItemOutcome::Kind;
    if (outcome.kind == Kind::Failed) {
      failed(item, outcome.message);
    } else if (item.page == 0) {
      if (outcome.kind == Kind::Answered) {
        if (auto code = search_->readLookup(outcome.body)) {
          cityParameter_[item.city] = *code;
          for (std::size_t k = 0; k < keywords_.size(); ++k) plan({item.city, k, 1});
        } else {
          skip(item.city);
        }
      }
    } else if (outcome.kind == Kind::Answered) {
      SearchResult result = search_->readPage(outcome.body, cityName(cities_[item.city]), keywords_[item.keyword]);
      if (!result.ok()) {
        failed(item, result.refusal);
      } else {
        planAfter(item, result);
        settle(id, std::move(result.places));
        release();
        return;
      }
    } else if (item.page > 1) {
      // The page before was full, so more may follow; this one is asked again at the end.
      planThrough(item, item.page + 1);
    }
    settle(id, {});
    release();
  }

  void keyDropped(const std::string& text) override { job_.setStatus(text); }

 private:
  struct Chain {
    int plannedThrough;  // pages planned so far
    int limit;           // pages the count allows, within the run's page limit
  };
  struct Slot {
    std::uint64_t id;
    bool settled = false;
    std::vector<PlaceRecord> places;
  };

  // Pages of one keyword go one after another, each once the one before it said more follow.
  // Were the walk's order also the order of sending, the last keywords would wait until the
  // first ones are through and then page along alone, one reply at a time. So page p of a
  // keyword is sent beside page 1 of the keyword `stride` places further on: enough keywords
  // keep the pace, and the list still fills from the top.
  static std::uint64_t strideFor(const PlaceSearch& search, const CollectOptions& options) {
    double perSecond = options.rate.value_or(search.pageEndpoint().allowance);
    return static_cast<std::uint64_t>(std::clamp(std::ceil(perSecond), 2.0, 64.0));
  }
  std::uint64_t priority(const PlanItem& item) const {
    if (item.page == 0) return item.city;  // lookups open the way for their keywords
    const std::uint64_t chains = chains_.size() + 1;
    const std::uint64_t chain = item.city * keywords_.size() + item.keyword;
    return cities_.size() + (chain + stride_ * static_cast<std::uint64_t>(item.page - 1)) * chains + chain;
  }

  // The item's place in the walk: city, then its lookup before its keywords, then page.
  std::uint64_t order(const PlanItem& item) const {
    std::uint64_t group = item.city * (keywords_.size() + 1) + (item.page == 0 ? 0 : item.keyword + 1);
    return group * (static_cast<std::uint64_t>(maxPages_) + 1) + static_cast<std::uint64_t>(item.page);
  }
  Chain& chain(const PlanItem& item) { return chains_[item.city * keywords_.size() + item.keyword]; }

  void plan(const PlanItem& item) {
    if (item.page > maxPages_) return;
    const std::uint64_t id = items_.size();
    items_.push_back(item);
    slots_[order(item)] = Slot{id, false, {}};
    exchange_->submit(id, priority(item),
                      item.page == 0 ? *search_->lookupEndpoint() : search_->pageEndpoint());
    if (item.page > 0) chain(item).plannedThrough = std::max(chain(item).plannedThrough, item.page);
  }

  void planThrough(const PlanItem& item, int lastPage) {
    Chain& c = chain(item);
    for (int page = c.plannedThrough + 1; page <= std::min(lastPage, c.limit); ++page)
      plan({item.city, item.keyword, page});
  }

  // What follows an answered page: with a total count every page it promises at once, else the
  // next page while pages come back full.
  void planAfter(const PlanItem& item, const SearchResult& result) {
    if (result.totalCount) {
      Chain& c = chain(item);
      c.limit = static_cast<int>(std::min<long>(c.limit, pagesFor(*result.totalCount, search_->pageSize())));
      planThrough(item, c.limit);
    } else if (!search_->lastPage(result, item.page)) {
      planThrough(item, item.page + 1);
    }
  }

  void settle(std::uint64_t id, std::vector<PlaceRecord> places) {
    const std::uint64_t at = order(items_[id]);
    auto it = slots_.find(at);
    if (it == slots_.end()) {
      // Answered in the last round, after its turn in the list went by: it joins the end.
      if (!places.empty()) slots_[at] = Slot{id, true, std::move(places)};
      return;
    }
    it->second.settled = true;
    it->second.places = std::move(places);
  }

  void release() {
    while (!slots_.empty() && slots_.begin()->second.settled) {
      const std::uint64_t id = slots_.begin()->second.id;
      showProgress(id);
      std::vector<PlaceRecord> places = std::move(slots_.begin()->second.places);
      slots_.erase(slots_.begin());
      if (std::size_t added = job_.add(search_->source(), keywords_[items_[id].keyword], std::move(places))) {
        stats_.collected += added;
        job_.listener_.collectedCount(stats_.collected);
      }
    }
    publish_();
    // The progress boxes end on the first page not yet in the list: the one the run waits for.
    if (!slots_.empty()) showProgress(slots_.begin()->second.id);
  }

  // Each page of the walk shows in the progress boxes once, in the walk's order.
  void showProgress(std::uint64_t id) {
    const PlanItem& item = items_[id];
    if (item.page == 0 || (shown_ && order(*shown_) >= order(item))) return;
    shown_ = item;
    job_.listener_.progress(cityName(cities_[item.city]), keywords_[item.keyword], item.page);
  }

  void skip(std::size_t city) {
    ++stats_.skippedCities;
    job_.setStatus(skippedCityText(search_->source(), cities_[city]));
  }

  void failed(const PlanItem& item, const std::string& message) {
    ++stats_.failedRequests;
    publish_();
    job_.setStatus(message);
    job_.listener_.requestFailed(cityName(cities_[item.city]), item.page == 0 ? "" : keywords_[item.keyword],
                                 item.page, message);
  }

  CollectionJob& job_;
  std::unique_ptr<PlaceSearch> search_;
  const std::vector<std::string> cities_;
  const std::vector<std::string> keywords_;
  const int maxPages_;
  std::vector<std::string> cityParameter_;  // what the page requests name each city by
  std::vector<Chain> chains_;               // per city and keyword
  const std::uint64_t stride_;
  std::vector<PlanItem> items_;             // the plan; an item's id is its index
  std::map<std::uint64_t, Slot> slots_;     // planned items not yet in the list, in walk order
  std::optional<PlanItem> shown_;
  CollectStats& stats_;
  const std::function<void()>& publish_;
  Exchange* exchange_ = nullptr;
};

void CollectionJob::work(MapSource source, std::vector<std::string> cities, std::vector<std::string> keywords,
                         std::string key, CollectOptions options) {
  setStatus(CollectTexts::running);
  listener_.collectedCount(0);
  CollectStats stats;
  ExchangeEnd end = ExchangeEnd::Done;
  std::string noKeyReason;
  std::string error;  // set when the run broke off
  std::function<void()> publish = [&] {
    std::lock_guard lock(stateMutex_);
    stats_ = stats;
  };

  try {
    ExchangeSettings settings;
    if (source == MapSource::Tencent) settings.keys = key;
    settings.rate = options.rate;
    settings.timeouts = options.timeouts;
    settings.stop = &stop_;
    Run run(*this, source, std::move(cities), std::move(keywords), options, stats, publish);
    Exchange exchange(run, std::move(settings));
    run.begin(exchange);
    end = exchange.run();
    stats.requests = exchange.requests();
    noKeyReason = exchange.noKeyReason();
  } catch (const std::exception& e) {
    // Out of memory on a huge run, for one: tell the user instead of ending silently.
    error = std::string("运行出错：") + e.what();
  }

  stats.stopped = end == ExchangeEnd::Stopped;
  stats.noKeyLeft = end == ExchangeEnd::NoKeyLeft;
  publish();
  if (stats.stopped) {
    setStatus(CollectTexts::stopped);
  } else if (!error.empty()) {
    setStatus(error);
    listener_.notice(error);
  } else if (stats.noKeyLeft) {
    setStatus(noKeyLeftText(noKeyReason));
    listener_.notice(noKeyLeftText(noKeyReason));
  } else {
    setStatus(completedStatus(stats.failedRequests, stats.skippedCities));
    listener_.notice(CollectTexts::completedNotice);
  }
  running_ = false;
  listener_.finished(stats.stopped || stats.noKeyLeft);
}

}  // namespace tessary
