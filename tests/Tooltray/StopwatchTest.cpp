// The tray client's stopwatch, on a counter the test drives and on the real one.
#include <gtest/gtest.h>

#include <cstdint>

#include "Tooltray/ToolTrayClient/Stopwatch.h"
#include "tests/Tooltray/TestCounter.h"

namespace {

using tooltray_test::g_counter;
using tooltray_test::TestCounter;

// A machine without the counter: reading it would be a fault.
CCounterSource NoCounter() {
  CCounterSource source;
  source.read = [] () -> int64_t {
    ADD_FAILURE() << "the missing counter was read";
    return 0;
  };
  return source;
}

TEST(StopwatchTest, RunningWatchReadsTheCounterAndAStoppedOneKeepsItsTime) {
  g_counter = 5000;
  CStopwatch watch(TestCounter());
  EXPECT_EQ(watch.Elapsed(), 0.0) << "before any start";
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  g_counter = 6500;
  EXPECT_DOUBLE_EQ(watch.Elapsed(), 1.5);
  g_counter = 7000;
  watch.Stop();
  EXPECT_FALSE(watch.IsRunning());
  g_counter = 9000;
  EXPECT_DOUBLE_EQ(watch.Elapsed(), 2.0);

  // A new start measures from then.
  watch.Start();
  EXPECT_DOUBLE_EQ(watch.Elapsed(), 0.0);
  g_counter = 9250;
  EXPECT_DOUBLE_EQ(watch.Elapsed(), 0.25);
}

TEST(StopwatchTest, WithoutACounterEveryElapsedTimeIsZero) {
  CStopwatch watch(NoCounter());
  EXPECT_EQ(watch.Elapsed(), 0.0);
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  EXPECT_EQ(watch.Elapsed(), 0.0);
  watch.Stop();
  EXPECT_EQ(watch.Elapsed(), 0.0);
}

TEST(StopwatchTest, ProcessCounterExistsAndMovesForward) {
  const CCounterSource& counter = ProcessCounter();
  ASSERT_TRUE(counter.exists);
  EXPECT_GT(counter.frequency, 0);
  EXPECT_EQ(&counter, &ProcessCounter()) << "looked up once per process";
  CStopwatch watch;
  watch.Start();
  double previous = 0.0;
  for (int i = 0; i < 1000; ++i) {
    const double now = watch.Elapsed();
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
