#pragma once
// The stand-in measuring server started for one test, and the frames it recorded.
// Runs only inside the private network namespace (it binds the real ports).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/TempRoot.h"

namespace test_support {

// One recorded frame: "frame|sent <channel> <class> <number> <reply-to> <hex> ...".
struct RecordedFrame {
  std::string channel;
  int classId = 0;
  int number = 0;
  int replyTo = 0;
  std::vector<uint8_t> body;
  std::string peer;  // "from|to host:port" of a datagram
};

inline std::vector<RecordedFrame> FramesOf(const std::vector<RecordEntry>& entries, const std::string& kind) {
  std::vector<RecordedFrame> frames;
  for (const RecordEntry& entry : entries) {
    if (entry.kind != kind) continue;
    RecordedFrame frame;
    std::istringstream in(entry.text);
    std::string hex;
    in >> frame.channel >> frame.classId >> frame.number >> frame.replyTo >> hex;
    std::string direction;
    in >> direction >> frame.peer;
    if (hex.size() % 2 != 0) hex.clear();
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      frame.body.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    frames.push_back(frame);
  }
  return frames;
}

class StandInServer {
 public:
  explicit StandInServer(std::vector<std::string> options)
      : m_folder("corvexserver"), m_record(m_folder.Path() / "record.txt") {
    options.insert(options.end(), {"--record", m_record.string(), "--lifetime", "120"});
    EXPECT_EQ(Platform::StartProgram(LOCALISER_CORVEXSERVER_PROGRAM, options, m_pid), 0);
    EXPECT_TRUE(WaitUntil([this] {
      return HasEntry("listening") || HasEntry("port-taken") || HasEntry("listen-failed") ||
             HasEntry("discovery-failed");
    })) << "the stand-in server did not start";
  }
  ~StandInServer() { End(); }
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Waits until the process is gone: the next stand-in binds the same fixed ports.
  void End() {
    EndProgram(m_pid);
    m_pid = 0;
  }

  // The folder of the record, where the stand-in also writes the settings it receives.
  std::filesystem::path Folder() const { return m_folder.Path(); }
  std::vector<RecordEntry> Entries() const { return ReadRecordFile(m_record); }
  bool HasEntry(const std::string& kind) const { return Count(kind) > 0; }
  size_t Count(const std::string& kind) const {
    size_t count = 0;
    for (const RecordEntry& entry : Entries()) count += entry.kind == kind ? 1 : 0;
    return count;
  }
  std::vector<RecordedFrame> Received() const { return FramesOf(Entries(), "frame"); }
  std::vector<RecordedFrame> Sent() const { return FramesOf(Entries(), "sent"); }
  std::vector<RecordedFrame> Received(const std::string& channel, int classId) const {
    std::vector<RecordedFrame> frames;
    for (const RecordedFrame& frame : Received())
      if (frame.channel == channel && frame.classId == classId) frames.push_back(frame);
    return frames;
  }

 private:
  TempFolder m_folder;
  std::filesystem::path m_record;
  int m_pid = 0;
};

}  // namespace test_support
