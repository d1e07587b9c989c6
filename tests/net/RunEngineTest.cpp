// The run engine's own pieces: key pools and the per-key pacer. The engine itself is exercised
// by every run's tests against the simulator (tests/collect, tests/coords).

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "net/KeyPool.h"
#include "net/Pacer.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(KeyPool, KeysSplitAtEverySeparatorAndShowOnlyTheirTail) {
  EXPECT_EQ(splitKeys(" a1;b2,c3；d4，e5\tf6\xE3\x80\x80g7\r\nh8  a1 "),
            (std::vector<std::string>{"a1", "b2", "c3", "d4", "e5", "f6", "g7", "h8"}));
  EXPECT_TRUE(splitKeys(" ;， ").empty());
  struct Case {
    const char* key;
    const char* tail;
  } cases[] = {
      {"ABCDE-FGHIJ-KLMNO-PQRST-UVWXY-Z1234", "1234"}, {"12345678", "5678"}, {"bad-key", "key"},
      {"ab", "b"}, {"a", ""}, {"钥匙钥匙钥匙", "匙钥匙"},
  };
  for (const auto& c : cases) EXPECT_EQ(keyTail(c.key), c.tail) << c.key;
}

TEST(PacerTest, PacesWithHeadroomAndSettlesUnderWhatTheServiceLetsThrough) {
  using Clock = Pacer::Clock;
  const Clock::time_point t0{};
  Pacer pacer(10);  // paced at 9 a second: one turn every 1/9 s
  Clock::time_point next;
  ASSERT_TRUE(pacer.take(t0));
  EXPECT_FALSE(pacer.take(t0 + 100ms, &next));
  const auto turn = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 9));
  EXPECT_EQ(next - t0, turn);
  EXPECT_DOUBLE_EQ(pacer.pace(t0), 9);

  // For two seconds the service answers one request in three: it lets 3 a second through.
  Clock::time_point t = next;
  for (int i = 1; i < 18; ++i, t += turn) {
    ASSERT_TRUE(pacer.take(t));
    if (i % 3 == 0) pacer.answered(t, t + 50ms);
  }
  pacer.answered(t0, t0 + 50ms);
  EXPECT_TRUE(pacer.overLimit(t0 + 2s, t0 + 2050ms));
  EXPECT_NEAR(pacer.pace(t0 + 2050ms), 2.7, 1e-9) << "90% of what the service let through";
  // Replies to requests sent before that are no news.
  EXPECT_FALSE(pacer.overLimit(t0 + 1900ms, t0 + 2100ms));
  EXPECT_NEAR(pacer.pace(t0 + 2100ms), 2.7, 1e-9);

  // Answers bring the pace back to just under the pace refused, a few percent each; from there
  // it creeps up by a tenth of a percent an answer, twice that after 50 answers, and so on, until
  // the published pace holds again.
  Clock::time_point at = t0 + 3s;
  auto answer = [&](int n) {
    for (int i = 0; i < n; ++i, at += 10ms) pacer.answered(at, at);
  };
  answer(10);
  EXPECT_NEAR(pacer.pace(at), 2.7 * std::pow(1.03, 10), 1e-9);
  answer(28);
  EXPECT_NEAR(pacer.pace(at), 9 * 0.92, 1e-9);
  answer(50);
  EXPECT_NEAR(pacer.pace(at), 9 * 0.92 * std::exp(0.05), 1e-9);
  answer(50);
  EXPECT_DOUBLE_EQ(pacer.pace(at), 9);

  // Refused near what it let through: a tenth slower.
  Pacer near(10);
  for (Clock::time_point sent = t0; sent < t0 + 2s; sent += turn) {
    ASSERT_TRUE(near.take(sent));
    near.answered(sent, sent + 50ms);
  }
  EXPECT_TRUE(near.overLimit(t0 + 2s, t0 + 2050ms));
  EXPECT_NEAR(near.pace(t0 + 2050ms), 8.1, 1e-9);

  // A service that lets nothing through: each refusal halves the pace, down to a 32nd of it.
  Pacer refused(10);
  for (int i = 0; i < 10; ++i) refused.overLimit(t0 + i * 1s, t0 + i * 1s);
  EXPECT_DOUBLE_EQ(refused.pace(t0 + 10s), 9.0 / 32);

  Pacer off(0);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(off.take(t0));
}

// With the pace switched off (tests, benchmarks), the service's "too fast" still holds a key back
// until it has recovered; then it is unpaced again.
TEST(PacerTest, UnpacedAKeyStillSlowsDownWhenTheServiceSaysTooFast) {
  using Clock = Pacer::Clock;
  const Clock::time_point t0{};
  Pacer::setAllPaced(false);
  Pacer pacer(10);
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(pacer.take(t0));
  EXPECT_TRUE(pacer.overLimit(t0, t0 + 1s));
  EXPECT_DOUBLE_EQ(pacer.pace(t0 + 1s), 4.5);
  EXPECT_FALSE(pacer.take(t0 + 1s + 100ms)) << "held back for 1/4.5 s after the reply";
  EXPECT_TRUE(pacer.take(t0 + 1s + 250ms));
  EXPECT_EQ(pacer.pace(t0 + 7s), 0) << "recovered: unpaced again";
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(pacer.take(t0 + 7s));

  // Switching the pace forgets every slowdown of the process's pacers.
  Pacer& shared = Pacer::of(Service::Tencent, "pacer-test-key");
  shared.setAllowance(10);
  ASSERT_TRUE(shared.overLimit(Clock::now()));
  EXPECT_GT(shared.pace(Clock::now()), 0);
  Pacer::setAllPaced(false);
  EXPECT_EQ(shared.pace(Clock::now()), 0);
  Pacer::setAllPaced(true);
}

}  // namespace
}  // namespace tessary
