#pragma once
// A second process of the user for a test: this test program started anew through the
// Platform process layer (never a shell), running one of its disabled tests, which
// finds what it needs in the environment the parent set before the start.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/Module.h"
#include "tests/support/TempRoot.h"

namespace test_support {

// Where a child run by ChildTest::Passed leaves its verdict.
inline constexpr char kChildVerdictVariable[] = "LOCALISER_TEST_CHILD_VERDICT";

class ChildTest {
 public:
  ChildTest() = default;
  ~ChildTest() {
    if (m_child.Held()) (void)m_child.Kill();
  }
  ChildTest(const ChildTest&) = delete;
  ChildTest& operator=(const ChildTest&) = delete;

  // Runs the disabled test `test` ("Suite.DISABLED_Name"); 0 or the errno value.
  int Start(const std::string& test) {
    return m_child.Start(Platform::ModuleFilePath(nullptr),
                         {"--gtest_filter=" + test, "--gtest_also_run_disabled_tests"});
  }
  // Whether the child ended within the patience (a guard against hangs, not a timing
  // check); one that did not is killed.
  bool Ended(uint32_t patienceMs = 20000) {
    int error = 0;
    if (m_child.WaitForEnd(patienceMs, error) == Platform::ChildProcess::Status::Ended) return true;
    (void)m_child.Kill();
    return false;
  }
  // Ends the child at once (SIGKILL), as a crash would: nothing of its own clean-up
  // runs. Whether it was reaped.
  bool Killed() { return m_child.Kill() == 0; }

  // Runs the disabled test `test`, which makes a ChildVerdict first, to its end: true
  // when it ended within the patience and said it passed. A child that died, hung or
  // never reached its test fails, as does one whose TearDown failed; its own failures
  // are in the output it shares with this program.
  bool Passed(const std::string& test, uint32_t patienceMs = 20000) {
    const TempFolder folder("child-verdict");
    const std::string verdict = (folder.Path() / "verdict").string();
    const ScopedEnv variable(kChildVerdictVariable, verdict);
    if (Start(test) != 0 || !Ended(patienceMs)) return false;
    std::ifstream file(verdict);
    std::stringstream text;
    text << file.rdbuf();
    return text.str() == "passed";
  }

 private:
  Platform::ChildProcess m_child;
};

// The child's side of ChildTest::Passed, made first in the disabled test's body: once
// the run has ended (the test's TearDown and its fixture's destructor included), it says
// whether everything of it passed where the parent looks. A child that dies before that
// leaves nothing there, which the parent takes for a failure.
class ChildVerdict {
 public:
  ChildVerdict() {
    const char* path = getenv(kChildVerdictVariable);
    if (path == nullptr) return;
    // Once per process; the listeners own it.
    static const bool appended = [path] {
      ::testing::UnitTest::GetInstance()->listeners().Append(new Writer(path));
      return true;
    }();
    (void)appended;
  }
  ChildVerdict(const ChildVerdict&) = delete;
  ChildVerdict& operator=(const ChildVerdict&) = delete;

 private:
  class Writer : public ::testing::EmptyTestEventListener {
   public:
    explicit Writer(std::string path) : m_path(std::move(path)) {}
    void OnTestProgramEnd(const ::testing::UnitTest& run) override {
      std::ofstream(m_path) << (run.Passed() ? "passed" : "failed");
    }

   private:
    std::string m_path;
  };
};

}  // namespace test_support
