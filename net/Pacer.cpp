#include "net/Pacer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace tessary {

namespace {

using Seconds = std::chrono::duration<double>;

std::atomic<bool> g_paced{true};
constexpr double kFloor = 1.0 / 32;          // never slower than this share of the pace
constexpr double kRecoveryPerSecond = 0.1;  // unpaced: share of the pace regained each second
// After a slowdown the pace creeps up by this log factor an answer (a tenth of a percent), the
// creep doubling every kCreepDoubling answers: from 90% of the limit to the limit in about 100
// answers, so that one refusal in a hundred or so finds the limit again, while a limit raised
// meanwhile is reached within a few hundred answers.
constexpr double kFirstCreep = 0.001;
constexpr int kCreepDoubling = 50;
// What the service let through is measured over at least this long, and over at least this many
// turns at the pace: a service counts in windows of a second or more.
constexpr Seconds kShortestMeasure{2.0};
constexpr double kTurnsMeasured = 8;
constexpr Seconds kKept{60.0};  // sends and answers are remembered this long, at most kKeptCount
constexpr std::size_t kKeptCount = 4096;

struct Registry {
  std::mutex mutex;
  std::map<std::pair<Service, std::string>, std::unique_ptr<Pacer>> pacers;
};

Registry& registry() {
  static Registry r;
  return r;
}

void keepRecent(std::deque<Pacer::Clock::time_point>& times, Pacer::Clock::time_point now) {
  while (!times.empty() && (times.size() > kKeptCount || now - times.front() > kKept)) times.pop_front();
}

}  // namespace

Pacer::Pacer(double allowance) : allowance_(allowance) {}

Pacer& Pacer::of(Service service, const std::string& key) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto& pacer = r.pacers[{service, key}];
  if (!pacer) pacer = std::make_unique<Pacer>();
  return *pacer;
}

void Pacer::setAllPaced(bool paced) {
  g_paced = paced;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  for (auto& [id, pacer] : r.pacers) pacer->forgetSlowdowns();
}

bool Pacer::allPaced() { return g_paced.load(); }

void Pacer::forgetSlowdowns() {
  std::lock_guard lock(mutex_);
  next_ = {};
  slowedAt_ = {};
  slowedTo_ = 1;
  limit_ = 0;
  creep_ = 0;
  answersSinceSlowdown_ = 0;
  sent_.clear();
  answered_.clear();
}

void Pacer::setAllowance(double perSecond) {
  std::lock_guard lock(mutex_);
  allowance_ = perSecond;
}

double Pacer::learnedLimit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

double Pacer::recovery(Clock::time_point now) const {
  const double since = Seconds(now - slowedAt_).count();
  return std::min(1.0, slowedTo_ + kRecoveryPerSecond * std::max(0.0, since));
}

double Pacer::paceLocked(Clock::time_point now) const {
  if (allowance_ <= 0) return 0;
  const double full = allowance_ * kHeadroom;
  if (!g_paced) {
    // Unpaced, only the service's own word holds a key back, and only until it has recovered.
    const double f = recovery(now);
    return f >= 1 ? 0 : full * f;
  }
  if (limit_ <= 0) return full;
  return std::clamp(kHeadroom * limit_ * std::exp(creep_), full * kFloor, full);
}

double Pacer::pace(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  return paceLocked(now);
}

bool Pacer::take(Clock::time_point now, Clock::time_point* next) {
  std::lock_guard lock(mutex_);
  const double perSecond = paceLocked(now);
  if (perSecond > 0 && now < next_) {
    if (next) *next = next_;
    return false;
  }
  if (perSecond > 0) next_ = now + std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / perSecond));
  sent_.push_back(now);
  keepRecent(sent_, now);
  return true;
}

double Pacer::letThrough(Clock::time_point sentAt) const {
  const double perSecond = paceLocked(sentAt);
  const Seconds span = std::max(kShortestMeasure, Seconds(perSecond > 0 ? kTurnsMeasured / perSecond : 0.0));
  const Clock::time_point from = sentAt - std::chrono::duration_cast<Clock::duration>(span);
  // The key may have been idle for part of the span: it counts from the first turn taken in it.
  auto first = std::find_if(sent_.begin(), sent_.end(), [&](Clock::time_point t) { return t >= from; });
  if (first == sent_.end() || *first >= sentAt) return 0;
  const std::size_t through =
      std::count_if(answered_.begin(), answered_.end(), [&](Clock::time_point t) { return t >= from && t < sentAt; });
  return static_cast<double>(through) / std::max(1.0, Seconds(sentAt - *first).count());
}

void Pacer::answered(Clock::time_point sentAt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  answered_.push_back(sentAt);
  keepRecent(answered_, now);
  if (limit_ <= 0 || sentAt < slowedAt_) return;
  creep_ += creepStep_;
  if (++answersSinceSlowdown_ % kCreepDoubling == 0) creepStep_ *= 2;
  // Crept past the published allowance without a refusal: the limit no longer holds.
  if (kHeadroom * limit_ * std::exp(creep_) >= allowance_ * kHeadroom) limit_ = 0;
}

bool Pacer::overLimit(Clock::time_point sentAt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (sentAt < slowedAt_) return false;
  const double full = allowance_ * kHeadroom;
  const double before = g_paced ? paceLocked(now) : full * recovery(now);
  // What the service let through is its limit; where it let nothing through, half of what was
  // sent. Either way the pace goes down.
  const double through = letThrough(sentAt);
  double limit = through > 0 ? through : before / 2;
  if (before > 0) limit = std::min(limit, before);
  limit_ = std::max(limit, full * kFloor / kHeadroom);
  creep_ = 0;
  creepStep_ = kFirstCreep;
  answersSinceSlowdown_ = 0;
  slowedTo_ = std::max(kFloor, recovery(now) / 2);
  slowedAt_ = now;
  const double after = paceLocked(now);
  if (after > 0)
    next_ = std::max(next_, now + std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / after)));
  return true;
}

}  // namespace tessary
