// The run engine's own pieces: key pools and the per-key pacer. The engine itself is exercised
// by every run's tests against the simulator (tests/collect, tests/coords).

#include <gtest/gtest.h>

#include <chrono>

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

TEST(PacerTest, PacesWithHeadroomSlowsDownOnOverLimitAndRecovers) {
  using Clock = Pacer::Clock;
  const Clock::time_point t0{};
  Pacer pacer(10);  // paced at 9 a second: one turn every 1/9 s
  Clock::time_point next;
  ASSERT_TRUE(pacer.take(t0));
  EXPECT_FALSE(pacer.take(t0 + 100ms, &next));
  EXPECT_EQ(next - t0, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 9)));
  EXPECT_TRUE(pacer.take(next));
  EXPECT_DOUBLE_EQ(pacer.pace(t0), 9);

  // An over-limit reply halves the pace; replies to requests sent before that do not halve it
  // again; the pace recovers by a tenth each second.
  EXPECT_TRUE(pacer.overLimit(t0, t0 + 1s));
  EXPECT_DOUBLE_EQ(pacer.pace(t0 + 1s), 4.5);
  EXPECT_FALSE(pacer.overLimit(t0 + 500ms, t0 + 1100ms));
  EXPECT_DOUBLE_EQ(pacer.pace(t0 + 1s), 4.5);
  EXPECT_NEAR(pacer.pace(t0 + 3s), 9 * 0.7, 1e-9);
  EXPECT_DOUBLE_EQ(pacer.pace(t0 + 10s), 9);
  pacer.overLimit(t0 + 2s, t0 + 2s);
  EXPECT_NEAR(pacer.pace(t0 + 2s), 9 * 0.3, 1e-9);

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
