#include "Platform/Files/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

namespace {

FileDescriptor OpenPrivate(const std::string& path, int flags) noexcept {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

// A file named by settings, checked before anything is written or emptied.
FileDescriptor OpenOwnFile(const std::string& path, bool empty) noexcept {
  // Non-blocking only for the open itself: a FIFO without a reader then fails at once.
  FileDescriptor file = OpenPrivate(path, O_APPEND | O_NONBLOCK);
  if (!file.IsOpen()) return file;
  const auto refuse = [&file](int error) {
    (void)file.Close();
    errno = error;
    return FileDescriptor();
  };
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) return refuse(errno);
  if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return refuse(EPERM);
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

}  // namespace

FileDescriptor OpenPrivateFileForWriting(const std::string& path) noexcept { return OpenPrivate(path, O_TRUNC); }

FileDescriptor OpenPrivateFileForAppending(const std::string& path) noexcept { return OpenPrivate(path, O_APPEND); }

FileDescriptor OpenOwnFileForAppending(const std::string& path) noexcept { return OpenOwnFile(path, false); }

FileDescriptor OpenOwnFileForWriting(const std::string& path) noexcept { return OpenOwnFile(path, true); }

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
