#pragma once
// Received bytes cut into lines at carriage returns. A line feed is an ordinary byte:
// "ABC\r\nDEF\r" gives "ABC" and "\nDEF". Bytes after the last carriage return stay
// pending until more arrive.
//
// A line longer than the limit is dropped whole (up to and including its carriage
// return), so that a peer that never ends a line cannot make the pending bytes grow
// without bound; the lines after it come out as usual.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CTCPLineCutter {
 public:
  static constexpr size_t kDefaultMaxLineLength = size_t{1} << 20;

  explicit CTCPLineCutter(size_t maxLineLength = kDefaultMaxLineLength) : m_maxLineLength(maxLineLength) {}

  void Append(const char* data, size_t size);
  // The next complete line without its carriage return; false when none is pending.
  // The view stays valid until the next call of any member.
  bool NextLine(std::string_view& line);

  // Bytes held that no carriage return has ended yet.
  size_t PendingSize() const { return m_bytes.size() - m_start; }
  // Over-long lines dropped so far.
  uint64_t DroppedLines() const { return m_droppedLines; }

 private:
  std::string m_bytes;
  size_t m_start = 0;     // first byte not yet given out
  size_t m_searched = 0;  // bytes from m_start on known to hold no carriage return
  bool m_skipping = false;
  size_t m_maxLineLength;
  uint64_t m_droppedLines = 0;
};

// The size of the next write call of a message of `total` bytes of which `written`
// have gone: at most 65535 bytes a call.
inline uint32_t TcpWriteCallSize(uint32_t total, uint32_t written) {
  const uint32_t left = written < total ? total - written : 0;
  return left < 65535u ? left : 65535u;
}
