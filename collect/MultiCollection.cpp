#include "collect/MultiCollection.h"

#include <algorithm>
#include <set>

#include "text/TextServices.h"

namespace tessary {

std::optional<std::vector<MapSource>> parseServices(std::string_view text, std::string& error) {
  std::vector<MapSource> sources;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string name(trimBlanks(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    std::optional<MapSource> source = sourceFromName(name);
    if (!source) {
      error = "--service 不认识“" + name + "”：可用 " + sourceNames("、") + "，多个用逗号分隔";
      return std::nullopt;
    }
    if (std::find(sources.begin(), sources.end(), *source) != sources.end()) {
      error = "--service 中“" + name + "”重复了";
      return std::nullopt;
    }
    sources.push_back(*source);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return sources;
}

// What one service's run tells the page: failures and progress as they come, each service's
// places as one list in the order they arrive; the end once every service's run has ended.
class MultiCollection::Relay : public CollectionListener {
 public:
  Relay(MultiCollection& owner, MapSource source) : owner_(owner), label_(serviceLabel(std::string(sourceName(source)))) {}

  // Told under the lock, so that the page hears the rows in the order they are numbered.
  void rowsAdded(std::size_t, const std::vector<Row>& rows) override {
    std::lock_guard lock(owner_.mutex_);
    owner_.listener_.rowsAdded(take(rows.size()), rows);
  }
  void placesAdded(std::size_t, const std::vector<PlaceRecord>& places) override {
    std::lock_guard lock(owner_.mutex_);
    owner_.listener_.placesAdded(take(places.size()), places);
  }
  void statusText(const std::string& text) override {
    if (!ended_) owner_.listener_.statusText(label_ + "：" + text);
  }
  // Each service's end is said once all have ended, as one.
  void notice(const std::string&) override {}
  void logged(const RunEvent& event) override {
    RunEvent told = event;
    told.message = label_ + "：" + event.message;
    owner_.listener_.logged(told);
  }
  void progress(const std::string& city, const std::string& keyword, int page) override {
    owner_.listener_.progress(city, keyword, page);
  }
  void collectedCount(std::size_t) override {}
  void quotaText(const std::string& text) override { owner_.listener_.quotaText(label_ + "：" + text); }
  // The status bar's progress is the whole run's: every service's rows together, the time left
  // the slowest one's (unknown while one of them has none).
  void rowProgress(const RunProgress& progress) override {
    RunProgress whole;
    {
      std::lock_guard lock(owner_.mutex_);
      progress_ = progress;
      double left = 0;
      bool known = true;
      for (const auto& relay : owner_.relays_) {
        whole.done += relay->progress_.done;
        whole.total += relay->progress_.total;
        if (relay->progress_.secondsLeft)
          left = std::max(left, *relay->progress_.secondsLeft);
        else if (relay->progress_.done < relay->progress_.total || relay->progress_.total == 0)
          known = false;
      }
      if (known) whole.secondsLeft = left;
    }
    owner_.listener_.rowProgress(whole);
  }
  void coverageProgress(const CoverageProgress& progress) override { owner_.listener_.coverageProgress(progress); }
  void finished(const RunOutcome&) override {
    ended_ = true;
    bool last = false;
    {
      std::lock_guard lock(owner_.mutex_);
      last = --owner_.running_ == 0;
    }
    if (!last) return;
    RunOutcome outcome = combinedOutcome(owner_.outcomes());
    EndingTexts texts = collectEnding(outcome);
    owner_.listener_.statusText(texts.status);
    if (!texts.notice.empty()) owner_.listener_.notice(texts.notice);
    owner_.listener_.finished(outcome);
  }

  void begin() {
    ended_ = false;
    progress_ = {};
  }

 private:
  std::size_t take(std::size_t count) {
    const std::size_t first = owner_.added_;
    owner_.added_ += count;
    owner_.listener_.collectedCount(owner_.added_);
    return first;
  }

  MultiCollection& owner_;
  const std::string label_;
  bool ended_ = false;
  RunProgress progress_;  // under the owner's lock
};

MultiCollection::MultiCollection(CollectionListener& listener, RunStore& store, std::vector<MapSource> sources)
    : listener_(listener), store_(store), sources_(std::move(sources)) {
  for (MapSource source : sources_) {
    if (sources_.size() == 1) {
      // One service is a plain collection, on the page's own list, heard directly.
      jobs_.push_back(std::make_unique<CollectionJob>(listener, store));
      continue;
    }
    relays_.push_back(std::make_unique<Relay>(*this, source));
    jobs_.push_back(std::make_unique<CollectionJob>(*relays_.back(), store, listFor(source)));
  }
}

MultiCollection::~MultiCollection() {
  stop();
  wait();
}

std::vector<std::string> MultiCollection::lists() const {
  if (sources_.size() == 1) return {CollectionJob::kList};
  std::vector<std::string> lists;
  for (MapSource source : sources_) lists.push_back(listFor(source));
  return lists;
}

std::string MultiCollection::missingInput(std::string_view cityText, std::string_view keywordText,
                                          const std::vector<ServiceCollection>& services) const {
  for (const ServiceCollection& s : services) {
    const bool api = s.options.api || s.options.complete || s.options.bounds;
    const PlaceSource& record = placeSource(s.source);
    std::string refused = CollectionJob::missingInput(s.source, api && record.api && record.web, cityText, keywordText, s.key);
    if (!refused.empty()) return sources_.size() == 1 ? refused : std::string(record.caption) + "：" + refused;
  }
  return {};
}

std::string MultiCollection::start(std::string_view cityText, std::string_view keywordText,
                                   const std::vector<ServiceCollection>& services) {
  if (running()) return CollectTexts::alreadyRunning;
  if (std::string refused = missingInput(cityText, keywordText, services); !refused.empty()) return refused;
  added_ = 0;
  running_ = static_cast<int>(jobs_.size());
  // The last run's progress is no longer this run's.
  if (!relays_.empty()) listener_.rowProgress({});
  for (std::size_t i = 0; i < jobs_.size(); ++i) {
    if (!relays_.empty()) relays_[i]->begin();
    jobs_[i]->clear();
    std::string refused = jobs_[i]->start(services[i].source, cityText, keywordText, services[i].key, services[i].options);
    if (!refused.empty()) {
      // Checked above; a refusal here (too many lines to cover) holds for every service alike.
      stop();
      wait();
      return refused;
    }
  }
  return {};
}

std::string MultiCollection::resume(const std::vector<ServiceCollection>& services) {
  if (running()) return CollectTexts::alreadyRunning;
  std::vector<std::size_t> going;
  for (std::size_t i = 0; i < jobs_.size(); ++i)
    if (jobs_[i]->unfinishedRun()) going.push_back(i);
  if (going.empty()) return "没有可继续的采集";
  {
    std::lock_guard lock(mutex_);
    added_ = 0;
    for (const std::string& list : lists()) added_ += store_.rowCount(list);
    running_ = static_cast<int>(going.size());
  }
  if (!relays_.empty()) listener_.rowProgress({});
  for (std::size_t i : going) {
    if (!relays_.empty()) relays_[i]->begin();
    std::string refused = jobs_[i]->resume(services[i].key, services[i].options);
    if (!refused.empty()) {
      stop();
      wait();
      return sources_.size() == 1 ? refused : std::string(placeSource(sources_[i]).caption) + "：" + refused;
    }
  }
  return {};
}

std::vector<std::optional<CollectInputs>> MultiCollection::unfinishedRuns() const {
  std::vector<std::optional<CollectInputs>> runs;
  for (const auto& job : jobs_) runs.push_back(job->unfinishedRun());
  return runs;
}

bool MultiCollection::unfinished() const {
  for (const auto& job : jobs_)
    if (job->unfinishedRun()) return true;
  return false;
}

void MultiCollection::stop() {
  for (const auto& job : jobs_) job->stop();
}

void MultiCollection::wait() {
  for (const auto& job : jobs_) job->wait();
}

bool MultiCollection::running() const {
  return std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->running(); });
}

std::vector<RunOutcome> MultiCollection::outcomes() const {
  std::vector<RunOutcome> outcomes;
  for (const auto& job : jobs_) outcomes.push_back(job->outcome());
  return outcomes;
}

RunOutcome MultiCollection::outcome() const {
  return combinedOutcome(outcomes());
}

std::vector<PlaceRecord> MultiCollection::records() const {
  std::vector<PlaceRecord> records;
  for (const auto& job : jobs_)
    for (PlaceRecord& record : job->records()) {
      record.serial = std::to_string(records.size() + 1);
      records.push_back(std::move(record));
    }
  return records;
}

MergedPlaces MultiCollection::merge(const std::vector<PlaceRecord>& records, MergeOptions options) {
  options.order = sources_;
  MergedPlaces merged = mergePlaces(records, options);
  if (sources_.size() < 2) return merged;
  RunEvent counts;
  counts.kind = RunEvent::Kind::Note;
  counts.message = mergeSummary(merged);
  for (const std::string& list : lists()) {
    auto run = store_.lastRun(list);
    if (!run) continue;
    StoreBatch batch;
    batch.list = list;
    batch.run = run->id;
    batch.events = {counts};
    store_.commit(batch);
  }
  return merged;
}

RunOutcome combinedOutcome(const std::vector<RunOutcome>& outcomes) {
  auto weight = [](RunEnd end) {
    switch (end) {
      case RunEnd::BrokeOff: return 3;
      case RunEnd::NoKeyLeft: return 2;
      case RunEnd::Stopped: return 1;
      case RunEnd::Completed: return 0;
    }
    return 0;
  };
  RunOutcome sum;
  for (const RunOutcome& o : outcomes) {
    if (weight(o.end) > weight(sum.end)) {
      sum.end = o.end;
      sum.reason = o.reason;
      sum.keyTails = o.keyTails;
    }
    sum.failed += o.failed;
    sum.retryable += o.retryable;
    sum.malformedReplies += o.malformedReplies;
    sum.skippedCities += o.skippedCities;
    sum.found += o.found;
    sum.cutByPageLimit += o.cutByPageLimit;
    sum.cutByServiceCap += o.cutByServiceCap;
    if (o.rectangles) sum.rectangles = sum.rectangles.value_or(0) + *o.rectangles;
    sum.requests += o.requests;
  }
  return sum;
}

std::string multiEndingText(const RunOutcome& outcome, const MergedPlaces& merged, int maxPages) {
  return collectEnding(outcome, maxPages).status + "\n" + mergeSummary(merged);
}

}  // namespace tessary
