// A started program held until it is seen to end: polling, asking it to end, waiting
// with a limit, ending it by force, and what happens to one that was let go.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "Platform/Process/ChildProcess.h"
#include "Platform/Process/Processes.h"
#include "tests/support/TempRoot.h"

namespace {

using Platform::ChildProcess;

// A shell script of the test's own, so that a child may ignore the end request.
std::string Script(const test_support::TempFolder& folder, const std::string& name, const std::string& body) {
  const std::string path = (folder.Path() / name).string();
  // The stream is a temporary, so the file is written out and closed by the end of this statement.
  // Starting a script that is still open for writing can fail with ETXTBSY.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // A file made by a stream has no execute bit, and without one the script could not be started by
  // its path.
  chmod(path.c_str(), 0700);
  return path;
}

// Polls at most 2000 times, 5 ms apart, so a child that does not end gives Running after some 10
// seconds instead of hanging the test. Failed leaves the loop as well, with its reason in `error`.
ChildProcess::Status PollUntilEnded(ChildProcess& child, int& error) {
  ChildProcess::Status status = ChildProcess::Status::Running;
  for (int i = 0; i < 2000 && status == ChildProcess::Status::Running; ++i) {
    status = child.Poll(error);
    if (status == ChildProcess::Status::Running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

TEST(ChildProcess, EndedChildIsReapedByPollAndForgotten) {
  ChildProcess child;
  ASSERT_EQ(child.Start("/bin/true", {}), 0);
  // Copied while the child is held, because the process table is checked after the child has been
  // forgotten.
  const int pid = child.Id();
  EXPECT_TRUE(child.Held());
  int error = 0;
  EXPECT_EQ(PollUntilEnded(child, error), ChildProcess::Status::Ended);
  EXPECT_FALSE(child.Held());
  EXPECT_FALSE(Platform::ProcessExists(pid));
  // With nothing held the two calls answer differently: Poll fails with ECHILD, RequestEnd returns
  // ESRCH.
  EXPECT_EQ(child.Poll(error), ChildProcess::Status::Failed);
  EXPECT_EQ(error, ECHILD);
  EXPECT_EQ(child.RequestEnd(), ESRCH);
}

TEST(ChildProcess, AnEndedChildStaysHeldUntilPolledSoItsIdIsNotReused) {
  ChildProcess child;
  ASSERT_EQ(child.Start("/bin/true", {}), 0);
  // Time for the program to exit with no Poll in between. The kernel keeps the id of an ended
  // child until its parent waits for it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Still ours (a zombie): asking it to end reaches nobody else.
  EXPECT_TRUE(Platform::ProcessExists(child.Id()));
  EXPECT_EQ(child.RequestEnd(), 0);
  int error = 0;
  EXPECT_EQ(child.WaitForEnd(1000, error), ChildProcess::Status::Ended);
}

TEST(ChildProcess, EndRequestEndsAPlainProgram) {
  ChildProcess child;
  ASSERT_EQ(child.Start("/bin/sleep", {"30"}), 0);
  int error = 0;
  EXPECT_EQ(child.Poll(error), ChildProcess::Status::Running);
  // A second Start is refused while a child is held and leaves that child in place, so the request
  // below still reaches the first sleeper.
  EXPECT_EQ(child.Start("/bin/sleep", {"30"}), EBUSY);
  ASSERT_EQ(child.RequestEnd(), 0);
  EXPECT_EQ(child.WaitForEnd(5000, error), ChildProcess::Status::Ended);
  EXPECT_FALSE(child.Held());
}

TEST(ChildProcess, OneThatIgnoresTheRequestOutlastsTheWaitAndIsKilled) {
  test_support::TempFolder folder("childprocess");
  // An ignored signal stays ignored in the programs the shell starts, so the inner sleep outlives
  // the request too, and the endless loop leaves only force to end it.
  const std::string stubborn = Script(folder, "stubborn", "trap '' TERM\nwhile :; do sleep 1; done");
  ChildProcess child;
  ASSERT_EQ(child.Start(stubborn, {}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trap is set
  const int pid = child.Id();
  ASSERT_EQ(child.RequestEnd(), 0);
  int error = 0;
  // Running out of time is no failure: the child is still held, which is what lets Kill reach it
  // next.
  EXPECT_EQ(child.WaitForEnd(300, error), ChildProcess::Status::Running);
  EXPECT_TRUE(child.Held());
  // A result of 0 means killed and reaped, so the id is gone as soon as the call returns.
  EXPECT_EQ(child.Kill(), 0);
  EXPECT_FALSE(child.Held());
  EXPECT_FALSE(Platform::ProcessExists(pid));
}

// A child reaped behind the holder's back: its id may already be another process's,
// so each operation takes it as ended and sends nothing.
TEST(ChildProcess, ChildReapedElsewhereCountsAsEndedAndIsNeverSignalled) {
  // Each entry gets a fresh child that has already been reaped. RequestEnd and Kill answer 0 here,
  // not the ESRCH they give when nothing is held.
  const std::function<void(ChildProcess&)> kOperations[] = {
      [](ChildProcess& child) {
        int error = 0;
        EXPECT_EQ(child.Poll(error), ChildProcess::Status::Ended);
      },
      [](ChildProcess& child) {
        int error = 0;
        EXPECT_EQ(child.WaitForEnd(1000, error), ChildProcess::Status::Ended);
      },
      [](ChildProcess& child) { EXPECT_EQ(child.RequestEnd(), 0); },
      [](ChildProcess& child) { EXPECT_EQ(child.Kill(), 0); },
  };
  for (std::size_t i = 0; i < std::size(kOperations); ++i) {
    SCOPED_TRACE(i);
    ChildProcess child;
    ASSERT_EQ(child.Start("/bin/true", {}), 0);
    int status = 0;
    // Blocks until the program exits and takes its status, so the holder's own wait finds no such
    // child any more.
    ASSERT_EQ(waitpid(child.Id(), &status, 0), child.Id());
    kOperations[i](child);
    EXPECT_FALSE(child.Held());
  }
}

TEST(ChildProcess, KillDoesNotWaitBeyondItsBound) {
  ChildProcess child;
  ASSERT_EQ(child.Start("/bin/sleep", {"30"}), 0);
  const int pid = child.Id();
  const auto start = std::chrono::steady_clock::now();
  // With a bound of 0 the call may return before the kernel has finished ending the child. The
  // sleeper would run for 30 seconds, so a quick return cannot be its natural end.
  const int error = child.Kill(0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  // Reaped at once, or left to the background reaper: either way no longer held.
  EXPECT_TRUE(error == 0 || error == ETIMEDOUT) << error;
  EXPECT_FALSE(child.Held());
  bool gone = false;
  // Up to 400 looks, 10 ms apart, make about 4 seconds, far less than the sleeper's 30: if it is
  // gone by then, the kill ended it.
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = !Platform::ProcessExists(pid);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

TEST(ChildProcess, ForgottenChildIsNeitherHeldNorSignalled) {
  ChildProcess child;
  ASSERT_EQ(child.Start("/bin/sleep", {"30"}), 0);
  const int pid = child.Id();
  child.Forget();
  EXPECT_FALSE(child.Held());
  EXPECT_EQ(child.Kill(), ESRCH);
  EXPECT_TRUE(Platform::ProcessExists(pid));
  // Forget gave up the child, so the test has to end and reap it itself. That waitpid returns the
  // id also shows that nobody else had reaped it.
  kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
}

TEST(ChildProcess, ProgramThatCannotRunIsRefusedWithItsErrno) {
  ChildProcess child;
  // The failed launch comes back from Start itself, not as a child that starts and then ends.
  EXPECT_EQ(child.Start("/nonexistent/corvex", {}), ENOENT);
  EXPECT_FALSE(child.Held());
}

TEST(ChildProcess, ReleasedChildIsReapedInTheBackground) {
  int pid = 0;
  {
    // The inner scope destroys the holder without a Poll or a wait. An unreaped child would still
    // count as existing, so its disappearance below proves that it was reaped.
    ChildProcess child;
    ASSERT_EQ(child.Start("/bin/sleep", {"0.1"}), 0);
    pid = child.Id();
  }
  bool gone = false;
  for (int i = 0; i < 400 && !gone; ++i) {
    gone = !Platform::ProcessExists(pid);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
}

}  // namespace
