#include "Platform/Files/LogFiles.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int kOpenFlags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
constexpr mode_t kFileMode = 0600;

int OpenRetrying(const std::string& path, int flags) {
  int fd;
  do {
    fd = open(path.c_str(), flags, kFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  const int fd = OpenRetrying(path, kOpenFlags | O_APPEND | O_CREAT);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // A failed close may mean the data never reached the file.
  if (close(fd) != 0) ok = false;
  return ok;
}

bool TruncateFile(const std::string& path) {
  if (path.empty()) return false;
  const int fd = OpenRetrying(path, kOpenFlags | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  return close(fd) == 0;
}

NewFileResult CreateNewFile(const std::string& path) {
  if (path.empty()) return NewFileResult::Failed;
  const int fd = OpenRetrying(path, kOpenFlags | O_CREAT | O_EXCL);
  if (fd < 0) {
    if (errno != EEXIST) return NewFileResult::Failed;
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? NewFileResult::Existed
                                                                 : NewFileResult::Failed;
  }
  return close(fd) == 0 ? NewFileResult::Created : NewFileResult::Failed;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  const int dirFd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    if (fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
    struct stat st{};
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

bool RemoveFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

}  // namespace Platform
