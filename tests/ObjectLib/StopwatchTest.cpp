// The stopwatch's arithmetic over an injected counter, and its default time base.
#include <gtest/gtest.h>

#include <cstdint>

#include "ObjectLib/Timing/KStopwatch.h"
#include "Platform/Threads/Clock.h"

namespace {

constexpr int64_t kNanoseconds = 1000000000;
int64_t g_now = 0;
int64_t Now() { return g_now; }

class Stopwatch : public ::testing::Test {
 protected:
  void SetUp() override { g_now = 0; }
  KStopwatch watch{&Now, kNanoseconds};
};

TEST_F(Stopwatch, StartsAtZeroSoThatItMeasuresFromTheCounterOrigin) {
  EXPECT_EQ(watch.GetStart(), 0);
  g_now = 3 * kNanoseconds;
  EXPECT_EQ(watch.GetElapsedMs(), 3000);
}

TEST_F(Stopwatch, CountsCompletedMillisecondsSinceTheLastStart) {
  g_now = 5 * kNanoseconds;
  watch.Start();
  EXPECT_EQ(watch.GetStart(), 5 * kNanoseconds);
  g_now += 1999900000;  // 1999.9 ms
  EXPECT_EQ(watch.GetElapsedMs(), 1999);
  g_now += 100000;
  EXPECT_EQ(watch.GetElapsedMs(), 2000);
  watch.Start();
  EXPECT_EQ(watch.GetElapsedMs(), 0);
}

TEST_F(Stopwatch, ACounterFarFromItsOriginStillReadsExactly) {
  // 200 days of nanoseconds: the product with 1000 no longer fits in 64 bits.
  g_now = int64_t{200} * 86400 * kNanoseconds + 999999;
  EXPECT_EQ(watch.GetElapsedMs(), int64_t{200} * 86400 * 1000);
}

TEST_F(Stopwatch, AnOddFrequencyTruncatesTowardZero) {
  KStopwatch odd(&Now, 3);
  g_now = 2;  // 666.67 ms
  EXPECT_EQ(odd.GetElapsedMs(), 666);
  odd.Start();
  g_now = 0;  // a counter read before the start gives a negative time, truncated toward zero
  EXPECT_EQ(odd.GetElapsedMs(), -666);
}

TEST(StopwatchDefault, UsesThePerformanceCounterAndNeverGoesBackwards) {
  KStopwatch watch;
  EXPECT_EQ(watch.GetStart(), 0);
  EXPECT_EQ(watch.GetFrequency(), Platform::PerformanceFrequency());
  watch.Start();
  int64_t previous = watch.GetElapsedMs();
  EXPECT_GE(previous, 0);
  for (int i = 0; i < 1000; ++i) {
    const int64_t now = watch.GetElapsedMs();
    EXPECT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
