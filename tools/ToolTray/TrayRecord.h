#pragma once
// What the stand-in tray records, one entry a line, appended and flushed at once so
// that a test can read it while the tray runs:
//   pid <id>            once, first
//   arg <text>          each element of the argument vector, program path first
//   listening <port>    when it accepts connections (refused: "refusing")
//   connected / closed / dropped / reset      a connection's start and end
//   line <text>         every received line, without its carriage return
// Texts are escaped: '\' as "\\", a line feed as "\n", other bytes below 0x20 and
// 0x7F as "\xHH", so that every entry stays on one line.
#include <fstream>
#include <string>

namespace tooltray {

std::string EscapeRecordText(const std::string& text);

class TrayRecord {
 public:
  explicit TrayRecord(const std::string& path);  // empty: records nothing
  void Write(const std::string& kind, const std::string& text = std::string());

 private:
  std::ofstream m_file;
};

}  // namespace tooltray
