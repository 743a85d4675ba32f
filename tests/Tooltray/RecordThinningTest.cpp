// Thinning of a repeated log record, on a counter the test drives: the first record,
// then at most one per interval with the number left out since the one before.
#include <gtest/gtest.h>

#include <cstdint>

#include "Tooltray/ToolTrayClient/RecordThinning.h"
#include "tests/Tooltray/TestCounter.h"

namespace {

using tooltray_test::g_counter;
using tooltray_test::TestCounter;

TEST(RecordThinning, TheFirstThenOnePerIntervalWithTheNumberLeftOut) {
  const struct {
    int64_t atMs;  // from the thinning's start
    bool written;
    uint64_t leftOut;
  } occurrences[] = {
      {0, true, 0},    {10, false, 0},  {500, false, 0},  {999, false, 0}, {1000, true, 3},
      {1001, false, 0}, {2500, true, 1}, {2600, false, 0}, {9000, true, 1}, {9001, false, 0},
  };
  g_counter = 40000;
  CRecordThinning thinning(1.0, TestCounter());
  for (const auto& occurrence : occurrences) {
    SCOPED_TRACE(occurrence.atMs);
    g_counter = 40000 + occurrence.atMs;
    uint64_t leftOut = 12345;
    EXPECT_EQ(thinning.Take(leftOut), occurrence.written);
    if (occurrence.written) {
      EXPECT_EQ(leftOut, occurrence.leftOut);
    }
  }
}

TEST(RecordThinning, AFirstOccurrenceLateInTheIntervalIsWritten) {
  g_counter = 0;
  CRecordThinning thinning(1.0, TestCounter());
  g_counter = 400;
  uint64_t leftOut = 7;
  EXPECT_TRUE(thinning.Take(leftOut));
  EXPECT_EQ(leftOut, 0u);
  g_counter = 1300;
  EXPECT_FALSE(thinning.Take(leftOut)) << "the interval runs from the record written, not from the start";
}

TEST(RecordThinning, WithoutACounterOnlyTheFirstIsWritten) {
  CRecordThinning thinning(1.0, CCounterSource{});
  uint64_t leftOut = 0;
  EXPECT_TRUE(thinning.Take(leftOut));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(thinning.Take(leftOut));
}

}  // namespace
