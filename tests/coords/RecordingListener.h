#pragma once
// A listener that keeps what a run reported, mirroring the list as a window would.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "runs/RunListener.h"

namespace tessary::testing {

template <class Listener>
class Recording : public Listener {
 public:
  void rowsCleared() override {
    std::lock_guard lock(mutex_);
    rows_.clear();
    ++clears_;
  }
  void rowsAdded(std::size_t first, const std::vector<Row>& rows) override {
    std::size_t listed = 0;
    {
      std::lock_guard lock(mutex_);
      if (first != rows_.size()) outOfOrder_ = true;
      rows_.resize(first);
      rows_.insert(rows_.end(), rows.begin(), rows.end());
      listed = rows_.size();
    }
    if (onRowsAdded) onRowsAdded(listed);
  }
  void rowChanged(std::size_t index, const Row& row) override {
    std::size_t changes = 0;
    {
      std::lock_guard lock(mutex_);
      if (index < rows_.size()) rows_[index] = row;
      changes = ++changes_;
    }
    if (onRowChanged) onRowChanged(changes);
  }
  void statusText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(text);
    cv_.notify_all();
  }
  void notice(const std::string& text) override {
    std::lock_guard lock(mutex_);
    notices_.push_back(text);
  }
  void quotaText(const std::string& text) override {
    std::lock_guard lock(mutex_);
    quotaTexts_.push_back(text);
    cv_.notify_all();
  }
  // Each key's day apart from the rest of the log, which the tests compare whole.
  void logged(const RunEvent& event) override {
    std::lock_guard lock(mutex_);
    (event.kind == RunEvent::Kind::KeyDay ? keyDays_ : events_).push_back(event);
  }
  void rowProgress(const RunProgress& progress) override {
    std::lock_guard lock(mutex_);
    progress_.push_back(progress);
  }
  void finished(const RunOutcome& outcome) override {
    std::lock_guard lock(mutex_);
    finishedAt_ = std::chrono::steady_clock::now();
    outcome_ = outcome;
    stopped_ = outcome.end != RunEnd::Completed;
    ++finishes_;
    cv_.notify_all();
  }

  // Called on the run's own thread with the rows listed, or the row changes heard, so far: a
  // test that presses a button there (stop, start again) does so while the run is certainly
  // still going, however busy the machine.
  std::function<void(std::size_t listed)> onRowsAdded;
  std::function<void(std::size_t changes)> onRowChanged;

  // Waits until `count` runs have finished; false on timeout.
  bool waitFinished(int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return finishes_ >= count; });
  }

  // Waits until the status box has shown `text`; false on timeout.
  bool waitStatus(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return std::find(statuses_.begin(), statuses_.end(), text) != statuses_.end(); });
  }

  std::vector<Row> rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }
  std::vector<std::string> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  std::vector<RunEvent> keyDays() const {
    std::lock_guard lock(mutex_);
    return keyDays_;
  }
  std::vector<std::string> quotaTexts() const {
    std::lock_guard lock(mutex_);
    return quotaTexts_;
  }
  // Waits until a quota text beginning with `start` has come; false on timeout.
  bool waitQuotaText(const std::string& start, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      return std::any_of(quotaTexts_.begin(), quotaTexts_.end(), [&](const auto& text) { return text.starts_with(start); });
    });
  }
  std::vector<std::string> notices() const {
    std::lock_guard lock(mutex_);
    return notices_;
  }
  std::vector<RunEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RunProgress> rowProgressSeen() const {
    std::lock_guard lock(mutex_);
    return progress_;
  }
  RunOutcome outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
  }
  bool stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
  }
  int clears() const {
    std::lock_guard lock(mutex_);
    return clears_;
  }
  std::size_t changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
  }
  int finishes() const {
    std::lock_guard lock(mutex_);
    return finishes_;
  }
  // Rows arrived at another place than the end of the list.
  bool outOfOrder() const {
    std::lock_guard lock(mutex_);
    return outOfOrder_;
  }
  std::chrono::steady_clock::time_point finishedAt() const {
    std::lock_guard lock(mutex_);
    return finishedAt_;
  }

 protected:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Row> rows_;
  std::vector<std::string> statuses_;
  std::vector<std::string> notices_;
  std::vector<std::string> quotaTexts_;
  std::vector<RunEvent> keyDays_;
  std::vector<RunEvent> events_;
  std::vector<RunProgress> progress_;
  RunOutcome outcome_;
  std::chrono::steady_clock::time_point finishedAt_{};
  bool stopped_ = false;
  int finishes_ = 0;
  int clears_ = 0;
  std::size_t changes_ = 0;
  bool outOfOrder_ = false;
};

using RecordingListener = Recording<RunListener>;

}  // namespace tessary::testing
