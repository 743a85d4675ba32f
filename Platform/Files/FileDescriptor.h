#pragma once
// An open file descriptor with one owner: closed when the owner goes, moved but never
// copied. Nothing here allocates or locks, and every call is async-signal-safe, so the
// crash path uses it too.
#include <cstddef>
#include <string_view>

namespace Platform {

class FileDescriptor {
 public:
  FileDescriptor() noexcept = default;
  // Takes over `fd` (-1: none).
  explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  // Closes what is still owned; an error of that close is lost (Close reports it).
  ~FileDescriptor();

  bool IsOpen() const noexcept { return m_fd >= 0; }
  int Get() const noexcept { return m_fd; }

  // Hands the descriptor to the caller, who closes it.
  [[nodiscard]] int Release() noexcept;
  // Closes now: 0, or the errno value of a failed close (what was written may then not
  // have reached the file). The descriptor is gone either way; nothing owned gives 0.
  [[nodiscard]] int Close() noexcept;

 private:
  int m_fd = -1;
};

// Writes all `size` bytes, retrying after interruptions and short writes. False, with
// errno set, when the descriptor refuses the data (EIO when it takes none at all).
[[nodiscard]] bool WriteAll(int fd, const void* data, size_t size) noexcept;
[[nodiscard]] inline bool WriteAll(int fd, std::string_view data) noexcept {
  return WriteAll(fd, data.data(), data.size());
}

}  // namespace Platform
