#include "Platform/Files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The replacement keeps the old file's permissions; a new file is readable by all, as
// settings beside others' are.
mode_t ModeFor(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0644;
}

bool WriteEverything(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

ReplaceFileResult ReplaceFileContents(const std::string& path, std::string_view bytes) {
  ReplaceFileResult result;
  std::vector<char> temp(path.begin(), path.end());
  const std::string suffix = ".tmp.XXXXXX";
  temp.insert(temp.end(), suffix.begin(), suffix.end());
  temp.push_back('\0');

  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    result.stage = ReplaceFileStage::kCreate;
    result.error = errno;
    return result;
  }
  auto fail = [&](ReplaceFileStage stage, int error) {
    result.stage = stage;
    result.error = error;
    unlink(temp.data());
    return result;
  };

  if (fchmod(fd, ModeFor(path)) != 0 || !WriteEverything(fd, bytes) ||
      fsync(fd) != 0) {
    const int error = errno;
    close(fd);
    return fail(ReplaceFileStage::kWrite, error);
  }
  if (close(fd) != 0) return fail(ReplaceFileStage::kWrite, errno);
  if (rename(temp.data(), path.c_str()) != 0) return fail(ReplaceFileStage::kRename, errno);

  // The rename itself must reach the disk too.
  const int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return result;
}

bool CanOpenFileForReading(const std::string& path) {
  // Non-blocking, so that a FIFO planted at the path cannot stall the caller.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

}  // namespace Platform
