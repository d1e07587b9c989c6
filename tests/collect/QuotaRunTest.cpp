// Daily quotas in a collection run against the simulator: the estimate before the first
// request, each key's day in the ledger and the log, the wait for the reset (on a wall clock the
// test moves, as a machine's sleep moves it), a stop during the wait, and a run that does not
// wait ending as one that can go on.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "net/KeyPool.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::CollectRecorder;
using testing::configurePlaceKey;
using testing::freshWord;
using namespace std::chrono_literals;

constexpr const char* kWait = "配额已用完，将于 ";

class QuotaRunTest : public testing::SimulatorTest {
 protected:
  // Two fresh keys with `perDay` requests a day each; the simulator's quotas renew an hour ago,
  // so not again during the test unless it says so.
  std::string twoKeys(int perDay) {
    static std::atomic<int> counter{0};
    const int n = ++counter;
    first_ = "quota-a" + std::to_string(n) + "-wxyz";
    second_ = "quota-b" + std::to_string(n) + "-stuv";
    reset_ = secondsOfChinaDay(WallClock::now() - 1h);
    for (const std::string& key : {first_, second_})
      configurePlaceKey(*sim_, key, "rate=0&quota=" + std::to_string(perDay) + "&quotaReset=" + resetTimeText(reset_));
    return first_ + ";" + second_;
  }

  // The simulator's quotas renew now (the first key's).
  void renew() {
    const WallClock::time_point renewal = std::chrono::ceil<std::chrono::seconds>(WallClock::now());
    configurePlaceKey(*sim_, first_, "quotaReset=" + resetTimeText(secondsOfChinaDay(renewal)));
    std::this_thread::sleep_until(renewal + 50ms);  // the simulator's renewal has passed
  }
  // The simulator's quotas renew now; then the run's clock jumps a day on, as after a sleep.
  void renewAndJump() {
    renew();
    offset_ = offset_.load() + 24h;
  }

  CollectOptions waiting() {
    CollectOptions options;
    options.quota.resetSeconds = reset_;
    options.quota.waitForReset = true;
    options.quota.clock = [this] { return WallClock::now() + offset_.load(); };
    return options;
  }

  long answered(RunStore& store, const std::string& key, std::size_t day) {
    auto days = store.keyDays("tencent-place", keyHash(key));
    return day < days.size() ? days[day].requests - days[day].refusals : -1;
  }

  std::string first_, second_;
  int reset_ = 0;
  std::atomic<WallClock::duration> offset_{WallClock::duration::zero()};
};

TEST_F(QuotaRunTest, ARunWaitsForTheResetOnTheWallClockAndEndsComplete) {
  const std::string keys = twoKeys(3);
  const std::string word = freshWord("额", 150);  // 8 pages: 6 on the first day, 2 on the next
  RunStore& store = freshStore();
  CollectRecorder recorder;
  CollectionJob job(recorder, store);
  ASSERT_EQ(job.start(MapSource::Tencent, "合肥", word, keys, waiting()), "");
  ASSERT_TRUE(recorder.waitQuotaText(kWait));
  renewAndJump();
  ASSERT_TRUE(recorder.waitFinished());
  job.wait();

  EXPECT_EQ(job.outcome().end, RunEnd::Completed);
  EXPECT_EQ(job.rows().size(), 150u);
  EXPECT_EQ(recorder.statuses().back(), "----采集完成----");
  const std::vector<std::string> texts = recorder.quotaTexts();
  ASSERT_GE(texts.size(), 3u);
  // Before the first request, then once the count is known, then the wait.
  EXPECT_EQ(texts[0], "至少约1次请求；现有2个密钥每日约400次，约需1天");
  ASSERT_TRUE(texts[1].starts_with("约")) << texts[1];
  EXPECT_TRUE(texts[1].ends_with("次请求；现有2个密钥每日约400次，约需1天")) << texts[1];
  const long estimated = std::atol(texts[1].c_str() + std::string("约").size());
  EXPECT_TRUE(texts[2].starts_with(kWait + resetTimeText(reset_) + " 自动继续（剩余 2")) << texts[2];

  // The ledger: each key got its 3 through on the first day, which ended; the rest the next.
  auto day1 = store.keyDays("tencent-place", keyHash(first_));
  ASSERT_EQ(day1.size(), 2u);
  EXPECT_EQ(day1[0].state, KeyDayState::Over);
  EXPECT_EQ(day1[0].keyTail, "wxyz");
  EXPECT_EQ(answered(store, first_, 0), 3);
  EXPECT_EQ(answered(store, second_, 0), 3);
  // The estimate from the count was right: the pages after the first were all it took.
  EXPECT_EQ(6 + answered(store, first_, 1) + answered(store, second_, 1), estimated + 1);
  long places = 0;
  for (const std::string& key : {first_, second_})
    for (const KeyDay& day : store.keyDays("tencent-place", keyHash(key))) places += day.places;
  EXPECT_EQ(places, 150);

  // The log: each key's two days, the first used up; never a key whole.
  std::vector<std::string> keyDays;
  for (const RunEvent& event : recorder.events()) EXPECT_EQ(event.text().find("quota-"), std::string::npos) << event.text();
  for (const RunEvent& event : recorder.keyDays()) keyDays.push_back(event.text());
  ASSERT_EQ(keyDays.size(), 4u);
  EXPECT_TRUE(keyDays[0].starts_with("密钥(尾号wxyz) " + day1[0].day + "：请求")) << keyDays[0];
  EXPECT_TRUE(keyDays[0].ends_with("，当日配额已用完")) << keyDays[0];
  EXPECT_FALSE(keyDays[2].ends_with("已用完")) << keyDays[2];
}

TEST_F(QuotaRunTest, WithoutWaitingTheRunEndsToGoOnAndAStopEndsTheWait) {
  const std::string keys = twoKeys(2);
  const std::string word = freshWord("额", 150);
  RunStore& store = freshStore();
  CollectRecorder first;
  CollectionJob job(first, store);
  ASSERT_EQ(job.start(MapSource::Tencent, "合肥", word, keys), "");
  ASSERT_TRUE(first.waitFinished());
  job.wait();
  EXPECT_EQ(job.outcome().end, RunEnd::NoKeyLeft);
  EXPECT_TRUE(job.unfinishedRun());
  EXPECT_EQ(answered(store, first_, 0), 2);
  // The box says when the quota renews and that the tick would have waited for it.
  ASSERT_EQ(first.notices().size(), 1u);
  EXPECT_NE(first.notices()[0].find("配额将于00:00（中国时间）恢复"), std::string::npos) << first.notices()[0];
  EXPECT_NE(first.notices()[0].find("勾选“配额用完后次日自动继续”"), std::string::npos);

  // The next run knows what the keys get through a day; waiting, it is stopped.
  CollectRecorder second;
  CollectionJob resumed(second, store);
  ASSERT_EQ(resumed.resume(keys, waiting()), "");
  ASSERT_TRUE(second.waitQuotaText(kWait));
  const std::string estimate = second.quotaTexts()[0];
  EXPECT_TRUE(estimate.starts_with("约") && estimate.find("次请求；现有2个密钥每日约4次，约需") != std::string::npos)
      << estimate;
  resumed.stop();
  ASSERT_TRUE(second.waitFinished());
  resumed.wait();
  EXPECT_EQ(resumed.outcome().end, RunEnd::Stopped);
  EXPECT_TRUE(resumed.unfinishedRun());
  EXPECT_LT(resumed.rows().size(), 150u);
}

// A service that renews its quotas after the reset refuses the first requests of the new day:
// the run asks again within minutes, not a day later.
TEST_F(QuotaRunTest, AServiceThatRenewsLateIsAskedAgainWithinMinutes) {
  const std::string keys = twoKeys(3);
  const std::string word = freshWord("迟", 150);  // 8 pages: 6 on the first day, 2 on the next
  RunStore& store = freshStore();
  CollectRecorder recorder;
  CollectionJob job(recorder, store);
  ASSERT_EQ(job.start(MapSource::Tencent, "合肥", word, keys, waiting()), "");
  ASSERT_TRUE(recorder.waitQuotaText(kWait + resetTimeText(reset_)));
  // The run's reset passes (the keys' reset was an hour before the start), the service's does not.
  offset_ = offset_.load() + 23h + 2min;
  const auto asksAgainSoon = [&] {
    for (const std::string& text : recorder.quotaTexts())
      if (text.starts_with(kWait) && (text.ends_with("（剩余 5分）") || text.ends_with("（剩余 6分）"))) return true;
    return false;
  };
  for (int i = 0; i < 1200 && !asksAgainSoon(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(asksAgainSoon()) << recorder.quotaTexts().back();
  renew();
  offset_ = offset_.load() + 10min;
  ASSERT_TRUE(recorder.waitFinished());
  job.wait();
  EXPECT_EQ(job.outcome().end, RunEnd::Completed);
  EXPECT_EQ(job.rows().size(), 150u);
}

// Amap's keys of one account share its day: each key that hears the account's day is over
// leaves the pool, and the ledger says it was the account's day.
TEST_F(QuotaRunTest, AnAccountsDayEndsForEachKeyThatReportsIt) {
  const std::string account = "quota-account-" + std::to_string(std::rand());
  testing::placeSimGet(*sim_, "/mapsim/places/config?account=" + account + "&quota=4");
  const std::string a = "quota-amap-" + freshWord("k", 0) + "-wxyz", b = "quota-amap-" + freshWord("k", 0) + "-stuv";
  for (const std::string& key : {a, b}) configurePlaceKey(*sim_, key, "rate=0&account=" + account);
  RunStore& store = freshStore();
  CollectRecorder recorder;
  CollectionJob job(recorder, store);
  CollectOptions options;
  options.complete = true;
  ASSERT_EQ(job.start(MapSource::Amap, "稠城|990100", freshWord("饭店", 1200), a + ";" + b, options), "");
  ASSERT_TRUE(recorder.waitFinished());
  job.wait();
  EXPECT_EQ(job.outcome().end, RunEnd::NoKeyLeft);
  EXPECT_TRUE(job.unfinishedRun());
  long answeredByBoth = 0;
  for (const std::string& key : {a, b}) {
    auto days = store.keyDays("amap-place", keyHash(key));
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].state, KeyDayState::AccountOver);
    answeredByBoth += days[0].requests - days[0].refusals;
  }
  // The account's 4 searches, shared, and the district search (which counts against no quota).
  EXPECT_EQ(answeredByBoth, 5);
  const auto keyDays = recorder.keyDays();
  ASSERT_EQ(keyDays.size(), 2u);
  for (const RunEvent& day : keyDays) EXPECT_TRUE(day.text().ends_with("，账号当日配额已用完")) << day.text();
}

}  // namespace
}  // namespace tessary
