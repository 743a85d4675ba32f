#pragma once
// A second process of the user for a test: this test program started anew through the
// Platform process layer (never a shell), running one of its disabled tests, which
// finds what it needs in the environment the parent set before the start.
#include <string>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/Module.h"

namespace test_support {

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
  bool Ended() {
    int error = 0;
    if (m_child.WaitForEnd(20000, error) == Platform::ChildProcess::Status::Ended) return true;
    (void)m_child.Kill();
    return false;
  }
  // Ends the child at once (SIGKILL), as a crash would: nothing of its own clean-up
  // runs. Whether it was reaped.
  bool Killed() { return m_child.Kill() == 0; }

 private:
  Platform::ChildProcess m_child;
};

}  // namespace test_support
