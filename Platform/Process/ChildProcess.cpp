#include "Platform/Process/ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "Platform/Process/Spawn.h"

namespace Platform {

namespace {

// 1: ended (reaped here, or no longer our child: ECHILD); 0: still running; -1: failed
// (errno set). An id that is no longer our child may already belong to another process.
int ReapIfEnded(int pid) {
  for (;;) {
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) return 1;
    if (result == 0) return 0;
    if (errno == ECHILD) return 1;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

ChildProcess::~ChildProcess() { Release(); }

int ChildProcess::Start(const std::string& path, const std::vector<std::string>& arguments) {
  if (Held()) return EBUSY;
  int pid = 0;
  const int error = SpawnUnreaped(path, arguments, pid);
  if (error == 0) m_pid = pid;
  return error;
}

ChildProcess::Status ChildProcess::Poll(int& error) {
  error = 0;
  if (!Held()) {
    error = ECHILD;
    return Status::Failed;
  }
  switch (ReapIfEnded(m_pid)) {
    case 1:
      m_pid = 0;
      return Status::Ended;
    case 0:
      return Status::Running;
    default:
      error = errno;
      return Status::Failed;
  }
}

bool ChildProcess::DropIfNotOurs() {
  siginfo_t info{};
  for (;;) {
    // WNOWAIT: an ended child stays a zombie, so its id cannot be reused meanwhile.
    if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) return false;
    if (errno != EINTR) break;
  }
  if (errno != ECHILD) return false;
  m_pid = 0;
  return true;
}

int ChildProcess::RequestEnd() {
  if (!Held()) return ESRCH;
  if (DropIfNotOurs()) return 0;
  return kill(m_pid, SIGTERM) == 0 ? 0 : errno;
}

ChildProcess::Status ChildProcess::WaitForEnd(uint32_t timeoutMs, int& error) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const Status status = Poll(error);
    if (status != Status::Running) return status;
    if (std::chrono::steady_clock::now() >= deadline) return Status::Running;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int ChildProcess::Kill(uint32_t waitMs) {
  if (!Held()) return ESRCH;
  if (DropIfNotOurs()) return 0;
  if (kill(m_pid, SIGKILL) != 0) return errno;
  int error = 0;
  switch (WaitForEnd(waitMs, error)) {
    case Status::Ended:
      return 0;
    case Status::Failed:
      return error;
    case Status::Running:
      break;
  }
  // Stuck in the kernel: the caller must not hang on it, and it is still ours to reap.
  Release();
  return ETIMEDOUT;
}

void ChildProcess::Forget() { m_pid = 0; }

void ChildProcess::Release() {
  if (!Held()) return;
  ReapWhenEnded(m_pid);
  m_pid = 0;
}

}  // namespace Platform
