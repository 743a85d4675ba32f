#pragma once
// Files that only the running user may use: created with mode 0600, a symbolic link as
// the last path component refused, descriptors close-on-exec. The openings are
// async-signal-safe and allocate nothing, so that the crash path can use them too.
// On failure the descriptor is empty and errno tells why.
#include <streambuf>
#include <string>

#include "Platform/Files/FileDescriptor.h"

namespace Platform {

// Creates the file, or empties an existing one, for writing.
[[nodiscard]] FileDescriptor OpenPrivateFileForWriting(const std::string& path) noexcept;
// Creates the file when missing and opens it for appending: every write goes to the
// end, also when other processes append to it.
[[nodiscard]] FileDescriptor OpenPrivateFileForAppending(const std::string& path) noexcept;
// As OpenPrivateFileForAppending, for a file whose name comes from settings: also
// refuses (errno EPERM) anything but a regular file of the running user, and never
// waits on a FIFO.
[[nodiscard]] FileDescriptor OpenOwnFileForAppending(const std::string& path) noexcept;
// The same, emptying the file once it is known to be a plain file of the running user
// with no other name (a hard link): a file that is refused is left as it was.
[[nodiscard]] FileDescriptor OpenOwnFileForWriting(const std::string& path) noexcept;
// As OpenOwnFileForWriting, keeping the previous file beside the new one: an existing
// "<path>" becomes "<path>.1", replacing an older "<path>.1", and "<path>" is opened
// empty, so the two names hold two generations at most. Each name must be missing or a
// regular file of the running user with no other name (so neither is a second name of
// the other's file); otherwise (errno ELOOP for a symbolic link, EISDIR for a folder,
// EPERM for anything else) nothing is renamed, created or emptied. Nothing is ever
// deleted: the two names are swapped in one step and the older kept file, checked
// through its descriptor, is emptied to become the new "<path>", so a link or another
// user's file put there meanwhile is neither written through nor removed. Where the file
// system cannot swap names, the previous file is copied to "<path>.1" instead, and
// emptied once the copy is whole. A failure after the previous file was kept leaves it
// in "<path>.1".
[[nodiscard]] FileDescriptor OpenOwnFileKeepingPrevious(const std::string& path) noexcept;
// Creates the file only when no file of that name exists (errno EEXIST otherwise).
[[nodiscard]] FileDescriptor CreatePrivateFile(const std::string& path) noexcept;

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
