#include "runs/RunLifecycle.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "net/Exchange.h"
#include "net/KeyPool.h"

namespace tessary {

// Stands between the engine and a keyed run's job: counts what each key's answers bring, and
// writes each key's day to the store's ledger as it goes (about once a second, and at once when
// a key's day ends), so that a killed run loses at most a second of it.
class KeyLedger : public ExchangeJob {
 public:
  KeyLedger(RunSession& session, ExchangeJob& job, const QuotaSettings& quota)
      : session_(session), job_(job), quota_(quota) {}

  // What the ledger knows of each key's daily allowance. A key whose day the ledger has as over
  // still asks once: its quota may have been raised since.
  void attach(Exchange& exchange) {
    exchange_ = &exchange;
    if (quota_.service.empty()) return;
    for (const auto& [key, use] : exchange.keyUse())
      perDay_.push_back(dailyRequests(session_.store().keyDays(quota_.service, keyHash(key)), quota_.service));
  }

  // The keys' daily allowance together; nothing when one of them is unknown.
  std::optional<long> perDay() const {
    long sum = 0;
    for (const auto& one : perDay_) {
      if (!one) return std::nullopt;
      sum += *one;
    }
    return sum;
  }
  std::size_t keys() const { return perDay_.size(); }
  bool counting() const { return !quota_.service.empty() && !perDay_.empty(); }

  // Writes what the keys did since the last write.
  void write() {
    lastWrite_ = std::chrono::steady_clock::now();
    if (!counting()) return;
    dayEndsWritten_ = exchange_->dayEnds();
    for (const auto& [key, use] : exchange_->keyUse()) {
      KeyDay& written = written_[key];
      KeyDay counts;
      counts.requests = use.requests - written.requests;
      counts.refusals = use.refusals - written.refusals;
      counts.places = places_[key] - written.places;
      counts.state = use.day == KeyUse::Day::Over          ? KeyDayState::Over
                     : use.day == KeyUse::Day::AccountOver ? KeyDayState::AccountOver
                                                           : KeyDayState::Open;
      if (counts.requests == 0 && counts.refusals == 0 && counts.places == 0 && counts.state == written.state) continue;
      // Named only when written: a pool of many keys, most of them idle, is no work a second.
      counts.service = quota_.service;
      counts.keyHash = keyHash(key);
      counts.keyTail = keyTail(key);
      counts.day = day();
      session_.store().addKeyDay(counts);
      written.requests = use.requests;
      written.refusals = use.refusals;
      written.places = places_[key];
      written.state = counts.state;
    }
  }

  // The day is over for every key, or the session ends: the ledger is brought up to date, and
  // the log gets each key that did something that day, where the quota counted (a key's day
  // ended, or the run took a tenth of the keys' day or more).
  void logDay(bool countsPlaces) {
    write();
    if (!counting() || !quotaCounted()) return;
    StoreBatch batch;
    batch.list = session_.list();
    batch.run = session_.runId();
    for (const auto& [key, use] : exchange_->keyUse()) {
      const KeyDay& day = written_[key];
      if (day.requests == 0 && day.state == KeyDayState::Open) continue;
      KeyDay shown = day;
      shown.keyTail = keyTail(key);
      shown.day = day_.empty() ? this->day() : day_;
      RunEvent event;
      event.kind = RunEvent::Kind::KeyDay;
      event.message = keyDayText(shown, countsPlaces);
      batch.events.push_back(std::move(event));
    }
    if (batch.events.empty() || !batch.run) return;
    session_.store().commit(batch);
    for (const RunEvent& event : batch.events) session_.listener().logged(event);
  }

  bool quotaCounted() {
    long requests = 0;
    for (const auto& [key, day] : written_) {
      quotaMet_ = quotaMet_ || day.state != KeyDayState::Open;  // and the days after it count too
      requests += day.requests;
    }
    const std::optional<long> day = perDay();
    return quotaMet_ || !day || requests * 10 >= *day;
  }

  // After the reset: counting starts afresh, on the new day.
  void newDay() {
    written_.clear();
    places_.clear();
    day_.clear();
  }

  WebRequest request(std::uint64_t item, const std::string& key) override { return job_.request(item, key); }
  ReplyVerdict classify(std::uint64_t item, const Endpoint& endpoint, const std::string& body) override {
    return job_.classify(item, endpoint, body);
  }
  void outcome(std::uint64_t item, const ItemOutcome& outcome) override {
    const std::size_t before = session_.outcome().found;
    job_.outcome(item, outcome);
    if (outcome.kind == ItemOutcome::Kind::Answered)
      places_[outcome.key] += static_cast<long>(session_.outcome().found - std::min(before, session_.outcome().found));
  }
  void roundEnded() override {
    job_.roundEnded();
    if (!counting()) return;
    // A key's day that ended is written at once; the rest about once a second. A round comes
    // every few milliseconds: it never looks at every key.
    const bool dayEnded = exchange_->dayEnds() != dayEndsWritten_;
    if (dayEnded || std::chrono::steady_clock::now() - lastWrite_ >= std::chrono::seconds(1)) write();
  }
  void keyDropped(const std::string& text) override { job_.keyDropped(text); }
  void keptTooFast(const std::string& text) override { job_.keptTooFast(text); }
  void refill() override { job_.refill(); }

 private:
  // The day the counts belong to: the one the session's day began on, until the reset.
  std::string day() {
    if (day_.empty()) day_ = quotaDay(quota_.now(), quota_.resetSeconds);
    return day_;
  }

  RunSession& session_;
  ExchangeJob& job_;
  const QuotaSettings quota_;
  Exchange* exchange_ = nullptr;
  std::vector<std::optional<long>> perDay_;
  std::map<std::string, KeyDay> written_;  // per key: what the ledger has of this day
  std::map<std::string, long> places_;
  std::string day_;
  bool quotaMet_ = false;           // a key's day ended in this session
  std::size_t dayEndsWritten_ = 0;  // the exchange's count of ended days, when last written
  std::chrono::steady_clock::time_point lastWrite_ = std::chrono::steady_clock::now();
};

RunStore& RunSession::store() const {
  return run_.store_;
}

const std::string& RunSession::list() const {
  return run_.list_;
}

RunListener& RunSession::listener() const {
  return run_.listener_;
}

void RunSession::record(const std::map<std::string, std::string>& inputs) {
  runId_ = run_.store_.beginRun(run_.list_, inputs);
}

bool RunSession::stopping() const {
  return run_.stop_.load();
}

void RunSession::publish() {
  run_.publish(outcome_);
}

void RunSession::setStatus(const std::string& text) {
  run_.setStatus(text);
}

void RunSession::runExchange(ExchangeJob& job, ExchangeSettings settings, const std::function<void(Exchange&)>& plan,
                             const QuotaSettings& quota) {
  settings.stop = &run_.stop_;
  KeyLedger ledger(*this, job, quota);
  Exchange exchange(ledger, std::move(settings));
  ledger.attach(exchange);
  ledger_ = &ledger;
  struct Detach {
    KeyLedger*& ledger;
    ~Detach() { ledger = nullptr; }
  } detach{ledger_};
  plan(exchange);
  // The log's places are collected places: a coordinate run counts its rows at its end.
  const bool countsPlaces = quota.service.ends_with("-place");
  ExchangeEnd end = exchange.run();
  WallClock::time_point lastReset{};  // the reset the run last waited for
  while (end == ExchangeEnd::DayOver) {
    ledger.logDay(countsPlaces);
    if (!quota.waitForReset) break;
    // A service whose quotas renew a little after the reset refuses again at once: in the hour
    // after the reset the run asks again every few minutes instead of waiting a whole day.
    const WallClock::time_point now = quota.now();
    WallClock::time_point until;
    int shownTime = quota.resetSeconds;
    if (lastReset != WallClock::time_point{} && now < lastReset + kLateRenewal) {
      until = std::chrono::ceil<std::chrono::minutes>(now + kLateRenewalRetry);
      shownTime = secondsOfChinaDay(until);
    } else {
      lastReset = nextReset(now, quota.resetSeconds);
      // A moment past the reset, so that the service has renewed the quotas when the run asks again.
      until = lastReset + std::chrono::seconds(2);
    }
    if (!waitUntil(quota, until, shownTime)) break;
    exchange.newDay();
    ledger.newDay();
    end = exchange.run();
  }
  if (end != ExchangeEnd::DayOver) ledger.logDay(countsPlaces);
  switch (end) {
    case ExchangeEnd::Done:
      outcome_.end = RunEnd::Completed;
      break;
    case ExchangeEnd::Stopped:
      outcome_.end = RunEnd::Stopped;
      break;
    case ExchangeEnd::NoKeyLeft:
      outcome_.end = RunEnd::NoKeyLeft;
      break;
    case ExchangeEnd::DayOver:
      outcome_.end = stopping() ? RunEnd::Stopped : RunEnd::NoKeyLeft;
      break;
  }
  outcome_.requests = exchange.requests();
  outcome_.reason = exchange.noKeyReason();
  outcome_.keyTails = exchange.droppedKeys();
}

ExchangeEnd RunSession::runBeside(ExchangeJob& job, ExchangeSettings settings,
                                  const std::function<void(Exchange&)>& plan, const QuotaSettings& quota) {
  settings.stop = &run_.stop_;
  KeyLedger ledger(*this, job, quota);
  Exchange exchange(ledger, std::move(settings));
  ledger.attach(exchange);
  plan(exchange);
  const ExchangeEnd end = exchange.run();
  ledger.logDay(quota.service.ends_with("-place"));
  return end;
}

void RunSession::estimate(long requests, bool atLeast) {
  if (!ledger_ || !ledger_->counting()) return;
  const std::optional<long> perDay = ledger_->perDay();
  const std::string text = quotaEstimateText(requests, atLeast, ledger_->keys(), perDay);
  // The status box keeps its running text for a run far within the keys' day: there the
  // estimate would only crowd it. The command line says it whatever the size.
  if (!perDay || requests * 10 >= *perDay)
    tellQuota(text);
  else
    listener().quotaText(text);
}

std::string RunSession::quotaDays(long requests) const {
  if (!ledger_ || !ledger_->counting()) return {};
  return quotaDaysText(requests, ledger_->keys(), ledger_->perDay());
}

void RunSession::tellQuota(const std::string& text) {
  setStatus(text);
  listener().quotaText(text);
}

bool RunSession::waitUntil(const QuotaSettings& quota, WallClock::time_point until, int shownTime) {
  std::string shown;
  while (!stopping()) {
    const WallClock::time_point now = quota.now();
    if (now >= until) return true;
    const std::string text =
        quotaWaitText(shownTime, std::chrono::ceil<std::chrono::seconds>(until - now));
    if (text != shown) tellQuota(shown = text);
    // Short steps: a stop is seen within a second, and after a sleep of the machine the
    // wall clock says at once that the reset has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return false;
}

RunLifecycle::RunLifecycle(RunListener& listener, RunStore& store, std::string list)
    : listener_(listener), store_(store), list_(std::move(list)) {}

RunLifecycle::~RunLifecycle() {
  stop();
  wait();
}

void RunLifecycle::stop() {
  if (running_) stop_ = true;
}

void RunLifecycle::wait() {
  if (worker_.joinable()) worker_.join();
}

void RunLifecycle::clear() {
  stop();
  wait();
  store_.clearRows(list_);
  listener_.rowsCleared();
}

std::string RunLifecycle::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

RunOutcome RunLifecycle::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

void RunLifecycle::startWorker(std::int64_t continues, std::string runningText, Work work, Wording wording) {
  wait();
  stop_ = false;
  running_ = true;
  publish({});
  worker_ =
      std::thread(&RunLifecycle::work, this, continues, std::move(runningText), std::move(work), std::move(wording));
}

std::optional<RunRecord> RunLifecycle::unfinishedRecord() const {
  if (running_) return std::nullopt;
  auto run = store_.lastRun(list_);
  if (!run || !run->unfinished()) return std::nullopt;
  return run;
}

void RunLifecycle::work(std::int64_t continues, const std::string& runningText, const Work& work,
                        const Wording& wording) {
  RunSession session(*this, continues);
  RunOutcome& outcome = session.outcome();
  try {
    setStatus(runningText);
    if (continues) store_.setRunState(continues, RunState::Running, "");
    work(session);
  } catch (const std::exception& e) {
    // A full disk or out of memory, for one: tell the user instead of ending silently, and do
    // not claim completion.
    outcome.end = RunEnd::BrokeOff;
    outcome.reason = e.what();
  }
  if (stop_ && outcome.end == RunEnd::Completed) outcome.end = RunEnd::Stopped;

  publish(outcome);
  const EndingTexts ending = wording(outcome);
  try {
    if (session.runId())
      store_.setRunState(session.runId(), outcome.resumable() ? RunState::Unfinished : RunState::Completed,
                         ending.status);
  } catch (const std::exception&) {
    // The run's state stays "running" in the store: it counts as unfinished, as it should.
  }
  setStatus(ending.status);
  if (!ending.notice.empty()) listener_.notice(ending.notice);
  running_ = false;
  listener_.finished(outcome);
}

void RunLifecycle::setStatus(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    status_ = text;
  }
  listener_.statusText(text);
}

void RunLifecycle::publish(const RunOutcome& outcome) {
  std::lock_guard lock(mutex_);
  outcome_ = outcome;
}

}  // namespace tessary
