#pragma once
// A collection listener that keeps nothing and lets a benchmark wait for the run's end.

#include <condition_variable>
#include <mutex>

#include "collect/CollectionListener.h"

namespace tessary::testing {

class CollectionWaiter : public CollectionListener {
 public:
  void rowsAdded(std::size_t, const std::vector<Row>&) override {}
  void statusText(const std::string&) override {}
  void notice(const std::string&) override {}
  void progress(const std::string&, const std::string&, int) override {}
  void collectedCount(std::size_t) override {}
  void finished(const RunOutcome&) override {
    std::lock_guard lock(mutex_);
    done_ = true;
    cv_.notify_all();
  }
  // Until the run ends; then ready for the next run.
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
    done_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

}  // namespace tessary::testing
