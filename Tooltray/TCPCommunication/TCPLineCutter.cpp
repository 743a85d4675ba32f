/*
 * Received bytes and the lines given out share one buffer: NextLine returns views into it and only
 * moves m_start forward, and the next Append that stores bytes erases what was given out in one
 * go.
 */
#include "Tooltray/TCPCommunication/TCPLineCutter.h"

#include <cstring>

void CTCPLineCutter::Append(const char* data, size_t size) {
  if (m_skipping) {
    // The rest of a dropped line, up to its carriage return.
    const void* end = size > 0 ? std::memchr(data, '\r', size) : nullptr;
    if (end == nullptr) return;
    const size_t skipped = static_cast<size_t>(static_cast<const char*>(end) - data) + 1;
    data += skipped;
    size -= skipped;
    m_skipping = false;
  }
  if (m_start > 0) {
    m_bytes.erase(0, m_start);
    m_start = 0;
  }
  m_bytes.append(data, size);
}

bool CTCPLineCutter::NextLine(std::string_view& line) {
  for (;;) {
    const size_t end = m_bytes.find('\r', m_start + m_searched);
    if (end == std::string::npos) {
      // Counted from m_start, so it still holds after Append erases the front.
      m_searched = m_bytes.size() - m_start;
      if (m_searched > m_maxLineLength) {
        ++m_droppedLines;
        m_bytes.clear();
        m_start = m_searched = 0;
        m_skipping = true;
      }
      return false;
    }
    const size_t begin = m_start;
    m_start = end + 1;
    m_searched = 0;
    // With a limit of 3, "ABCD\r" held whole is dropped here, while "ABCD" without its return is
    // dropped above.
    if (end - begin > m_maxLineLength) {
      ++m_droppedLines;
      continue;
    }
    line = std::string_view(m_bytes).substr(begin, end - begin);
    return true;
  }
}
