#include "runs/RunLifecycle.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "net/Exchange.h"
#include "runs/KeyLedger.h"

namespace tessary {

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

void RunSession::commitThenTell(StoreBatch& batch, const std::function<void()>& tell) {
  if (!batch.empty()) run_.store_.commit(batch);
  tell();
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
      outcome_.quotaResetSeconds = quota.resetSeconds;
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
