// The polite request to end, caught as a flag or ignored; each case in a child of its
// own, since the disposition is the whole process's.
#include <gtest/gtest.h>
#include <signal.h>

#include "Platform/Process/TerminationRequest.h"
#include "tests/support/Child.h"

namespace {

TEST(TerminationRequest, IsCaughtAsAFlag) {
  EXPECT_EQ(test_support::InChild([] {
              if (Platform::CatchTerminationRequest() != 0 || Platform::TerminationRequested()) return false;
              raise(SIGTERM);
              return Platform::TerminationRequested();
            }),
            0);
}

TEST(TerminationRequest, IgnoredLeavesTheProcessRunningAndTheFlagClear) {
  EXPECT_EQ(test_support::InChild([] {
              if (Platform::CatchTerminationRequest() != 0 || Platform::IgnoreTerminationRequest() != 0) return false;
              raise(SIGTERM);
              return !Platform::TerminationRequested();
            }),
            0);
}

}  // namespace
