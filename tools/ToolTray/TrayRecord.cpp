/*
 * Appends entries to a record file, one line each, escaping their text so that a line break inside
 * it cannot split an entry.
 */
#include "tools/ToolTray/TrayRecord.h"

#include <cstdio>

namespace tooltray {

std::string EscapeRecordText(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char ch : text) {
    // Compared unsigned: where char is signed, 0xA7 would be negative and pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\\') {
      escaped += "\\\\";
    } else if (ch == '\n') {
      escaped += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Backslash, x, two digits and the terminator.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
      escaped += hex;
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

TrayRecord::TrayRecord(const std::string& path) {
  if (!path.empty()) m_file.open(path, std::ios::out | std::ios::app | std::ios::binary);
}

void TrayRecord::Write(const std::string& kind, const std::string& text) {
  // Without an open file, entries are dropped silently.
  if (!m_file.is_open()) return;
  m_file << kind;
  if (!text.empty()) m_file << ' ' << EscapeRecordText(text);
  m_file << '\n';
  m_file.flush();
}

}  // namespace tooltray
