#include "runs/RunLifecycle.h"

#include <exception>
#include <utility>

#include "net/Exchange.h"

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

void RunSession::publish() {
  run_.publish(outcome_);
}

void RunSession::setStatus(const std::string& text) {
  run_.setStatus(text);
}

void RunSession::runExchange(ExchangeJob& job, ExchangeSettings settings, const std::function<void(Exchange&)>& plan) {
  settings.stop = &run_.stop_;
  Exchange exchange(job, std::move(settings));
  plan(exchange);
  switch (exchange.run()) {
    case ExchangeEnd::Done:
      outcome_.end = RunEnd::Completed;
      break;
    case ExchangeEnd::Stopped:
      outcome_.end = RunEnd::Stopped;
      break;
    case ExchangeEnd::NoKeyLeft:
      outcome_.end = RunEnd::NoKeyLeft;
      break;
  }
  outcome_.requests = exchange.requests();
  outcome_.reason = exchange.noKeyReason();
  outcome_.keyTails = exchange.droppedKeys();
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
