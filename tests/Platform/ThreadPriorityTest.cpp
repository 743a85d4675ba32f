// The calling thread's nice value: set, read back, and held at the most urgent value
// the process may take when more is asked.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "Platform/Threads/Priority.h"

namespace {

// Runs `body` on a new thread: a thread starts with its creator's nice value, and one
// made less urgent cannot always be made more urgent again.
template <class F>
void OnFreshThread(F body) {
  std::thread thread(body);
  thread.join();
}

TEST(ThreadPriorityTest, LessUrgentValuesAreAlwaysTakenAndOnlyByTheCallingThread) {
  int before = 0;
  ASSERT_EQ(Platform::GetCurrentThreadNice(&before), 0);
  for (const int nice : {5, 19, 40}) {
    OnFreshThread([nice] {
      int applied = -100;
      EXPECT_EQ(Platform::SetCurrentThreadNice(nice, &applied), 0);
      const int expected = nice > Platform::kNiceLeastUrgent ? Platform::kNiceLeastUrgent : nice;
      EXPECT_EQ(applied, expected);
      int now = -100;
      EXPECT_EQ(Platform::GetCurrentThreadNice(&now), 0);
      EXPECT_EQ(now, expected);
    });
  }
  int after = 0;
  ASSERT_EQ(Platform::GetCurrentThreadNice(&after), 0);
  EXPECT_EQ(after, before) << "another thread's change reached this one";
}

constexpr int kLimitRefused = 77;

// In a child process that may lower its nice value only to `20 - limit`: each request
// (target, then the value expected afterwards) in turn. Exit code 0 when all held.
int ChildWithNiceLimit(rlim_t limit, std::initializer_list<std::pair<int, int>> steps) {
  const rlimit niceLimit{limit, limit};
  if (::setrlimit(RLIMIT_NICE, &niceLimit) != 0) return kLimitRefused;
  // Root may change any priority: start from 0, then take on an ordinary user's rights.
  if (::geteuid() == 0 &&
      (Platform::SetCurrentThreadNice(0) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
    return 11;
  int step = 20;
  for (const auto& [target, expected] : steps) {
    int applied = -100;
    int now = -100;
    if (Platform::SetCurrentThreadNice(target, &applied) != 0) return step;
    if (applied != expected || Platform::GetCurrentThreadNice(&now) != 0 || now != expected) return step + 1;
    step += 2;
  }
  return 0;
}

int RunChild(rlim_t limit, std::initializer_list<std::pair<int, int>> steps) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(ChildWithNiceLimit(limit, steps));
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ThreadPriorityTest, RequestBeyondTheLimitGivesTheMostUrgentPermitted) {
  // A limit of 25 permits down to -5.
  const int result = RunChild(25, {{-20, -5}, {10, 10}, {-10, -5}, {-5, -5}});
  if (result == kLimitRefused) GTEST_SKIP() << "the nice limit cannot be raised here";
  EXPECT_EQ(result, 0);
}

TEST(ThreadPriorityTest, WithoutAnyLimitTheThreadNeverBecomesLessUrgentForAnUrgentRequest) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to drop privilege in a child";
  EXPECT_EQ(RunChild(0, {{-20, 0}, {5, 5}, {0, 5}, {19, 19}}), 0);
}

}  // namespace
