#include "net/Pacer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

namespace tessary {

namespace {

std::atomic<bool> g_paced{true};
constexpr double kFloor = 1.0 / 8;           // never slower than an eighth of the pace
constexpr double kRecoveryPerSecond = 0.1;  // share of the pace regained each second

struct Registry {
  std::mutex mutex;
  std::map<std::pair<Service, std::string>, std::unique_ptr<Pacer>> pacers;
};

Registry& registry() {
  static Registry r;
  return r;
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
}

void Pacer::setAllowance(double perSecond) {
  std::lock_guard lock(mutex_);
  allowance_ = perSecond;
}

double Pacer::factor(Clock::time_point now) const {
  double since = std::chrono::duration<double>(now - slowedAt_).count();
  return std::min(1.0, slowedTo_ + kRecoveryPerSecond * std::max(0.0, since));
}

double Pacer::pace(Clock::time_point now) const {
  std::lock_guard lock(mutex_);
  if (allowance_ <= 0) return 0;
  const double f = factor(now);
  if (!g_paced && f >= 1) return 0;
  return allowance_ * kHeadroom * f;
}

bool Pacer::take(Clock::time_point now, Clock::time_point* next) {
  double perSecond = pace(now);
  std::lock_guard lock(mutex_);
  if (perSecond <= 0) return true;
  if (now < next_) {
    if (next) *next = next_;
    return false;
  }
  next_ = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
  return true;
}

bool Pacer::overLimit(Clock::time_point sentAt, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (sentAt < slowedAt_) return false;
  slowedTo_ = std::max(kFloor, factor(now) / 2);
  slowedAt_ = now;
  if (allowance_ > 0) {
    auto interval = std::chrono::duration<double>(1.0 / (allowance_ * kHeadroom * slowedTo_));
    next_ = std::max(next_, now + std::chrono::duration_cast<Clock::duration>(interval));
  }
  return true;
}

}  // namespace tessary
