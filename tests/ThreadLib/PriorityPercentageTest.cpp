// A thread's priority given as a percentage: seven bands from idle to time critical,
// each case on a fresh thread (a thread made less urgent may not be made urgent again).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "BasicLib/MException.h"
#include "Platform/Threads/Priority.h"
#include "ThreadLib/MEngineThread.h"
#include "tests/support/Exceptions.h"

namespace {

template <class F>
void OnFreshThread(F body) {
  std::thread thread(body);
  thread.join();
}

// The most urgent nice value a new thread of this process can take, found by trying.
int MostUrgentPermitted() {
  int found = 0;
  OnFreshThread([&found] {
    int current = 0;
    Platform::GetCurrentThreadNice(&current);
    found = current;
    for (int nice = Platform::kNiceMostUrgent; nice < current; ++nice) {
      if (::setpriority(PRIO_PROCESS, 0, nice) == 0) {
        found = nice;
        return;
      }
    }
  });
  return found;
}

int NiceAfter(uint32_t percentage) {
  int nice = 100;
  OnFreshThread([&] {
    MEngineThread::SetPriorityPercentage(percentage);
    Platform::GetCurrentThreadNice(&nice);
  });
  return nice;
}

TEST(PriorityPercentageTest, EachBandGivesItsNiceValue) {
  const int floor = MostUrgentPermitted();
  const struct {
    uint32_t percentage;
    int nice;
  } kRows[] = {
      {0, 19},   {9, 19},   {10, 10},  {19, 10},  {20, 5},   {39, 5},   {40, 0},
      {59, 0},   {60, -5},  {79, -5},  {80, -10}, {89, -10}, {90, -20}, {100, -20},
  };
  for (const auto& row : kRows) {
    // An urgent band beyond what the process may take gives the most it may.
    EXPECT_EQ(NiceAfter(row.percentage), std::max(row.nice, floor)) << row.percentage << "%";
  }
}

TEST(PriorityPercentageTest, AboveOneHundredIsRefusedAndChangesNothing) {
  OnFreshThread([] {
    int before = 0;
    ASSERT_EQ(Platform::GetCurrentThreadNice(&before), 0);
    const MException raised = test_support::CaughtFrom([] { MEngineThread::SetPriorityPercentage(101); });
    EXPECT_EQ(test_support::RootCode(raised), u"MEngineThread.SetPriorityPercentage:InvalidArgument");
    EXPECT_EQ(raised.GetErrorCount(), 1);
    int after = 100;
    ASSERT_EQ(Platform::GetCurrentThreadNice(&after), 0);
    EXPECT_EQ(after, before);
  });
}

}  // namespace
