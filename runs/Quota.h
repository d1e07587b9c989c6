#pragma once
// Daily quotas as a part of every keyed run: which quota a run's requests count against, when
// quotas renew (00:00 China time unless keys.ini says "quota_reset=HH:MM" for the service), what
// a key may ask a day (the ledger's record of earlier days, else the service's published
// allowance), and the texts: the estimate before a run and the wait for the next reset.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runs/RunStore.h"

namespace tessary {

using WallClock = std::chrono::system_clock;

// What a keyed run knows of its keys' daily quotas.
struct QuotaSettings {
  // The quota its requests count against, a daily allowance per key of its own ("tencent-place":
  // a place search's ends in "-place", its answers bring places); empty: none (a keyless run).
  // The run sets it from its service's record, with the allowance the service publishes for a
  // personal key a day (0: none published).
  std::string service;
  long perDay = 0;
  int resetSeconds = 0;   // when quotas renew, in seconds after 00:00 China time
  bool waitForReset = false;  // when every key's day is over, wait for the reset and go on
  // The wall clock the wait goes by; unset: the system's. Tests move it as a machine's sleep does.
  std::function<WallClock::time_point()> clock;

  WallClock::time_point now() const { return clock ? clock() : WallClock::now(); }
};

// "2026-12-13": the quota day `at` belongs to, China time, a day beginning at the reset.
std::string quotaDay(WallClock::time_point at, int resetSeconds);
// The first reset after `at`.
WallClock::time_point nextReset(WallClock::time_point at, int resetSeconds);
// The time of day of `at` in China, as seconds after 00:00.
int secondsOfChinaDay(WallClock::time_point at);
// After a reset, a service that still refuses is asked again every few minutes for this long,
// in case it renews its quotas late.
inline constexpr std::chrono::minutes kLateRenewal{60};
inline constexpr std::chrono::minutes kLateRenewalRetry{5};
// "HH:MM" or "HH:MM:SS" as seconds after midnight; nothing for anything else.
std::optional<int> parseResetTime(std::string_view text);
// "00:00", or "00:00:30" where the reset has seconds.
std::string resetTimeText(int resetSeconds);

// "配额已用完，将于 00:00 自动继续（剩余 5小时12分）".
std::string quotaWaitText(int resetSeconds, std::chrono::seconds left);

// What the key gets through a day: the most it got through on a day it used up (the ledger's
// `days`), else the published allowance (`published`, 0: none); nothing when neither is known.
std::optional<long> dailyRequests(const std::vector<KeyDay>& days, long published);

// "现有2个密钥每日约400次，约需4天"; empty without `perDay`.
std::string quotaDaysText(long requests, std::size_t keys, std::optional<long> perDay);
// "约1300次请求；现有2个密钥每日约400次，约需4天" ("至少约..." when more may follow); without
// `perDay`, the requests alone.
std::string quotaEstimateText(long requests, bool atLeast, std::size_t keys, std::optional<long> perDay);

// The run log's entry for a key's day: "密钥(尾号abcd) 2026-12-13：请求50次，地点980个，被拒1次，配额已用完".
std::string keyDayText(const KeyDay& day, bool countsPlaces);

}  // namespace tessary
