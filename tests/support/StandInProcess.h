#pragma once
// Ending a stand-in peer that a test started: killed, then waited for until it is gone
// (reaped), so that the next test's stand-in finds the fixed ports free even when a
// loaded machine takes its time to end the old one.
#include <chrono>

#include "Platform/Process/Processes.h"
#include "tests/support/RecordFile.h"

namespace test_support {

inline void EndProgram(int pid) {
  if (pid <= 0) return;
  (void)Platform::TerminateProcess(pid);
  (void)WaitUntil([pid] { return !Platform::ProcessExists(pid); }, std::chrono::seconds(20));
}

}  // namespace test_support
