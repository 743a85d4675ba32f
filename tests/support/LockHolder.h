#pragma once
// Another process that holds a file's lock ("<file>.lock", as Platform's FileLock takes
// it) until this object goes: exclusively, a writer that hangs, as a test needs one; or
// shared, a reader that hangs.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace test_support {

class LockHolder {
 public:
  enum class Mode { Exclusive, Shared };

  explicit LockHolder(const std::string& file, Mode mode = Mode::Exclusive) {
    const std::string lockFile = file + ".lock";
    int ready[2];
    int release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    m_child = ::fork();
    if (m_child == 0) {
      // Only its own pipe ends stay open: the release end of a holder made earlier, kept
      // here, would keep that holder's process from ever seeing its release.
      const unsigned low = static_cast<unsigned>(std::min(ready[1], release[0]));
      const unsigned high = static_cast<unsigned>(std::max(ready[1], release[0]));
      (void)::close_range(3, low - 1, 0);
      (void)::close_range(low + 1, high - 1, 0);
      (void)::close_range(high + 1, ~0u, 0);
      const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
      const char held = fd >= 0 && ::flock(fd, mode == Mode::Shared ? LOCK_SH : LOCK_EX) == 0 ? 1 : 0;
      (void)!::write(ready[1], &held, 1);
      char ignored;
      while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    char held = 0;
    m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (m_release >= 0) ::close(m_release);
    if (m_child > 0) {
      int status = 0;
      while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool Held() const { return m_held; }

 private:
  pid_t m_child = -1;
  int m_release = -1;
  bool m_held = false;
};

}  // namespace test_support
