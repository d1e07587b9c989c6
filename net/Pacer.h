#pragma once
// Request pacing per service and key: one turn at a time at 90% of the rate the service allows
// the key (the headroom keeps a little jitter from being refused). The pacers are shared by
// every run in the process, since the services count requests per key and two pages may use the
// same key at once. An over-limit reply halves the pace; it recovers by a tenth of the allowance
// each second.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "net/ServiceAddress.h"

namespace tessary {

class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr double kHeadroom = 0.9;

  explicit Pacer(double allowance = 0);

  // The pacer of `key` ("" for services that take none) at `service`, for the whole process.
  static Pacer& of(Service service, const std::string& key);
  // Tests and benchmarks that measure something else switch the pace off. A key the service
  // calls too fast still slows down until it has recovered: that is the service's word, not our
  // pace. Switching either way forgets every slowdown, so that one test's over-limit replies do
  // not slow the next.
  static void setAllPaced(bool paced);
  static bool allPaced();

  // Requests a second the service allows the key; <= 0: not paced.
  void setAllowance(double perSecond);
  // Takes the turn when it has come and returns true; otherwise returns false and, when `next`
  // is given, sets it to when the turn comes.
  bool take(Clock::time_point now, Clock::time_point* next = nullptr);
  // The service answered "over the limit" to a request sent at `sentAt`: halves the pace and
  // returns true. Replies to requests sent before the last slowdown do not slow the pace again
  // (false): they were on their way before it.
  bool overLimit(Clock::time_point sentAt, Clock::time_point now = Clock::now());
  // Requests a second at `now`, slowdowns included; 0 when not paced.
  double pace(Clock::time_point now) const;

 private:
  double factor(Clock::time_point now) const;
  void forgetSlowdowns();

  mutable std::mutex mutex_;
  double allowance_ = 0;
  Clock::time_point next_{};
  Clock::time_point slowedAt_{};
  double slowedTo_ = 1;  // share of the pace right after the last slowdown
};

}  // namespace tessary
