/*
 * Turns a name into a lock file in the runtime folder and locks it with flock. The constructor
 * settles whether the object is usable: after a refused name, a missing folder or a failed open,
 * Lock and TryLock fail at once and Unlock does nothing. Unlocking leaves the file in place for
 * the next holder.
 */
#include "Platform/Ipc/NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Threads/Event.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Files/Folders.h"
#include "Platform/Text/PlainName.h"
#include "Platform/Threads/Thread.h"

namespace Platform {
namespace {

constexpr size_t kMaximumNameLength = 200;

}  // namespace

NamedLock::NamedLock(const std::string& name) {
  if (!IsPlainName(name, kMaximumNameLength)) {
    m_path = name;
    m_error = EINVAL;
    return;
  }
  const std::string folder = RuntimeFolder();
  if (folder.empty()) {
    const FolderFailure failure = LastFolderFailure();
    m_path = failure.path;
    m_error = failure.error;
    return;
  }
  m_path = folder + "/" + name;
  int fd;
  do {
    fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) m_error = errno;
  m_file = FileDescriptor(fd);
}

NamedLock::Result NamedLock::Lock(uint32_t timeoutMs) {
  if (!m_file.IsOpen()) return Result::Failed;
  const int error = LockWithin(m_file, true, timeoutMs, m_path);
  // A timeout leaves m_error as it was; success sets it to 0.
  if (error == ETIMEDOUT) return Result::Timeout;
  m_error = error;
  return error == 0 ? Result::Acquired : Result::Failed;
}

// False means either held elsewhere or failed, and m_error doesn't tell which.
bool NamedLock::TryLock() { return m_file.IsOpen() && Flock(m_file.Get(), LOCK_EX | LOCK_NB) == 0; }

void NamedLock::Unlock() {
  // An unlock that fails leaves the lock to go with the descriptor.
  if (m_file.IsOpen()) (void)Flock(m_file.Get(), LOCK_UN);
}

}  // namespace Platform
