#pragma once
// Where a coordinate run stands, "n/N", and how long the rest should take. The estimate
// follows the pace of the last half minute, so a run that slows down (a key dropped, a
// service answering "too fast") soon shows it instead of keeping its early promise.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace tessary::app {

class RunProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // A new run begins: the estimate forgets the last one.
  void restart();
  // How far the run is at `now`; call it about once a second while it runs.
  void sample(Clock::time_point now, std::size_t handled, std::size_t total);
  // "1234/5000，剩余约2分10秒"; while the pace is not yet known "1234/5000，剩余时间估算中";
  // with `running` false only "1234/5000". Empty before the first sample.
  std::string text(bool running) const;

 private:
  std::deque<std::pair<Clock::time_point, std::size_t>> samples_;
  std::size_t handled_ = 0;
  std::size_t total_ = 0;
};

// "2小时5分", "3分10秒", "40秒".
std::string durationText(std::chrono::seconds left);

}  // namespace tessary::app
