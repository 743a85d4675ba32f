#include "Platform/Files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "Platform/Files/FileDescriptor.h"
#include "Platform/Files/Folders.h"

namespace Platform {

namespace {

// The replacement keeps the old file's permissions; a new file is readable by all, as
// settings beside others' are.
mode_t ModeFor(const std::string& path, const ReplaceFileOptions& options) {
  if (options.privateFile) return 0600;
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  return 0644;
}

// Creates the temporary file; `name` receives its path (NUL-terminated).
FileDescriptor CreateTemporary(const std::string& path, const ReplaceFileOptions& options, std::vector<char>& name) {
  const std::string suffix = options.lockedByCaller ? ".tmp" : ".tmp.XXXXXX";
  name.assign(path.begin(), path.end());
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  if (!options.lockedByCaller) return FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
  int fd;
  do {
    fd = ::open(name.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

constexpr int kMostLinks = 40;

}  // namespace

int FinalLinkTarget(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat st{};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::vector<char> buffer(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t length;
    // A link may grow between lstat and readlink: read until it fits.
    while ((length = ::readlink(target.c_str(), buffer.data(), buffer.size())) >= static_cast<ssize_t>(buffer.size()))
      buffer.resize(buffer.size() * 2);
    if (length < 0) return errno;
    std::string next(buffer.data(), static_cast<size_t>(length));
    if (next.empty()) return ENOENT;
    target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
  }
  return ELOOP;
}

ReplaceFileResult ReplaceFileContents(const std::string& path, std::string_view bytes,
                                      const ReplaceFileOptions& options) {
  ReplaceFileResult result;
  std::string& target = result.target;
  if (const int error = FinalLinkTarget(path, target); error != 0) {
    result.stage = ReplaceFileStage::kCreate;
    result.error = error;
    target.clear();
    return result;
  }
  ReplaceFileOptions own = options;
  if (target != path) own.lockedByCaller = false;
  std::vector<char> temp;
  FileDescriptor file = CreateTemporary(target, own, temp);
  if (!file.IsOpen()) {
    result.stage = ReplaceFileStage::kCreate;
    result.error = errno;
    return result;
  }
  auto fail = [&](ReplaceFileStage stage, int error) {
    result.stage = stage;
    result.error = error;
    ::unlink(temp.data());
    return result;
  };

  if (::fchmod(file.Get(), ModeFor(target, options)) != 0 || !WriteAll(file.Get(), bytes) ||
      ::fsync(file.Get()) != 0) {
    return fail(ReplaceFileStage::kWrite, errno);
  }
  if (const int error = file.Close(); error != 0) return fail(ReplaceFileStage::kWrite, error);
  if (options.beforeRename != nullptr) options.beforeRename(temp.data());
  if (::rename(temp.data(), target.c_str()) != 0) return fail(ReplaceFileStage::kRename, errno);

  // The rename itself must reach the disk too.
  FileDescriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.IsOpen() || ::fsync(folder.Get()) != 0) {
    result.stage = ReplaceFileStage::kSyncFolder;
    result.error = errno;
  }
  return result;
}

}  // namespace Platform
