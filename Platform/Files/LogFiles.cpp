/*
 * Appends to, empties, creates, lists and removes log files by path, keeping no state between
 * calls. Opening goes through the PrivateFile functions, and the descriptor is closed explicitly
 * so that a failed close reaches the caller. An empty path is refused before any system call,
 * while an empty folder name lists the working folder.
 */
#include "Platform/Files/LogFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Files/PrivateFile.h"

namespace Platform {

bool AppendToFile(const std::string& path, std::string_view data) {
  if (path.empty()) return false;
  FileDescriptor file = OpenPrivateFileForAppending(path);
  if (!file.IsOpen()) return false;
  const bool written = WriteAll(file.Get(), data);
  // A failed close may mean the data never reached the file.
  return file.Close() == 0 && written;
}

bool TruncateFile(const std::string& path) {
  if (path.empty()) return false;
  FileDescriptor file = OpenPrivateFileForWriting(path);
  return file.IsOpen() && file.Close() == 0;
}

NewFileResult CreateNewFile(const std::string& path) {
  if (path.empty()) return NewFileResult::Failed;
  FileDescriptor file = CreatePrivateFile(path);
  if (!file.IsOpen()) {
    if (errno != EEXIST) return NewFileResult::Failed;
    // O_EXCL gives EEXIST for a folder or a link too, so only a regular file counts as Existed;
    // lstat judges the link itself, not its target.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? NewFileResult::Existed
                                                                   : NewFileResult::Failed;
  }
  return file.Close() == 0 ? NewFileResult::Created : NewFileResult::Failed;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  const int dirFd = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    // Without FNM_PERIOD a leading * also matches names that begin with a dot.
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) != 0) continue;
    struct stat st{};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

bool RemoveFile(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

}  // namespace Platform
