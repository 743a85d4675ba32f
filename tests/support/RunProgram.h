#pragma once
// Runs a program to its end, as a user at a terminal would (same environment), and keeps
// what it wrote to standard error and its exit status.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace test_support {

struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit by itself
  std::string standardError;
};

inline ProgramRun RunProgram(const std::string& path, const std::vector<std::string>& arguments) {
  ProgramRun run;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return run;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[1], 2);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(ends[0], buffer, sizeof buffer)) != 0) {
    if (got > 0) {
      run.standardError.append(buffer, static_cast<size_t>(got));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(ends[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

}  // namespace test_support
