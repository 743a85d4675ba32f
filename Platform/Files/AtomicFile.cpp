#include "Platform/Files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "Platform/Files/FileDescriptor.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Files/Folders.h"

namespace Platform {

namespace {

std::atomic<UnsyncedFolderReporter> g_unsyncedFolderReporter{nullptr};
std::atomic<FolderSyncHook> g_folderSyncHook{nullptr};

// Gives the new file what the old one had: its mode and, as far as this process may give
// them, its group and (as root) its owner, so that a file shared with a group, or a
// user's file that root rewrites, stays as usable to them as it was. A new file is
// readable by all, as settings beside others' are. A private file is 0600 and the
// writer's own, unless a link leads to it: a file shared through links keeps what its
// owner gave it. False, with errno set, when the mode cannot be set; the ownership is
// kept where the system allows it, and the file is written regardless.
bool KeepOwnershipAndMode(int fd, const std::string& path, const std::string& target,
                          const ReplaceFileOptions& options) {
  // The target's links are followed already: a link found there now was put there since,
  // and what it leads to is no old file to take anything from.
  struct stat st{};
  const bool exists = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (options.privateFile && (target == path || !exists)) return ::fchmod(fd, 0600) == 0;
  if (!exists) return ::fchmod(fd, 0644) == 0;
  // Only root may give a file away; anyone may give their own file a group they are in.
  // Before the mode: a change of owner or group may clear the set-id bits. Where the
  // group cannot be kept, what the old mode gave its group must not go to the writer's.
  mode_t mode = st.st_mode & 07777;
  if (::fchown(fd, ::geteuid() == 0 ? st.st_uid : static_cast<uid_t>(-1), st.st_gid) != 0)
    mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID | S_ISUID);
  return ::fchmod(fd, mode) == 0;
}

// 0 or the errno value of the failed open or sync of `folder`.
int SyncFolder(const std::string& folder) {
  if (const FolderSyncHook hook = g_folderSyncHook.load(); hook != nullptr) {
    if (const int error = hook(folder.c_str()); error != 0) return error;
  }
  FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.IsOpen() || ::fsync(opened.Get()) != 0) return errno;
  return 0;
}

// Creates the temporary file; `name` receives its path (NUL-terminated).
FileDescriptor CreateTemporary(const std::string& path, const ReplaceFileOptions& options, std::vector<char>& name) {
  const std::string suffix = options.lockedByCaller ? ".tmp" : ".tmp.XXXXXX";
  name.assign(path.begin(), path.end());
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  if (!options.lockedByCaller) return FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
  // Under the caller's lock whatever has the name is a writer's leftover or was planted:
  // a FIFO there would hold the open without a bound, a second name of another file would
  // be emptied. Its name goes (never what it leads to) and the file is made new; a folder
  // there stays and fails the creation.
  if (::unlink(name.data()) != 0 && errno != ENOENT && errno != EISDIR && errno != EPERM) return FileDescriptor();
  int fd;
  do {
    fd = ::open(name.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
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
  // A rename over a device or FIFO would take its name, and as root that may be
  // /dev/null; a folder is no file to replace.
  if (const int error = RegularFileOrNothing(target); error != 0) {
    result.stage = ReplaceFileStage::kCreate;
    result.error = error;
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

  if (!KeepOwnershipAndMode(file.Get(), path, target, options) || !WriteAll(file.Get(), bytes) ||
      ::fsync(file.Get()) != 0) {
    return fail(ReplaceFileStage::kWrite, errno);
  }
  if (const int error = file.Close(); error != 0) return fail(ReplaceFileStage::kWrite, error);
  if (options.beforeRename != nullptr) options.beforeRename(temp.data());
  if (::rename(temp.data(), target.c_str()) != 0) return fail(ReplaceFileStage::kRename, errno);

  // The rename itself must reach the disk too. The file is saved whether or not it does:
  // a caller told otherwise would report new settings as lost while they are in use.
  const std::string folder = FolderOf(target);
  if (const int error = SyncFolder(folder); error != 0) {
    if (const UnsyncedFolderReporter reporter = g_unsyncedFolderReporter.load(); reporter != nullptr)
      reporter(UnsyncedFolder{folder, target, error});
  }
  return result;
}

void SetUnsyncedFolderReporter(UnsyncedFolderReporter reporter) { g_unsyncedFolderReporter.store(reporter); }

void SetFolderSyncHook(FolderSyncHook hook) { g_folderSyncHook.store(hook); }

}  // namespace Platform
