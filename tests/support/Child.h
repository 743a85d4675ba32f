#pragma once
// A check run in a forked child, for what the test process itself must not do (give up
// root, change its identity): the child exits with the check's answer.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test_support {

// 0 when the body answered true, 1 when false, 128 when the child did not exit (or could
// not be made).
inline int InChild(const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child < 0) return 128;
  if (child == 0) _exit(body() ? 0 : 1);
  int status = -1;
  if (waitpid(child, &status, 0) != child) return 128;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace test_support
