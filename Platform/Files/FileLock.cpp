#include "Platform/Files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>

#include "Platform/Threads/Thread.h"

namespace Platform {

namespace {

int Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

int LockWithin(int fd, bool exclusive, uint32_t timeoutMs) {
  const int operation = exclusive ? LOCK_EX : LOCK_SH;
  if (timeoutMs == kInfinite) return Flock(fd, operation);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint32_t pause = 1;
  for (;;) {
    const int error = Flock(fd, operation | LOCK_NB);
    if (error != EWOULDBLOCK) return error;
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    SleepMs(pause);
    if (pause < 20) pause *= 2;
  }
}

int FileLock::Acquire(const std::string& path, Mode mode, bool privateFile, uint32_t timeoutMs) {
  const std::string lockFile = path + ".lock";
  // flock needs no write access, so a lock file of another user can be locked as well.
  m_file = FileDescriptor(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                                 privateFile ? 0600 : 0644));
  if (!m_file.IsOpen()) return errno;
  const int error = LockWithin(m_file.Get(), mode == Mode::Exclusive, timeoutMs);
  if (error != 0) m_file = FileDescriptor();
  return error;
}

}  // namespace Platform
