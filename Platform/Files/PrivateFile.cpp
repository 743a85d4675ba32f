#include "Platform/Files/PrivateFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

FileDescriptor OpenAt(int folder, const char* name, int flags, mode_t mode = 0) noexcept {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

FileDescriptor OpenPrivateAt(int folder, const char* name, int flags) noexcept {
  return OpenAt(folder, name, flags | O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
}

FileDescriptor OpenPrivate(const std::string& path, int flags) noexcept {
  return OpenPrivateAt(AT_FDCWD, path.c_str(), flags);
}

FileDescriptor Failed(int error) noexcept {
  errno = error;
  return FileDescriptor();
}

// 0 for a regular file of the running user, else the errno value that refuses it. A file
// about to be emptied must have this one name only (`oneName`): through a second name
// (a hard link) emptying it would empty another file the user keeps under that name.
int OwnFileRefusal(const struct stat& status, bool oneName) noexcept {
  if (S_ISLNK(status.st_mode)) return ELOOP;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return EPERM;
  if (oneName && status.st_nlink != 1) return EPERM;
  return 0;
}

// A file named by settings, checked before anything is written or emptied.
FileDescriptor OpenOwnFileAt(int folder, const char* name, bool empty) noexcept {
  // Non-blocking only for the open itself: a FIFO without a reader then fails at once.
  FileDescriptor file = OpenPrivateAt(folder, name, O_APPEND | O_NONBLOCK);
  if (!file.IsOpen()) return file;
  const auto refuse = [&file](int error) {
    (void)file.Close();
    return Failed(error);
  };
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return refuse(errno);
  if (const int refusal = OwnFileRefusal(status, empty); refusal != 0) return refuse(refusal);
  const int flags = ::fcntl(file.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(errno);
  if (empty) {
    int result;
    do {
      result = ::ftruncate(file.Get(), 0);
    } while (result != 0 && errno == EINTR);
    if (result != 0) return refuse(errno);
  }
  return file;
}

// A path cut into its folder and its last component, with the kept file's name beside
// it; fixed buffers, so that nothing is allocated.
struct KeptNames {
  char folder[PATH_MAX];
  char current[NAME_MAX + 1];
  char kept[NAME_MAX + 1];
};

// 0, or the errno value of a path that cannot be cut so.
int CutPath(const char* path, KeptNames& names) noexcept {
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const size_t folderLength = slash == nullptr ? 0 : (slash == path ? 1 : static_cast<size_t>(slash - path));
  const size_t nameLength = std::strlen(name);
  if (nameLength == 0) return EISDIR;
  if (nameLength + 2 > NAME_MAX || folderLength >= PATH_MAX) return ENAMETOOLONG;
  if (folderLength == 0) {
    std::memcpy(names.folder, ".", 2);
  } else {
    std::memcpy(names.folder, path, folderLength);
    names.folder[folderLength] = '\0';
  }
  std::memcpy(names.current, name, nameLength + 1);
  std::memcpy(names.kept, name, nameLength);
  std::memcpy(names.kept + nameLength, ".1", 3);
  return 0;
}

// 0 for a regular file of the running user with no other name, ENOENT for a missing
// name, else the errno value that refuses the name. Each of the two names is emptied in
// its turn, so a second name of either (also one name of the other's file) is refused.
int CheckName(int folder, const char* name) noexcept {
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return OwnFileRefusal(status, true);
}

// For a file system that cannot swap names: the current file copied over the kept one,
// made durable before the caller empties the current file. 0 or the errno value.
int CopyToKept(int folder, const KeptNames& names) noexcept {
  const FileDescriptor source = OpenAt(folder, names.current, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (!source.IsOpen()) return errno;
  struct stat status {};
  if (::fstat(source.Get(), &status) != 0) return errno;
  if (const int refusal = OwnFileRefusal(status, true); refusal != 0) return refusal;
  FileDescriptor kept = OpenOwnFileAt(folder, names.kept, true);
  if (!kept.IsOpen()) return errno;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(source.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    if (!WriteAll(kept.Get(), buffer, static_cast<size_t>(got))) return errno;
  }
  if (::fdatasync(kept.Get()) != 0) return errno;
  return kept.Close();
}

// The current file under the kept name. 0 or the errno value; nothing is deleted.
int KeepCurrent(int folder, const KeptNames& names, bool keptExists) noexcept {
  // The swap leaves the older kept file under the current name, where the caller's
  // checked opening empties it; a name taken meanwhile fails the move instead.
  const unsigned flags = keptExists ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(folder, names.current, folder, names.kept, flags) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return CopyToKept(folder, names);
}

}  // namespace

FileDescriptor OpenPrivateFileForWriting(const std::string& path) noexcept { return OpenPrivate(path, O_TRUNC); }

FileDescriptor OpenPrivateFileForAppending(const std::string& path) noexcept { return OpenPrivate(path, O_APPEND); }

FileDescriptor OpenOwnFileForAppending(const std::string& path) noexcept {
  return OpenOwnFileAt(AT_FDCWD, path.c_str(), false);
}

FileDescriptor OpenOwnFileForWriting(const std::string& path) noexcept {
  return OpenOwnFileAt(AT_FDCWD, path.c_str(), true);
}

FileDescriptor OpenOwnFileKeepingPrevious(const std::string& path) noexcept {
  KeptNames names;
  if (const int error = CutPath(path.c_str(), names); error != 0) return Failed(error);
  // Every step works in the folder opened here, also when a link on the way changes.
  const FileDescriptor folder = OpenAt(AT_FDCWD, names.folder, O_PATH | O_DIRECTORY);
  if (!folder.IsOpen()) return FileDescriptor();
  const int currentCheck = CheckName(folder.Get(), names.current);
  const int keptCheck = CheckName(folder.Get(), names.kept);
  for (const int check : {currentCheck, keptCheck})
    if (check != 0 && check != ENOENT) return Failed(check);
  if (currentCheck == 0) {
    if (const int error = KeepCurrent(folder.Get(), names, keptCheck == 0); error != 0) return Failed(error);
  }
  return OpenOwnFileAt(folder.Get(), names.current, true);
}

FileDescriptor CreatePrivateFile(const std::string& path) noexcept { return OpenPrivate(path, O_EXCL); }

FdStreamBuffer::FdStreamBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof(m_buffer)); }

FdStreamBuffer::~FdStreamBuffer() {
  // A destructor cannot report: whoever cares about the data flushes (sync) first.
  (void)Flush();
}

bool FdStreamBuffer::Flush() {
  const size_t pending = static_cast<size_t>(pptr() - pbase());
  const bool ok = WriteAll(m_fd, pbase(), pending);
  setp(m_buffer, m_buffer + sizeof(m_buffer));
  return ok;
}

FdStreamBuffer::int_type FdStreamBuffer::overflow(int_type ch) {
  if (!Flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
  }
  return traits_type::not_eof(ch);
}

int FdStreamBuffer::sync() { return Flush() ? 0 : -1; }

std::streamsize FdStreamBuffer::xsputn(const char* data, std::streamsize size) {
  const std::streamsize room = epptr() - pptr();
  if (size <= room) {
    traits_type::copy(pptr(), data, static_cast<size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  if (!Flush()) return 0;
  if (size < static_cast<std::streamsize>(sizeof(m_buffer))) {
    traits_type::copy(pptr(), data, static_cast<size_t>(size));
    pbump(static_cast<int>(size));
    return size;
  }
  return WriteAll(m_fd, data, static_cast<size_t>(size)) ? size : 0;
}

}  // namespace Platform
