#include "collect/CollectionJob.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

#include "net/KeyPool.h"
#include "net/TextServices.h"
#include "runs/Fields.h"

namespace tessary {


namespace {

// One identity per place: the service's own id where it gives one, else (Tencent) the title
// and coordinate together.
std::string identity(MapSource source, const PlaceRecord& r) {
  std::string key(sourceName(source));
  if (!r.serviceId.empty()) return key + "\x1fid\x1f" + r.serviceId;
  return key + "\x1f" + r.title + "\x1f" + r.coordinate;
}

// One item of a run's plan, plain data: a city's lookup (Baidu; page 0) or one page of a
// keyword in a city.
struct PlanItem {
  std::size_t city = 0;
  std::size_t keyword = 0;
  int page = 0;
};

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

// The store numbers a list's rows itself: a place is kept as its fields after the number.
std::vector<std::string> storedFields(const PlaceRecord& place) {
  Row fields = place.fields();
  fields.erase(fields.begin());
  return fields;
}
PlaceRecord storedPlace(std::string serial, std::vector<std::string> fields) {
  fields.insert(fields.begin(), std::move(serial));
  return PlaceRecord::fromFields(std::move(fields));
}

}  // namespace

EndingTexts collectEnding(const RunOutcome& outcome, int maxPages) {
  if (outcome.end == RunEnd::Stopped) return {CollectTexts::stopped, ""};
  if (auto shared = sharedEnding(outcome, "----", "可继续采集")) return *shared;
  if (outcome.allGood()) return {CollectTexts::completed, CollectTexts::completedNotice};
  std::vector<std::string> parts;
  if (outcome.found == 0) parts.push_back("未找到任何地点");
  if (outcome.failed > 0) parts.push_back(std::to_string(outcome.failed) + "个请求失败");
  if (outcome.skippedCities > 0) parts.push_back(std::to_string(outcome.skippedCities) + "个城市已跳过");
  if (outcome.cutByServiceCap > 0)
    parts.push_back(std::to_string(outcome.cutByServiceCap) + "个关键词结果达到上限，可开启全覆盖");
  if (outcome.cutByPageLimit > 0)
    parts.push_back(std::to_string(outcome.cutByPageLimit) + "个关键词结果超过" + std::to_string(maxPages) + "页");
  std::string text = "采集结束";
  for (const auto& part : parts) text += "，" + part;
  return {"----" + text + "----", text};
}

std::map<std::string, std::string> CollectInputs::toMap() const {
  return {{"service", std::string(sourceName(source))},
          {"cities", joinLines(cities)},
          {"keywords", joinLines(keywords)},
          {"max-pages", std::to_string(maxPages)}};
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
  inputs.cities = collectLines(value("cities"));
  inputs.keywords = collectLines(value("keywords"));
  inputs.maxPages = std::atoi(value("max-pages").c_str());
  if (inputs.cities.empty() || inputs.keywords.empty() || inputs.maxPages <= 0) return std::nullopt;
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
    : listener_(listener), store_(store), list_(std::move(list)) {}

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
  if (running_) return CollectTexts::alreadyRunning;
  std::string refusal = missingInput(source, cityText, keywordText, key);
  if (!refusal.empty()) return refusal;
  CollectInputs inputs{source, collectLines(cityText), collectLines(keywordText), std::max(1, options.maxPages)};
  return launch(std::move(inputs), std::string(key), options, 0);
}

std::optional<CollectInputs> CollectionJob::unfinishedRun() const {
  if (running_) return std::nullopt;
  auto run = store_.lastRun(list_);
  if (!run || !run->unfinished()) return std::nullopt;
  return CollectInputs::fromMap(run->inputs);
}

bool CollectionJob::canContinue(MapSource source, std::string_view cityText, std::string_view keywordText) const {
  auto inputs = unfinishedRun();
  return inputs && inputs->source == source && inputs->cities == collectLines(cityText) &&
         inputs->keywords == collectLines(keywordText);
}

std::string CollectionJob::resume(std::string_view key, CollectOptions options) {
  if (running_) return CollectTexts::alreadyRunning;
  auto run = store_.lastRun(list_);
  std::optional<CollectInputs> inputs;
  if (run && run->unfinished()) inputs = CollectInputs::fromMap(run->inputs);
  if (!inputs) return "没有可继续的采集";
  std::string refusal = missingInput(inputs->source, joinLines(inputs->cities), joinLines(inputs->keywords), key);
  if (!refusal.empty()) return refusal;
  return launch(std::move(*inputs), std::string(key), options, run->id);
}

std::string CollectionJob::launch(CollectInputs inputs, std::string key, CollectOptions options,
                                  std::int64_t resumeRun) {
  wait();
  stop_ = false;
  running_ = true;
  {
    std::lock_guard lock(stateMutex_);
    outcome_ = {};
  }
  worker_ = std::thread(&CollectionJob::work, this, std::move(inputs), std::move(key), options, resumeRun);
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
  store_.clearRows(list_);
  listener_.rowsCleared();
}

std::vector<PlaceRecord> CollectionJob::records() const {
  std::vector<PlaceRecord> records;
  for (auto& row : store_.rows(list_, 0, static_cast<std::size_t>(-1)))
    records.push_back(storedPlace(std::to_string(row.position + 1), std::move(row.fields)));
  return records;
}

std::vector<Row> CollectionJob::rows() const {
  std::vector<Row> rows;
  for (const auto& record : records()) rows.push_back(record.cells());
  return rows;
}

std::string CollectionJob::status() const {
  std::lock_guard lock(stateMutex_);
  return status_;
}

RunOutcome CollectionJob::outcome() const {
  std::lock_guard lock(stateMutex_);
  return outcome_;
}

void CollectionJob::setStatus(const std::string& text) {
  {
    std::lock_guard lock(stateMutex_);
    status_ = text;
  }
  listener_.statusText(text);
}

// A run's plan and its bookkeeping. The engine may answer pages out of order; the places reach
// the list in the order of the walk (city, keyword, page), each page once everything before it
// is settled. A page that is only answered in the engine's last round comes at the end.
//
// Every outcome is written to the store before the listener hears of it: the plan's items
// (waiting, answered with their places held, done, failed), the rows and the log, in one
// commit. A continued run walks the same plan; an item the store has as done or answered is
// taken from there instead of being asked again.
class CollectionJob::Run : public ExchangeJob {
 public:
  Run(CollectionJob& job, const CollectInputs& inputs, std::int64_t runId, const CollectOptions& options,
      RunOutcome& outcome, const std::function<void()>& publish)
      : job_(job),
        search_(makePlaceSearch(inputs.source)),
        cities_(inputs.cities),
        keywords_(inputs.keywords),
        maxPages_(std::max(1, inputs.maxPages)),
        runId_(runId),
        cityParameter_(cities_.size()),
        chains_(cities_.size() * keywords_.size(), Chain{0, maxPages_, false}),
        stride_(strideFor(*search_, options)),
        outcome_(outcome),
        publish_(publish) {
    pending_.list = job_.list_;
    pending_.run = runId_;
  }

  // Plans what is known at the start: each city's lookup or each keyword's first page. `stored`
  // is what an earlier session of this run left in the store.
  void begin(Exchange& exchange, std::vector<StoredItem> stored, bool resuming) {
    exchange_ = &exchange;
    for (auto& item : stored) stored_.emplace(item.id, std::move(item));
    for (std::size_t c = 0; c < cities_.size(); ++c) {
      std::optional<std::string> city = search_->city(cities_[c]);
      if (!city) {
        skip(c, !resuming);
      } else if (search_->lookupEndpoint()) {
        plan({c, 0, 0});
      } else {
        cityParameter_[c] = *city;
        for (std::size_t k = 0; k < keywords_.size(); ++k) plan({c, k, 1});
      }
    }
    stored_.clear();
    release();
    flush();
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
      settle(item, {}, false);
    } else if (item.page == 0) {
      if (outcome.kind == Kind::Answered) {
        std::optional<std::string> code = search_->readLookup(outcome.body);
        lookedUp(item, code, true);
        write(item, ItemState::Done, code ? std::vector<std::string>{*code} : std::vector<std::string>{});
      }
      settle(item, {}, false);
    } else if (outcome.kind == Kind::Answered) {
      SearchResult result = search_->readPage(outcome.body, cityName(cities_[item.city]), keywords_[item.keyword]);
      if (!result.ok()) {
        failed(item, result.refusal);
        settle(item, {}, false);
      } else {
        const bool last = search_->lastPage(result, item.page);
        outcome_.found += result.places.size();
        planAfter(item, result.totalCount, last, true);
        held_[order(item)] = pageResult(result, last);
        stamp(item, result.places);
        settle(item, std::move(result.places), true);
      }
    } else {
      // Set aside: asked again at the end. The page before was full, so more may follow.
      if (item.page > 1) planThrough(item, item.page + 1);
      settle(item, {}, false);
    }
    release();
    holdAnswered();
    flush();
  }

  void keyDropped(const std::string& text) override {
    RunEvent event;
    event.kind = RunEvent::Kind::KeyDropped;
    event.message = text;
    log(event, true, text);
    flush();
  }

 private:
  struct Chain {
    int plannedThrough;  // pages planned so far
    int limit;           // pages the count allows, within the run's page limit
    bool cut;            // a limit cut its results short
  };
  struct Slot {
    PlanItem item;
    bool settled = false;
    bool answered = false;  // false: failed, set aside, a lookup, or taken from the store
    bool held = false;      // written to the store as answered, its places with it
    bool shown = true;      // shows in the progress boxes when it reaches the list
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

  // The item's place in the walk: city, then its lookup before its keywords, then page. It is
  // also the item's id in the store, the same in every session of the run.
  std::uint64_t order(const PlanItem& item) const {
    std::uint64_t group = item.city * (keywords_.size() + 1) + (item.page == 0 ? 0 : item.keyword + 1);
    return group * (static_cast<std::uint64_t>(maxPages_) + 1) + static_cast<std::uint64_t>(item.page);
  }
  Chain& chain(const PlanItem& item) { return chains_[item.city * keywords_.size() + item.keyword]; }

  void write(const PlanItem& item, ItemState state, std::vector<std::string> result, std::string message = {}) {
    StoredItem stored;
    stored.id = static_cast<std::int64_t>(order(item));
    stored.kind = item.page == 0 ? "lookup" : "page";
    stored.inputs = {cities_[item.city], item.page == 0 ? "" : keywords_[item.keyword], std::to_string(item.page)};
    stored.state = state;
    stored.message = std::move(message);
    stored.result = std::move(result);
    pending_.items.push_back(std::move(stored));
  }

  void plan(const PlanItem& item) {
    if (item.page > maxPages_) return;
    if (item.page > 0) chain(item).plannedThrough = std::max(chain(item).plannedThrough, item.page);
    if (auto stored = stored_.find(static_cast<std::int64_t>(order(item)));
        stored != stored_.end() && (stored->second.state == ItemState::Done || stored->second.state == ItemState::Answered)) {
      replay(item, stored->second);
      return;
    }
    const std::uint64_t id = items_.size();
    items_.push_back(item);
    slots_[order(item)] = Slot{item, false, false, false, true, {}};
    write(item, ItemState::Waiting, {});
    exchange_->submit(id, priority(item), item.page == 0 ? *search_->lookupEndpoint() : search_->pageEndpoint());
  }

  // An item an earlier session settled: planned on from what the store has, never asked again.
  void replay(const PlanItem& item, const StoredItem& stored) {
    if (item.page == 0) {
      lookedUp(item, stored.result.empty() ? std::nullopt : std::optional<std::string>(stored.result[0]), false);
      return;
    }
    const std::string next = stored.result.empty() ? "last" : stored.result[0];
    std::optional<long> count;
    if (next != "last" && next != "more") count = std::atol(next.c_str());
    outcome_.found += stored.result.size() > 1 ? std::strtoul(stored.result[1].c_str(), nullptr, 10) : 0;
    const bool answered = stored.state == ItemState::Answered;
    Slot slot{item, true, answered, answered, false, {}};
    if (slot.answered) {
      // Answered but not yet in the list when the session ended: its places come from the store.
      held_[order(item)] = {stored.result.begin(), stored.result.begin() + std::min<std::size_t>(2, stored.result.size())};
      for (std::size_t i = 2; i < stored.result.size(); ++i)
        slot.places.push_back(storedPlace("", decodeFields(stored.result[i])));
      stamp(item, slot.places);
    }
    slots_[order(item)] = std::move(slot);
    planAfter(item, count, next == "last", false);
  }

  // Each place keeps the service and the keyword it was found for, in the store and for the map.
  void stamp(const PlanItem& item, std::vector<PlaceRecord>& places) const {
    for (PlaceRecord& place : places) {
      place.service = sourceName(search_->source());
      place.keyword = keywords_[item.keyword];
    }
  }

  void lookedUp(const PlanItem& item, const std::optional<std::string>& code, bool live) {
    if (!code) {
      skip(item.city, live);
      return;
    }
    cityParameter_[item.city] = *code;
    for (std::size_t k = 0; k < keywords_.size(); ++k) plan({item.city, k, 1});
  }

  void planThrough(const PlanItem& item, int lastPage) {
    Chain& c = chain(item);
    for (int page = c.plannedThrough + 1; page <= std::min(lastPage, c.limit); ++page)
      plan({item.city, item.keyword, page});
  }

  // What follows an answered page: with a total count every page it promises at once, else the
  // next page while pages come back full. Where a limit stops the paging short, the keyword's
  // results are cut, and the log says by which limit.
  void planAfter(const PlanItem& item, std::optional<long> totalCount, bool last, bool live) {
    Chain& c = chain(item);
    if (totalCount) {
      const long cap = search_->resultCap();
      const long reachable = cap > 0 ? std::min(*totalCount, cap) : *totalCount;
      c.limit = static_cast<int>(std::min<long>(c.limit, pagesFor(reachable, search_->pageSize())));
      if (cap > 0 && *totalCount > cap)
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

  void settle(const PlanItem& item, std::vector<PlaceRecord> places, bool answered) {
    const std::uint64_t at = order(item);
    auto it = slots_.find(at);
    if (it == slots_.end()) {
      // Answered in the last round, after its turn in the list went by: it joins the end.
      if (answered) slots_[at] = Slot{item, true, true, false, true, std::move(places)};
      return;
    }
    it->second.settled = true;
    it->second.answered = answered;
    it->second.places = std::move(places);
  }

  // Settled pages at the head of the walk go into the list.
  void release() {
    while (!slots_.empty() && slots_.begin()->second.settled) {
      Slot slot = std::move(slots_.begin()->second);
      slots_.erase(slots_.begin());
      if (slot.shown) showProgress(slot.item);
      if (!slot.answered) continue;
      const std::size_t first = pending_.appended.size();
      for (auto& place : slot.places) {
        StoredRow row;
        row.identity = identity(search_->source(), place);
        row.fields = storedFields(place);
        pending_.appended.push_back(std::move(row));
      }
      notes_.push_back([this, first, end = pending_.appended.size()](const StoreBatch& batch) { announce(batch, first, end); });
      auto result = held_.extract(order(slot.item));
      write(slot.item, ItemState::Done, result.empty() ? std::vector<std::string>{} : std::move(result.mapped()));
    }
    publish_();
    // The progress boxes end on the first page not yet in the list: the one the run waits for.
    if (!slots_.empty() && slots_.begin()->second.shown) showProgress(slots_.begin()->second.item);
  }

  // Pages answered but waiting for an earlier one are kept in the store with their places, so
  // that a session that ends now does not ask them again.
  void holdAnswered() {
    for (auto& [at, slot] : slots_) {
      if (!slot.settled || !slot.answered || slot.held) continue;
      slot.held = true;
      std::vector<std::string> result = held_[at];
      for (const auto& place : slot.places) result.push_back(encodeFields(storedFields(place)));
      write(slot.item, ItemState::Answered, std::move(result));
    }
  }

  // Rows [first, end) of the committed batch reach the listener, those the list did not have.
  void announce(const StoreBatch& batch, std::size_t first, std::size_t end) {
    std::vector<PlaceRecord> places;
    std::size_t at = StoredRow::kNotAdded;
    for (std::size_t i = first; i < end; ++i) {
      const StoredRow& row = batch.appended[i];
      if (row.position == StoredRow::kNotAdded) continue;
      if (places.empty()) at = row.position;
      places.push_back(storedPlace(std::to_string(row.position + 1), row.fields));
    }
    if (places.empty()) return;
    job_.listener_.placesAdded(at, places);
    job_.listener_.collectedCount(at + places.size());
  }

  // Commits what the last steps wrote, then tells the listener.
  void flush() {
    StoreBatch batch = std::move(pending_);
    pending_ = StoreBatch{};
    pending_.list = job_.list_;
    pending_.run = runId_;
    std::vector<std::function<void(const StoreBatch&)>> notes = std::move(notes_);
    notes_.clear();
    std::lock_guard lock(job_.listMutex_);
    if (!batch.empty()) job_.store_.commit(batch);
    for (auto& note : notes) note(batch);
  }

  // Each page of the walk shows in the progress boxes once, in the walk's order.
  void showProgress(const PlanItem& item) {
    if (item.page == 0 || (shown_ && order(*shown_) >= order(item))) return;
    shown_ = item;
    notes_.push_back([this, item](const StoreBatch&) {
      job_.listener_.progress(cityName(cities_[item.city]), keywords_[item.keyword], item.page);
    });
  }

  // An entry of the run's log: stored and heard of only when it happens, not when a continued
  // run meets it again in the store. The status box shows `status` unless it is empty.
  void log(const RunEvent& event, bool live, std::string status) {
    if (!live) return;
    pending_.events.push_back(event);
    notes_.push_back([this, event, status = std::move(status)](const StoreBatch&) {
      job_.listener_.logged(event);
      if (!status.empty()) job_.setStatus(status);
    });
  }

  void skip(std::size_t city, bool live) {
    ++outcome_.skippedCities;
    RunEvent event;
    event.kind = RunEvent::Kind::CitySkipped;
    event.city = cities_[city];
    event.message = search_->source() == MapSource::Amap ? "缺少高德城市代码，已跳过" : "未找到城市，已跳过";
    log(event, live, event.message + "：" + cities_[city]);
  }

  void failed(const PlanItem& item, const std::string& message) {
    ++outcome_.failed;
    ++outcome_.retryable;
    write(item, ItemState::Failed, {}, message);
    RunEvent event;
    event.kind = RunEvent::Kind::RequestFailed;
    event.city = cityName(cities_[item.city]);
    event.keyword = item.page == 0 ? "" : keywords_[item.keyword];
    event.page = item.page;
    event.message = message;
    log(event, true, message);
  }

  CollectionJob& job_;
  std::unique_ptr<PlaceSearch> search_;
  const std::vector<std::string> cities_;
  const std::vector<std::string> keywords_;
  const int maxPages_;
  const std::int64_t runId_;
  std::vector<std::string> cityParameter_;  // what the page requests name each city by
  std::vector<Chain> chains_;               // per city and keyword
  const std::uint64_t stride_;
  std::vector<PlanItem> items_;             // items asked in this session; an item's id is its index
  std::map<std::uint64_t, Slot> slots_;     // planned items not yet in the list, in walk order
  std::map<std::uint64_t, std::vector<std::string>> held_;  // answered pages' results until they are in the list
  std::map<std::int64_t, StoredItem> stored_;  // while beginning: what the store has of the run
  std::optional<PlanItem> shown_;
  RunOutcome& outcome_;
  const std::function<void()>& publish_;
  Exchange* exchange_ = nullptr;
  StoreBatch pending_;
  std::vector<std::function<void(const StoreBatch&)>> notes_;  // what the listener hears after the commit
};

void CollectionJob::work(CollectInputs inputs, std::string key, CollectOptions options, std::int64_t resumeRun) {
  RunOutcome outcome;
  std::int64_t runId = resumeRun;
  std::function<void()> publish = [&] {
    std::lock_guard lock(stateMutex_);
    outcome_ = outcome;
  };

  try {
    setStatus(CollectTexts::running);
    listener_.progress("0", "0", 0);
    listener_.collectedCount(store_.rowCount(list_));
    std::vector<StoredItem> stored;
    if (runId) {
      stored = store_.items(runId);
      store_.setRunState(runId, RunState::Running, "");
    } else {
      runId = store_.beginRun(list_, inputs.toMap());
    }
    ExchangeSettings settings;
    if (inputs.source == MapSource::Tencent) settings.keys = key;
    settings.rate = options.rate;
    settings.timeouts = options.timeouts;
    settings.stop = &stop_;
    Run run(*this, inputs, runId, options, outcome, publish);
    Exchange exchange(run, std::move(settings));
    run.begin(exchange, std::move(stored), resumeRun != 0);
    workExchange(exchange, outcome);
  } catch (const std::exception& e) {
    // A full disk or out of memory, for one: tell the user instead of ending silently.
    outcome.end = RunEnd::BrokeOff;
    outcome.reason = e.what();
  }
  if (stop_ && outcome.end == RunEnd::Completed) outcome.end = RunEnd::Stopped;

  publish();
  const EndingTexts ending = collectEnding(outcome, inputs.maxPages);
  try {
    if (runId) store_.setRunState(runId, outcome.resumable() ? RunState::Unfinished : RunState::Completed, ending.status);
  } catch (const std::exception&) {
    // The run's state stays "running" in the store: it counts as unfinished, as it should.
  }
  setStatus(ending.status);
  if (!ending.notice.empty()) listener_.notice(ending.notice);
  running_ = false;
  listener_.finished(outcome);
}

}  // namespace tessary
