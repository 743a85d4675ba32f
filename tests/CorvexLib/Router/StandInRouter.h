#pragma once
// The stand-in router service (tools/RouterService), started for one test on its fixed
// port with a record file; ended when the object goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/StandInProcess.h"
#include "tests/support/TempRoot.h"

namespace test_support {

// One request as the service recorded it.
struct RouterRequest {
  int classId = 0;
  int number = 0;
  int sourcePort = 0;
  std::vector<std::string> texts;
};

class StandInRouter {
 public:
  explicit StandInRouter(std::vector<std::string> options) : m_folder("router"), m_record(m_folder.Path() / "record.txt") {
    options.insert(options.end(), {"--record", m_record.string(), "--lifetime", "300"});
    EXPECT_EQ(Platform::StartProgram(LOCALISER_ROUTER_SERVICE_PROGRAM, options, m_pid), 0);
    EXPECT_TRUE(WaitUntil([this] { return Has("listening") || Has("listen-failed"); }))
        << "the stand-in router service did not start";
    EXPECT_TRUE(Has("listening"));
  }
  // Waits until the process is gone: the next stand-in binds the same fixed port.
  ~StandInRouter() {
    EndProgram(m_pid);
  }
  StandInRouter(const StandInRouter&) = delete;
  StandInRouter& operator=(const StandInRouter&) = delete;

  std::vector<RecordEntry> Entries() const { return ReadRecordFile(m_record); }
  bool Has(const std::string& kind) const {
    for (const RecordEntry& entry : Entries())
      if (entry.kind == kind) return true;
    return false;
  }

  std::vector<RouterRequest> Requests() const {
    std::vector<RouterRequest> requests;
    for (const RecordEntry& entry : Entries()) {
      if (entry.kind == "request") {
        RouterRequest request;
        (void)std::sscanf(entry.text.c_str(), "%d %d %d", &request.classId, &request.number, &request.sourcePort);
        requests.push_back(request);
      } else if (entry.kind == "text" && !requests.empty()) {
        requests.back().texts.push_back(entry.text);
      }
    }
    return requests;
  }

 private:
  TempFolder m_folder;
  std::filesystem::path m_record;
  int m_pid = 0;
};

}  // namespace test_support
