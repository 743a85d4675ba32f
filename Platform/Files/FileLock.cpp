#include "Platform/Files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "Platform/Files/AtomicFile.h"

namespace Platform {

int Flock(int fd, int operation) {
  int result;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

namespace {

// One wait for a lock, shared by the caller and the thread that waits.
struct PendingLock {
  std::mutex mutex;
  std::condition_variable granted;
  bool done = false;
  bool abandoned = false;  // the caller gave up: the waiter lets the lock go
  int error = 0;
  FileDescriptor own;      // the waiter's description of the file
};

}  // namespace

int LockWithin(FileDescriptor& file, bool exclusive, uint32_t timeoutMs) {
  const int operation = exclusive ? LOCK_EX : LOCK_SH;
  if (timeoutMs == kInfinite) return Flock(file.Get(), operation);
  const int first = Flock(file.Get(), operation | LOCK_NB);
  if (first != EWOULDBLOCK) return first;
  if (timeoutMs == 0) return ETIMEDOUT;

  // A description of its own (not a duplicate, which would share this one's lock), so
  // that a lock granted after the caller gave up never lands on the caller's file.
  auto pending = std::make_shared<PendingLock>();
  const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  pending->own = FileDescriptor(::open(self.c_str(), O_RDONLY | O_CLOEXEC));
  if (!pending->own.IsOpen()) return errno;
  try {
    std::thread([pending, operation] {
      const int error = Flock(pending->own.Get(), operation);
      std::lock_guard<std::mutex> lock(pending->mutex);
      pending->done = true;
      pending->error = error;
      if (pending->abandoned) pending->own = FileDescriptor();
      pending->granted.notify_all();
    }).detach();
  } catch (const std::system_error& failed) {
    return failed.code().value();
  }

  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!pending->granted.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pending->done; })) {
    pending->abandoned = true;
    return ETIMEDOUT;
  }
  if (pending->error == 0) file = std::move(pending->own);
  return pending->error;
}

int FileLock::Acquire(const std::string& path, Mode mode, bool privateFile, uint32_t timeoutMs) {
  m_file = FileDescriptor();
  if (const int error = FinalLinkTarget(path, m_target); error != 0) return error;
  const std::string lockFile = m_target + ".lock";
  // flock needs no write access, so a lock file of another user can be locked as well.
  m_file = FileDescriptor(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                                 privateFile ? 0600 : 0644));
  if (!m_file.IsOpen()) return errno;
  const int error = LockWithin(m_file, mode == Mode::Exclusive, timeoutMs);
  if (error != 0) m_file = FileDescriptor();
  return error;
}

}  // namespace Platform
