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
// Far over the limit (the service let through less than half of what was sent), the pace goes to
// this share of what it let through; near it, to this share of the pace refused.
constexpr double kFarOver = 0.5;
constexpr double kUnder = 0.9;
// After a slowdown each answer raises the pace by a few percent until it is this share of the pace
// refused; from there by a tenth of a percent, the step doubling every kCreepDoubling answers:
// about a hundred answers to reach the refused pace again, so that a steady limit costs a refusal
// in a hundred or so, while a limit raised meanwhile is reached within a few hundred answers.
constexpr double kClimb = 0.03;
constexpr double kClimbTo = 0.92;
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
  slowed_ = 0;
  refused_ = 0;
  answersSinceSlowdown_ = 0;
  sent_.clear();
  answered_.clear();
}

void Pacer::setAllowance(double perSecond) {
  std::lock_guard lock(mutex_);
  allowance_ = perSecond;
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
  return slowed_ > 0 ? std::clamp(slowed_, full * kFloor, full) : full;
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
  if (slowed_ <= 0 || sentAt < slowedAt_) return;
  if (slowed_ < kClimbTo * refused_) {
    slowed_ = std::min(slowed_ * (1 + kClimb), kClimbTo * refused_);
  } else {
    slowed_ *= std::exp(creepStep_);
    if (++answersSinceSlowdown_ % kCreepDoubling == 0) creepStep_ *= 2;
  }
  // Back at the published pace: no limit holds it back any more.
  if (slowed_ >= allowance_ * kHeadroom) slowed_ = 0;
}

bool Pacer::overLimit(Clock::time_point sentAt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (sentAt < slowedAt_) return false;
  const double full = allowance_ * kHeadroom;
  const double before = g_paced ? paceLocked(now) : full * recovery(now);
  // Far over, what the service let through says where its limit is; near it, a little less than
  // was sent is right; with nothing let through, half.
  const double through = letThrough(sentAt);
  double after = through <= 0 ? before / 2 : through < kFarOver * before ? kUnder * through : kUnder * before;
  after = std::max(std::min(after, kUnder * before), full * kFloor);
  slowed_ = after;
  refused_ = before;
  creepStep_ = kFirstCreep;
  answersSinceSlowdown_ = 0;
  slowedTo_ = std::max(kFloor, recovery(now) / 2);
  slowedAt_ = now;
  const double perSecond = paceLocked(now);
  if (perSecond > 0)
    next_ = std::max(next_, now + std::chrono::duration_cast<Clock::duration>(Seconds(1.0 / perSecond)));
  return true;
}

}  // namespace tessary
