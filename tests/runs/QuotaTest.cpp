// Daily quotas: quota days and resets in China time, the texts a run shows, what the ledger
// knows of a key's day, and the ledger in the store.

#include <gtest/gtest.h>

#include "net/KeyPool.h"
#include "runs/Quota.h"
#include "store/SqliteStore.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

// 2026-12-13 15:30:00 UTC is 23:30 China time.
const WallClock::time_point kEvening = WallClock::time_point{std::chrono::sys_days{std::chrono::year{2026} / 12 / 13}} + 15h + 30min;

TEST(Quota, DaysAndResetsFollowChinaTime) {
  struct Case {
    WallClock::time_point at;
    const char* reset;
    const char* day;
    WallClock::time_point next;
  } cases[] = {
      {kEvening, "00:00", "2026-12-13", kEvening + 30min},
      {kEvening + 30min, "00:00", "2026-12-14", kEvening + 30min + 24h},
      {kEvening, "23:45", "2026-12-12", kEvening + 15min},
      {kEvening, "23:29:59", "2026-12-13", kEvening - 1s + 24h},
      {kEvening - 15h, "06:00", "2026-12-13", kEvening + 6h + 30min},  // 08:30 China time
  };
  for (const Case& c : cases) {
    const std::optional<int> reset = parseResetTime(c.reset);
    ASSERT_TRUE(reset) << c.reset;
    EXPECT_EQ(resetTimeText(*reset), c.reset);
    EXPECT_EQ(quotaDay(c.at, *reset), c.day) << c.reset;
    EXPECT_EQ(nextReset(c.at, *reset), c.next) << c.reset;
  }
  for (const char* bad : {"", "24:00", "7:00", "07:60", "07:00:", "07:00:00:00", "0700", "07:0a"})
    EXPECT_FALSE(parseResetTime(bad)) << bad;
}

TEST(Quota, TextsOfTheEstimateTheWaitAndAKeysDay) {
  EXPECT_EQ(quotaEstimateText(1300, false, 2, 400), "约1300次请求；现有2个密钥每日约400次，约需4天");
  EXPECT_EQ(quotaEstimateText(12, true, 1, 200), "至少约12次请求；现有1个密钥每日约200次，约需1天");
  EXPECT_EQ(quotaEstimateText(12, false, 1, std::nullopt), "约12次请求");

  EXPECT_EQ(quotaWaitText(0, 5h + 11min + 20s), "配额已用完，将于 00:00 自动继续（剩余 5小时12分）");
  EXPECT_EQ(quotaWaitText(6 * 3600, 59min + 1s), "配额已用完，将于 06:00 自动继续（剩余 1小时0分）");
  EXPECT_EQ(quotaWaitText(30, 42s), "配额已用完，将于 00:00:30 自动继续（剩余 42秒）");

  KeyDay day{"tencent-place", "h", "abcd", "2026-12-13", 51, 980, 1, KeyDayState::Over};
  EXPECT_EQ(keyDayText(day, true), "密钥(尾号abcd) 2026-12-13：请求51次，地点980个，被拒1次，当日配额已用完");
  day.state = KeyDayState::AccountOver;
  EXPECT_EQ(keyDayText(day, false), "密钥(尾号abcd) 2026-12-13：请求51次，被拒1次，账号当日配额已用完");
}

TEST(Quota, AKeysDailyRequestsComeFromTheDaysItUsedUpElseThePublishedAllowance) {
  auto day = [](long requests, long refusals, KeyDayState state) {
    return KeyDay{"tencent-place", "h", "abcd", "2026-12-13", requests, 0, refusals, state};
  };
  EXPECT_EQ(dailyRequests({}, 200), 200);
  EXPECT_EQ(dailyRequests({day(30, 0, KeyDayState::Open)}, 200), 200) << "a day not used up says nothing";
  EXPECT_EQ(dailyRequests({day(52, 2, KeyDayState::Over), day(61, 1, KeyDayState::AccountOver)}, 200), 60);
  EXPECT_EQ(dailyRequests({}, 0), std::nullopt) << "no allowance published";
}

TEST(Quota, TheLedgerAddsUpAKeysDayAndKeepsNoKey) {
  SqliteStore store(":memory:");
  const std::string key = "LEDGER-KEY-0123456789abcdefwxyz";
  const std::string hash = keyHash(key);
  EXPECT_EQ(hash.size(), 64u);
  EXPECT_EQ(hash.find(key), std::string::npos);
  EXPECT_EQ(hash, keyHash(key));
  EXPECT_NE(hash, keyHash(key + "x"));

  store.addKeyDay({"tencent-place", hash, keyTail(key), "2026-12-13", 3, 60, 0, KeyDayState::Open});
  store.addKeyDay({"tencent-place", hash, keyTail(key), "2026-12-13", 2, 20, 1, KeyDayState::Over});
  store.addKeyDay({"tencent-place", hash, keyTail(key), "2026-12-13", 1, 0, 1, KeyDayState::Open});
  store.addKeyDay({"tencent-place", hash, keyTail(key), "2026-12-14", 1, 20, 0, KeyDayState::Open});
  store.addKeyDay({"tencent-convert", hash, keyTail(key), "2026-12-13", 9, 0, 0, KeyDayState::Open});
  EXPECT_EQ(store.keyDays("tencent-place", hash),
            (std::vector<KeyDay>{{"tencent-place", hash, "wxyz", "2026-12-13", 6, 80, 2, KeyDayState::Over},
                                 {"tencent-place", hash, "wxyz", "2026-12-14", 1, 20, 0, KeyDayState::Open}}));
  EXPECT_TRUE(store.keyDays("tencent-place", keyHash("other")).empty());
}

}  // namespace
}  // namespace tessary
