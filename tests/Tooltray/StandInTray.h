#pragma once
// The stand-in tray program, started for one test: its port, its pid, and what it
// recorded. The process is ended when the object goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/RecordFile.h"
#include "tests/support/Files.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/TempRoot.h"

namespace test_support {

inline const char* StandInTrayProgram() { return LOCALISER_TOOLTRAY_PROGRAM; }

// The tray's record file.
inline std::vector<RecordEntry> ReadTrayRecord(const std::filesystem::path& path) { return ReadRecordFile(path); }

class StandInTray {
 public:
  enum class Port { Ephemeral, AsTold };

  // Starts the program with these options, an ephemeral port unless they name one or
  // the port is left to the program, a record file and a lifetime bound; waits until
  // it listens (or refuses, cannot listen, or exits).
  explicit StandInTray(std::vector<std::string> options, const std::string& program = StandInTrayProgram(),
                       Port port = Port::Ephemeral)
      : m_folder("tooltray"), m_record(m_folder.Path() / "record.txt") {
    bool hasPort = port == Port::AsTold;
    for (const std::string& option : options) hasPort = hasPort || option == "--port";
    if (!hasPort) options.insert(options.end(), {"--port", "0"});
    options.insert(options.end(), {"--record", m_record.string(), "--lifetime", "300"});
    const int error = Platform::StartProgram(program, options, m_pid);
    EXPECT_EQ(error, 0) << "cannot start " << program;
    EXPECT_TRUE(WaitUntil([this] { return HasEntry("listening") || HasEntry("refusing") || HasEntry("listen-failed") || HasEntry("exit");
    }))
        << "the stand-in tray did not start";
    for (const RecordEntry& entry : Entries())
      if (entry.kind == "listening") m_port = static_cast<uint16_t>(std::stoi(entry.text));
  }
  ~StandInTray() { End(); }
  StandInTray(const StandInTray&) = delete;
  StandInTray& operator=(const StandInTray&) = delete;

  void End() {
    EndProgram(m_pid);
  }

  uint16_t Port() const { return m_port; }
  int Pid() const { return m_pid; }
  const std::filesystem::path& RecordPath() const { return m_record; }

  std::vector<RecordEntry> Entries() const { return ReadRecordFile(m_record); }
  bool HasEntry(const std::string& kind) const { return Count(kind) > 0; }
  size_t Count(const std::string& kind) const {
    size_t count = 0;
    for (const RecordEntry& entry : Entries()) count += entry.kind == kind ? 1 : 0;
    return count;
  }
  // The texts of the received lines, in order.
  std::vector<std::string> ReceivedLines() const {
    std::vector<std::string> lines;
    for (const RecordEntry& entry : Entries())
      if (entry.kind == "line") lines.push_back(entry.text);
    return lines;
  }
  bool WaitForLines(size_t count) const {
    return WaitUntil([&] { return ReceivedLines().size() >= count; });
  }

 private:
  TempFolder m_folder;
  std::filesystem::path m_record;
  int m_pid = 0;
  uint16_t m_port = 0;
};

}  // namespace test_support
