// How far a coordinate run is and how long the rest should take, as the status bar shows it.

#include <gtest/gtest.h>

#include "app/RunProgress.h"

namespace tessary::app {
namespace {

using namespace std::chrono_literals;

TEST(RunProgressTest, TheEstimateFollowsThePaceOfTheLastHalfMinute) {
  RunProgress run;
  const RunProgress::Clock::time_point t0{};
  EXPECT_EQ(run.text(true), "");
  struct Step {
    std::chrono::seconds at;
    std::size_t handled;
    const char* text;
  } steps[] = {
      {0s, 0, "0/1000，剩余时间估算中"},
      {2s, 100, "100/1000，剩余时间估算中"},  // the first replies come back together
      {10s, 500, "500/1000，剩余约10秒"},     // 50 a second
      {40s, 600, "600/1000，剩余约2分0秒"},   // 100 in the last 30 s
  };
  for (const Step& s : steps) {
    run.sample(t0 + s.at, s.handled, 1000);
    EXPECT_EQ(run.text(true), s.text) << s.at.count();
  }
  EXPECT_EQ(run.text(false), "600/1000") << "an ended run has no time left";
  run.sample(t0 + 41s, 1000, 1000);
  EXPECT_EQ(run.text(true), "1000/1000");

  run.restart();
  EXPECT_EQ(run.text(true), "");
  run.sample(t0 + 50s, 0, 10);
  run.sample(t0 + 60s, 0, 10);
  EXPECT_EQ(run.text(true), "0/10，剩余时间估算中") << "nothing handled yet: no pace to go by";
}

TEST(RunProgressTest, DurationsReadAsHoursMinutesOrSeconds) {
  const std::pair<long, const char*> cases[] = {
      {0, "0秒"}, {59, "59秒"}, {60, "1分0秒"}, {3599, "59分59秒"}, {3600, "1小时0分"}, {7530, "2小时5分"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(durationText(std::chrono::seconds(seconds)), text);
}

}  // namespace
}  // namespace tessary::app
