#pragma once
// A small file system of a test's own that can be made full or read-only in a way that
// root cannot write past either (root ignores permission bits): a tmpfs mounted in the
// private mount namespace of a helper child process, reached from the test through
// /proc/<child>/root. Root makes the namespace directly; another user through a user
// namespace of its own, where the kernel allows one. Where none can be made, Made() is
// false and Why() says why, for the test to skip.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempRoot.h"

namespace test_support {

class PrivateMount {
 public:
  explicit PrivateMount(size_t bytes) : m_mountPoint("private-mount") {
    if (!m_mountPoint.Made()) {
      m_why = "no folder to mount on";
      return;
    }
    Start(bytes);
  }
  ~PrivateMount() {
    if (m_commands >= 0) ::close(m_commands);
    if (m_answers >= 0) ::close(m_answers);
    if (m_child > 0) {
      int status = 0;
      while (::waitpid(m_child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  PrivateMount(const PrivateMount&) = delete;
  PrivateMount& operator=(const PrivateMount&) = delete;

  bool Made() const { return m_why.empty(); }
  const std::string& Why() const { return m_why; }
  // The mount's root as this process reaches it.
  const std::filesystem::path& Path() const { return m_path; }

  // Fills it up, so that the next write into it fails with ENOSPC: true when the last
  // write of the filler failed so, else false with the reason in `why`.
  bool Fill(std::string* why) {
    const int fd = ::open((m_path / ".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      *why = std::string("the filler cannot be made: ") + std::strerror(errno);
      return false;
    }
    const std::vector<char> block(4096, 'f');
    ssize_t written;
    do {
      written = ::write(fd, block.data(), block.size());
    } while (written > 0 || (written < 0 && errno == EINTR));
    const int error = written < 0 ? errno : 0;
    ::close(fd);
    if (error == ENOSPC) return true;
    *why = std::string("filling the mount ended without ENOSPC: ") +
           (error != 0 ? std::strerror(error) : "a write stored nothing");
    return false;
  }
  // Makes it read-only, so that creating, renaming or writing in it fails with EROFS.
  bool MakeReadOnly() { return Ask('r'); }

 private:
  void Start(size_t bytes) {
    int commands[2];
    int answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
      m_why = "no pipe";
      return;
    }
    // Everything the child needs is made before the fork: the child of a threaded
    // process may only make system calls.
    const std::string point = m_mountPoint.Path().string();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1\n";
    const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1\n";
    const bool root = ::geteuid() == 0;
    m_child = ::fork();
    if (m_child == 0) {
      ::close(commands[1]);
      ::close(answers[0]);
      char result = Enter(root, point.c_str(), options.c_str(), uidMap, gidMap);
      (void)!::write(answers[1], &result, 1);
      if (result != 0) ::_exit(1);
      char command = 0;
      while (::read(commands[0], &command, 1) == 1) {
        result = 0;
        if (command == 'r' &&
            ::mount(nullptr, point.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
          result = static_cast<char>(errno);
        (void)!::write(answers[1], &result, 1);
      }
      ::_exit(0);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    m_commands = commands[1];
    m_answers = answers[0];
    if (m_child < 0) {
      m_why = "no child process";
      return;
    }
    char result = 1;
    if (::read(m_answers, &result, 1) != 1 || result != 0) {
      m_why = std::string("no private mount namespace with a tmpfs can be made here (") +
              std::strerror(static_cast<unsigned char>(result)) + ")";
      return;
    }
    m_path = "/proc/" + std::to_string(m_child) + "/root" + point;
  }

  // In the child: a mount namespace of its own (in a user namespace of its own when not
  // root) and the tmpfs on the mount point. 0, or the errno value of the failed step.
  static char Enter(bool root, const char* point, const char* options, const std::string& uidMap,
                    const std::string& gidMap) {
    if (root) {
      if (::unshare(CLONE_NEWNS) != 0) return static_cast<char>(errno);
    } else {
      if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return static_cast<char>(errno);
      if (!WriteFile("/proc/self/setgroups", "deny", 4) || !WriteFile("/proc/self/uid_map", uidMap.data(), uidMap.size()) ||
          !WriteFile("/proc/self/gid_map", gidMap.data(), gidMap.size()))
        return static_cast<char>(errno);
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return static_cast<char>(errno);
    if (::mount("tmpfs", point, "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) return static_cast<char>(errno);
    return 0;
  }
  static bool WriteFile(const char* path, const char* text, size_t length) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text, length) == static_cast<ssize_t>(length);
    ::close(fd);
    return written;
  }

  bool Ask(char command) {
    if (!Made()) return false;
    char result = 1;
    return ::write(m_commands, &command, 1) == 1 && ::read(m_answers, &result, 1) == 1 && result == 0;
  }

  TempFolder m_mountPoint;
  std::filesystem::path m_path;
  std::string m_why;
  pid_t m_child = -1;
  int m_commands = -1;
  int m_answers = -1;
};

}  // namespace test_support
