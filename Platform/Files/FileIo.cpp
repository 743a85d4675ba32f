#include "Platform/Files/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <locale.h>
#include <utility>

namespace Platform {

namespace {

// 0 for a regular file, else the error a file call answers for that kind.
int KindError(mode_t mode) {
  if (S_ISREG(mode)) return 0;
  return S_ISDIR(mode) ? EISDIR : ENXIO;
}

}  // namespace

int OpenForReading(const std::string& path, FileDescriptor& file, LastLink links) {
  // Non-blocking, so that opening a FIFO with no writer cannot stall the caller; the
  // flag changes nothing for the regular files that are read.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == LastLink::Refuse ? O_NOFOLLOW : 0);
  // What is known not to be a regular file is not even opened: opening a device can act
  // on it (a tape rewinds). The kind is checked again on what was opened, as the path
  // may change in between.
  struct stat before{};
  if ((links == LastLink::Refuse ? ::lstat(path.c_str(), &before) : ::stat(path.c_str(), &before)) == 0) {
    if (links == LastLink::Refuse && S_ISLNK(before.st_mode)) return ELOOP;
    if (const int error = KindError(before.st_mode); error != 0) return error;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  FileDescriptor opened(fd);
  if (const int error = RegularFileError(opened); error != 0) return error;
  file = std::move(opened);
  return 0;
}

int RegularFileError(const FileDescriptor& file) {
  struct stat st{};
  if (::fstat(file.Get(), &st) != 0) return errno;
  return KindError(st.st_mode);
}

int ReadWholeFile(const std::string& path, std::string& bytes, size_t limit, LastLink links) {
  bytes.clear();
  FileDescriptor file;
  if (const int error = OpenForReading(path, file, links); error != 0) return error;
  return ReadWholeFile(file, bytes, limit);
}

int ReadWholeFile(const FileDescriptor& file, std::string& bytes, size_t limit) {
  bytes.clear();
  struct stat st{};
  if (::fstat(file.Get(), &st) == 0 && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > limit) return EFBIG;
    bytes.reserve(static_cast<size_t>(st.st_size));
  }
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), block, sizeof block);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      bytes.clear();
      return error;
    }
    if (got == 0) return 0;
    // The size may grow while the file is read.
    if (static_cast<size_t>(got) > limit - bytes.size()) {
      bytes.clear();
      return EFBIG;
    }
    bytes.append(block, static_cast<size_t>(got));
  }
}

int SizeOfOpenFile(const FileDescriptor& file, uint64_t& size) {
  struct stat st{};
  if (::fstat(file.Get(), &st) != 0) return errno;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

bool CanOpenFileForReading(const std::string& path) {
  FileDescriptor file;
  return OpenForReading(path, file) == 0;
}

bool PathExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0;
}

int RegularFileOrNothing(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  return KindError(st.st_mode);
}

bool MayWriteFile(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool FormatFileModificationTime(const std::string& path, const char* format, size_t maximumLength,
                                std::string& text) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  struct tm local{};
  if (localtime_r(&st.st_mtime, &local) == nullptr) return false;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (c == static_cast<locale_t>(nullptr)) return false;
  std::string buffer(maximumLength + 1, '\0');
  const size_t length = strftime_l(buffer.data(), buffer.size(), format, &local, c);
  if (length == 0 && maximumLength > 0 && format[0] != '\0') return false;
  buffer.resize(length);
  text = std::move(buffer);
  return true;
}

int RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace Platform
