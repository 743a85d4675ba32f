#include "Platform/Files/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

int OpenPrivateFileForWriting(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CloseFile(int fd) { return ::close(fd) == 0; }

FdStreamBuffer::FdStreamBuffer(int fd) : m_fd(fd) { setp(m_buffer, m_buffer + sizeof(m_buffer)); }

FdStreamBuffer::~FdStreamBuffer() { Flush(); }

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
