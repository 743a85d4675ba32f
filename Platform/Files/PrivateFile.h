#pragma once
// Files that only the running user may read, written through plain descriptors so that
// the crash path can use them too.
#include <cstddef>
#include <streambuf>
#include <string>

namespace Platform {

// Opens (creating or truncating) `path` for writing with mode 0600; a symbolic link as
// the last component is refused. Returns the descriptor (close-on-exec) or -1.
int OpenPrivateFileForWriting(const std::string& path);

// Writes all `size` bytes, retrying after interruptions and short writes. Safe in a
// signal handler. False when the descriptor refuses the data.
bool WriteAll(int fd, const char* data, size_t size);

// Closes a descriptor from OpenPrivateFileForWriting; false when the close reports an
// error (the data may not have reached the file).
bool CloseFile(int fd);

// An output stream buffer over a descriptor; the descriptor stays the caller's.
class FdStreamBuffer : public std::streambuf {
 public:
  explicit FdStreamBuffer(int fd);
  ~FdStreamBuffer() override;
  FdStreamBuffer(const FdStreamBuffer&) = delete;
  FdStreamBuffer& operator=(const FdStreamBuffer&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  int sync() override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  bool Flush();
  int m_fd;
  char m_buffer[8192];
};

}  // namespace Platform
