#include "runs/Quota.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tessary {

namespace {

constexpr std::chrono::hours kChinaOffset{8};
constexpr long kDaySeconds = 24 * 3600;

// Seconds since the epoch, shifted so that a whole number of days lands on a reset.
long long sinceReset(WallClock::time_point at, int resetSeconds) {
  return std::chrono::floor<std::chrono::seconds>(at + kChinaOffset).time_since_epoch().count() - resetSeconds;
}

long long floorDiv(long long a, long long b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

}  // namespace

std::string quotaDay(WallClock::time_point at, int resetSeconds) {
  const long long day = floorDiv(sinceReset(at, resetSeconds), kDaySeconds);
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{day}}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

WallClock::time_point nextReset(WallClock::time_point at, int resetSeconds) {
  const long long since = sinceReset(at, resetSeconds);
  const long long next = (floorDiv(since, kDaySeconds) + 1) * kDaySeconds + resetSeconds;
  return WallClock::time_point{std::chrono::seconds{next}} - kChinaOffset;
}

int secondsOfChinaDay(WallClock::time_point at) {
  const long long since = sinceReset(at, 0);
  return static_cast<int>(since - floorDiv(since, kDaySeconds) * kDaySeconds);
}

std::optional<int> parseResetTime(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  std::size_t at = 0;
  while (count < 3) {
    if (at + 2 > text.size() || !std::isdigit(static_cast<unsigned char>(text[at])) ||
        !std::isdigit(static_cast<unsigned char>(text[at + 1])))
      return std::nullopt;
    parts[count++] = (text[at] - '0') * 10 + (text[at + 1] - '0');
    at += 2;
    if (at == text.size()) break;
    if (text[at++] != ':') return std::nullopt;
  }
  if (at != text.size() || count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

std::string resetTimeText(int resetSeconds) {
  char text[16];
  if (resetSeconds % 60)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", resetSeconds / 3600, resetSeconds / 60 % 60, resetSeconds % 60);
  else
    std::snprintf(text, sizeof text, "%02d:%02d", resetSeconds / 3600, resetSeconds / 60 % 60);
  return text;
}

std::string quotaWaitText(int resetSeconds, std::chrono::seconds left) {
  const long long seconds = std::max<long long>(0, left.count());
  std::string remaining;
  if (seconds < 60) {
    remaining = std::to_string(seconds) + "秒";
  } else {
    const long long minutes = (seconds + 59) / 60;  // a part of a minute is still to wait
    if (minutes >= 60) remaining = std::to_string(minutes / 60) + "小时";
    remaining += std::to_string(minutes % 60) + "分";
  }
  return "配额已用完，将于 " + resetTimeText(resetSeconds) + " 自动继续（剩余 " + remaining + "）";
}

std::optional<long> dailyRequests(const std::vector<KeyDay>& days, long published) {
  std::optional<long> best;
  for (const KeyDay& day : days)
    if (day.state != KeyDayState::Open) best = std::max(best.value_or(0), day.requests - day.refusals);
  if (best) return best;
  return published > 0 ? std::optional<long>(published) : std::nullopt;
}

std::string quotaDaysText(long requests, std::size_t keys, std::optional<long> perDay) {
  if (!perDay || *perDay <= 0 || keys == 0) return {};
  const long days = std::max<long>(1, (requests + *perDay - 1) / *perDay);
  return "现有" + std::to_string(keys) + "个密钥每日约" + std::to_string(*perDay) + "次，约需" + std::to_string(days) + "天";
}

std::string quotaEstimateText(long requests, bool atLeast, std::size_t keys, std::optional<long> perDay) {
  const std::string text = std::string(atLeast ? "至少" : "") + "约" + std::to_string(requests) + "次请求";
  const std::string days = quotaDaysText(requests, keys, perDay);
  return days.empty() ? text : text + "；" + days;
}

std::string keyDayText(const KeyDay& day, bool countsPlaces) {
  std::string text = "密钥(尾号" + day.keyTail + ") " + day.day + "：请求" + std::to_string(day.requests) + "次";
  if (countsPlaces) text += "，地点" + std::to_string(day.places) + "个";
  text += "，被拒" + std::to_string(day.refusals) + "次";
  if (day.state == KeyDayState::Over) text += "，当日配额已用完";
  if (day.state == KeyDayState::AccountOver) text += "，账号当日配额已用完";
  return text;
}

}  // namespace tessary
