#include "Platform/Files/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>

namespace Platform {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    // Whoever moves over an open descriptor gives up its close error.
    (void)Close();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { (void)Close(); }

int FileDescriptor::Release() noexcept {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

int FileDescriptor::Close() noexcept {
  if (m_fd < 0) return 0;
  // Never retried, not even after EINTR: Linux has let the descriptor go already, and
  // another thread may own that number again.
  const int result = ::close(m_fd);
  m_fd = -1;
  return result == 0 ? 0 : errno;
}

bool WriteAll(int fd, const void* data, size_t size) noexcept {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, next, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace Platform
