// Other processes: the process list, a process's program name (zombies left out), and
// starting a program with an argument vector and no shell.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace Platform;

// Polls every 5 ms and gives up after about 20 seconds, so a condition that never holds fails the
// test instead of hanging it. The condition runs at least once.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Keeps what follows the last slash of the link's target. Without a slash, rfind gives npos, and
// npos + 1 wraps to 0, which keeps the whole text.
std::string SelfName() {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return self.substr(self.rfind('/') + 1);
}

TEST(ProcessList, HoldsThisProcessUnderItsProgramName) {
  const std::vector<int> ids = ListProcessIds();
  EXPECT_NE(std::find(ids.begin(), ids.end(), CurrentProcessId()), ids.end());
  EXPECT_EQ(ProcessProgramName(CurrentProcessId()), SelfName());
  EXPECT_TRUE(ProcessExists(CurrentProcessId()));
}

TEST(ProcessList, HasNoNameForIdsThatRunNothing) {
  EXPECT_EQ(ProcessProgramName(0), "");
  EXPECT_EQ(ProcessProgramName(-5), "");
  EXPECT_EQ(ProcessProgramName(2), "") << "a kernel thread runs no program file";
  EXPECT_FALSE(ProcessExists(0));
}

TEST(ProcessList, LeavesOutAZombie) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // _exit skips the exit handlers and buffered output that the child copied from the test runner.
  if (child == 0) _exit(0);
  // Not reaped yet: the process exists, but runs no program any more.
  EXPECT_TRUE(WaitUntil([&] { return ProcessProgramName(child).empty(); }));
  EXPECT_TRUE(ProcessExists(child));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(ProcessExists(child));
}

class StartedProgram : public test_support::TempFolderTest {};

TEST_F(StartedProgram, GetsItsArgumentsUnsplitAndNoShell) {
  const auto out = Folder() / "args.txt";
  // Each argument on its own line: blanks, quotes and shell characters arrive as given.
  const std::vector<std::string> arguments = {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), "-s", "a b",
                                              "$(touch no)", "c;d"};
  // After -c and the script, sh takes the next argument as $0 and the rest as "$@". So the output
  // path is the redirect target, and the four arguments from "-s" on are printed.
  int pid = 0;
  ASSERT_EQ(StartProgram("/bin/sh", arguments, pid), 0);
  EXPECT_GT(pid, 0);
  // A zombie still counts as existing, so this wait ends only once the child is reaped. The test
  // does not call waitpid for it.
  ASSERT_TRUE(WaitUntil([&] { return !ProcessExists(pid); })) << "ended and reaped";
  EXPECT_EQ(test_support::ReadFile(out), "-s\na b\n$(touch no)\nc;d\n");
  EXPECT_FALSE(std::filesystem::exists("no"));
}

TEST_F(StartedProgram, InheritsTheEnvironmentAndNoDescriptorsBeyondTheStandardOnes) {
  const auto out = Folder() / "fds.txt";
  // Set before the start, because a child gets its copy of the environment when it is created.
  test_support::ScopedEnv marker("LOCALISER_START_TEST", "inherited");
  const std::vector<std::string> arguments = {"-c", "{ echo \"$LOCALISER_START_TEST\"; ls /proc/self/fd; } > \"$0\"",
                                              out.string()};
  int pid = 0;
  ASSERT_EQ(StartProgram("/bin/sh", arguments, pid), 0);
  ASSERT_TRUE(WaitUntil([&] { return !ProcessExists(pid); }));
  // 0-2, the redirected output (1 again) and ls's own directory descriptor (3).
  EXPECT_EQ(test_support::ReadFile(out), "inherited\n0\n1\n2\n3\n");
}

TEST_F(StartedProgram, FailsWithTheErrnoWhenTheProgramCannotRun) {
  int pid = 0;
  EXPECT_EQ(StartProgram((Folder() / "missing").string(), {}, pid), ENOENT);
  EXPECT_EQ(pid, 0);
  const auto plain = Folder() / "plain.txt";
  test_support::WriteFile(plain, "not a program");
  EXPECT_EQ(StartProgram(plain.string(), {}, pid), EACCES);
}

TEST_F(StartedProgram, ReplacingThisProgramRunsTheOtherInItsPlaceOrAnswersTheErrno) {
  // A successful replacement does not return, so it runs in the death test's child process. The
  // shell sees "7" as $0 and exits with 7.
  EXPECT_EXIT((void)ReplaceProgram("/bin/sh", {"-c", "exit \"$0\"", "7"}), ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReplaceProgram((Folder() / "missing").string(), {}), ENOENT);
}

TEST_F(StartedProgram, CanBeEndedAndIsReaped) {
  int pid = 0;
  ASSERT_EQ(StartProgram("/bin/sleep", {"60"}, pid), 0);
  ASSERT_TRUE(WaitUntil([&] { return ProcessProgramName(pid) == "sleep"; }));
  EXPECT_EQ(TerminateProcess(pid), 0);
  EXPECT_TRUE(WaitUntil([&] { return !ProcessExists(pid); }));
  // For kill(), pid 0 means the caller's whole process group, so passing it on would signal the
  // test runner too.
  EXPECT_EQ(TerminateProcess(0), EINVAL);
}

}  // namespace
