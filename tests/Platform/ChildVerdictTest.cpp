// A test run in a child process (tests/support/ChildTest.h) counts as passed only when
// all of it passed, its TearDown included, and the child lived to say so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/ChildTest.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::ChildVerdict;

// What the child's TearDown does: "fail", "end" (the process ends there, with status 0,
// as abruptly as a crash) or nothing.
constexpr char kTearDownVariable[] = "LOCALISER_TEST_CHILD_TEARDOWN";

class VerdictChild : public ::testing::Test {
 protected:
  void TearDown() override {
    const char* step = std::getenv(kTearDownVariable);
    const std::string what = step != nullptr ? step : "";
    if (what == "fail") ADD_FAILURE() << "TearDown fails on purpose";
    if (what == "end") std::_Exit(0);
  }
};

TEST_F(VerdictChild, DISABLED_Passes) { ChildVerdict verdict; }

TEST_F(VerdictChild, DISABLED_Fails) {
  ChildVerdict verdict;
  ADD_FAILURE() << "the body fails on purpose";
}

struct VerdictCase {
  const char* test;
  const char* tearDown;
  bool passed;
};

TEST(ChildVerdictTest, TheParentLearnsWhetherAllOfTheChildsTestPassed) {
  const VerdictCase cases[] = {
      {"Passes", "", true},
      {"Fails", "", false},
      {"Passes", "fail", false},
      {"Passes", "end", false},
  };
  for (const VerdictCase& c : cases) {
    const test_support::ScopedEnv variable(kTearDownVariable, std::string(c.tearDown));
    EXPECT_EQ(test_support::ChildTest().Passed(std::string("VerdictChild.DISABLED_") + c.test), c.passed)
        << c.test << ", TearDown: " << c.tearDown;
  }
}

}  // namespace
