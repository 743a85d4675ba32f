#include "Platform/Files/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace Platform {

int FileLock::Acquire(const std::string& path, Mode mode, bool privateFile) {
  const std::string lockFile = path + ".lock";
  // flock needs no write access, so a lock file of another user can be locked as well.
  m_file = FileDescriptor(::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                                 privateFile ? 0600 : 0644));
  if (!m_file.IsOpen()) return errno;
  while (::flock(m_file.Get(), mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      const int error = errno;
      m_file = FileDescriptor();
      return error;
    }
  }
  return 0;
}

}  // namespace Platform
