#include "app/RunProgress.h"

#include <cmath>

namespace tessary::app {
namespace {

constexpr auto kWindow = std::chrono::seconds(30);
// Less than this behind the estimate and it is a guess: the first batches come back together.
constexpr auto kLeastSpan = std::chrono::seconds(3);

}  // namespace

void RunProgress::restart() {
  samples_.clear();
  handled_ = total_ = 0;
}

void RunProgress::sample(Clock::time_point now, std::size_t handled, std::size_t total) {
  // A list replaced under the run (fewer rows handled than before) starts a new estimate.
  if (handled < handled_) samples_.clear();
  handled_ = handled;
  total_ = total;
  samples_.emplace_back(now, handled);
  while (samples_.size() > 2 && now - samples_[1].first >= kWindow) samples_.pop_front();
}

std::string RunProgress::text(bool running) const {
  if (samples_.empty()) return {};
  std::string text = std::to_string(handled_) + "/" + std::to_string(total_);
  if (!running || handled_ >= total_) return text;
  const auto& [then, handledThen] = samples_.front();
  const auto span = samples_.back().first - then;
  const std::size_t done = handled_ - handledThen;
  if (span < kLeastSpan || done == 0) return text + "，剩余时间估算中";
  const double perSecond = static_cast<double>(done) / std::chrono::duration<double>(span).count();
  const auto left = static_cast<long long>(std::ceil(static_cast<double>(total_ - handled_) / perSecond));
  return text + "，剩余约" + durationText(std::chrono::seconds(left));
}

std::string durationText(std::chrono::seconds left) {
  const long long s = left.count();
  if (s >= 3600) return std::to_string(s / 3600) + "小时" + std::to_string(s % 3600 / 60) + "分";
  if (s >= 60) return std::to_string(s / 60) + "分" + std::to_string(s % 60) + "秒";
  return std::to_string(s) + "秒";
}

}  // namespace tessary::app
