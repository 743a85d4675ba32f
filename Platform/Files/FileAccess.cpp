/*
 * Reads a regular file through one descriptor, closed on every way out, and answers path questions
 * that hold only for the moment asked.
 */
#include "Platform/Files/FileAccess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::optional<std::string> ReadWholeFile(const std::string& path) {
  // Non-blocking, so that a FIFO planted at the path cannot stall the caller.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Asked of the descriptor, so the kind checked is that of the file read, even if the path
  // changes meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    // An empty file ends here at once and gives an empty string, not nullopt.
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

bool PathExists(const std::string& path) {
  struct stat st{};
  // Any failure counts as absent, a dangling link or an unsearchable folder too.
  return stat(path.c_str(), &st) == 0;
}

// access judges by the real user id, not the effective one.
bool MayWriteFile(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

}  // namespace Platform
