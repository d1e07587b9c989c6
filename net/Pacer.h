#pragma once
// Request pacing per service and key: one turn at a time at 90% of the rate the service allows
// the key (the headroom keeps a little jitter from being refused). The pacers are shared by
// every run in the process, since the services count requests per key and two pages may use the
// same key at once.
//
// A key's real limit may be lower than the published one (a key shared with another program, a
// service that lowered it). A "too fast" reply tells the pacer how many of the key's recent
// requests the service let through: far over it, the pace goes to 90% of that rate; near it, 10%
// down. It then climbs back quickly to just under the pace that was refused, and from there
// creeps up, slowly at first and faster the longer nothing is refused, so that a steady limit
// costs a refusal only now and then and a limit raised again is found again.

#include <chrono>
#include <deque>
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
  // calls too fast still slows down until it has recovered (a tenth of the pace each second):
  // that is the service's word, not our pace. Switching either way forgets every slowdown and
  // every limit learned, so that one test's over-limit replies do not slow the next.
  static void setAllPaced(bool paced);
  static bool allPaced();

  // Requests a second the service allows the key; <= 0: not paced.
  void setAllowance(double perSecond);
  // Takes the turn when it has come and returns true; otherwise returns false and, when `next`
  // is given, sets it to when the turn comes.
  bool take(Clock::time_point now, Clock::time_point* next = nullptr);
  // The service answered a request sent at `sentAt` (anything but "too fast"). Answers count
  // for what the service lets through, and let the pace creep up again after a slowdown.
  void answered(Clock::time_point sentAt, Clock::time_point now = Clock::now());
  // The service answered "over the limit" to a request sent at `sentAt`: the pace settles under
  // the rate the service let through, and true is returned. Replies to requests sent before the
  // last slowdown do not slow the pace again (false): they were on their way before it.
  bool overLimit(Clock::time_point sentAt, Clock::time_point now = Clock::now());
  // Requests a second at `now`, slowdowns included; 0 when not paced.
  double pace(Clock::time_point now) const;

 private:
  double paceLocked(Clock::time_point now) const;
  double recovery(Clock::time_point now) const;
  // Requests a second the service let through around `sentAt`, from the answers to the
  // requests sent shortly before it; 0 when none was answered.
  double letThrough(Clock::time_point sentAt) const;
  void forgetSlowdowns();

  mutable std::mutex mutex_;
  double allowance_ = 0;
  Clock::time_point next_{};
  Clock::time_point slowedAt_{};
  double slowedTo_ = 1;  // unpaced: share of the pace right after the last slowdown
  double slowed_ = 0;    // the pace the refusals allow, requests a second; 0: the published one
  double refused_ = 0;   // the pace a request was last refused at
  double creepStep_ = 0;  // the creep of each answer past the refused pace, doubling as answers go on
  int answersSinceSlowdown_ = 0;
  std::deque<Clock::time_point> sent_;      // turns taken lately
  std::deque<Clock::time_point> answered_;  // when the requests answered lately were sent
};

}  // namespace tessary
