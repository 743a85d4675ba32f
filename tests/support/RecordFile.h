#pragma once
// What the stand-in peers under tools/ record, read back while they run, and a poll
// for a condition with a bound.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Files.h"

namespace test_support {

// Polls until the condition holds or the time is up; answers the condition.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

struct RecordEntry {
  std::string kind;
  std::string text;
};

// The entries of a stand-in's record file ("kind text" a line, texts escaped as
// tools/ToolTray/TrayRecord.h does), texts unescaped.
inline std::vector<RecordEntry> ReadRecordFile(const std::filesystem::path& path) {
  std::vector<RecordEntry> entries;
  const std::string bytes = ReadFile(path);
  size_t start = 0;
  for (size_t end = bytes.find('\n'); end != std::string::npos; start = end + 1, end = bytes.find('\n', start)) {
    const std::string line = bytes.substr(start, end - start);
    const size_t blank = line.find(' ');
    RecordEntry entry{line.substr(0, blank), std::string()};
    const std::string escaped = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    for (size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\' || i + 1 >= escaped.size()) {
        entry.text += escaped[i];
      } else if (escaped[i + 1] == 'n') {
        entry.text += '\n';
        ++i;
      } else if (escaped[i + 1] == 'x' && i + 3 < escaped.size()) {
        entry.text += static_cast<char>(std::strtol(escaped.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
      } else {
        entry.text += escaped[i + 1];
        ++i;
      }
    }
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace test_support
