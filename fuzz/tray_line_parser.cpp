// The tray line parser over arbitrary lines, cut at carriage returns as the transport
// cuts them, with every callback set and the log copy of the trace on: only
// CExceptionTooltray and the invalid-argument error of bad status characters may leave
// it, and the lines after one that threw are parsed by the next call. A kept pose is
// either a pose or six NaN; the pose queue never holds more poses than there were
// lines; a tray error line empties the pending ids.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Catalogues/RegistryKeys/RegistryKeyTable.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

class Consumer : public IDeviceEventConsumer {
 public:
  void GatherDeviceProperties() override { ++calls; }
  int calls = 0;
};

bool TraceToLog() {
  (void)fuzz_support::StorageRoot::Path();
  Zelto::RegistryKeys::BuildRegistryKeyTable();
  return Zelto::RegistryKeys::GetRegistryKey(Zelto::RegistryKeys::kLogToDebugOutput)->SetValue(true, true);
}

void CheckPose(const CToolTrayPose& pose) {
  const bool none = std::isnan(pose.x) && std::isnan(pose.y) && std::isnan(pose.z) && std::isnan(pose.a1) &&
                    std::isnan(pose.a2) && std::isnan(pose.a3);
  Check(none || !(pose.x <= static_cast<double>(-3.0e28f)), "a kept pose is a pose or no pose at all");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool traced = TraceToLog();
  (void)traced;
  const std::string_view input = fuzz_support::Bytes(data, size);

  CToolTrayClient client(u"", u"127.0.0.1", 1, nullptr);
  (void)client.OpenTraceLog(nullptr);
  Consumer consumer;
  int buttons = 0;
  client.SetButtonCallback([&buttons](int32_t, int32_t) { ++buttons; });
  client.SetInfoChangedCallback([] {});
  client.SetDeviceEventConsumer(&consumer);

  size_t lines = 0;
  for (size_t start = 0; start < input.size();) {
    size_t end = input.find('\r', start);
    if (end == std::string_view::npos) end = input.size();
    client.Connection().QueueLine(input.substr(start, end - start));
    ++lines;
    start = end + 1;
  }
  for (int32_t id : {0, 2, 4000, 7010, 9000}) client.RequestFlag(id, true);

  // Each call parses up to the next line that throws; the calls end with the lines.
  for (size_t call = 0; call <= lines; ++call) {
    try {
      (void)client.ProcessIncoming(4000);
      break;
    } catch (const CExceptionTooltray& e) {
      if (e.GetErrorName() == u"TooltrayError") Check(client.GetPendingIds().empty(), "an error line empties the ids");
    } catch (const std::invalid_argument& e) {
      Check(std::string(e.what()) == "invalid bitset<N> char", "only bad status characters are invalid arguments");
    }
  }
  Check(client.ProcessIncoming(-1), "no awaited id is always done");
  Check(client.GetQueuedPoseCount() <= lines, "no more poses queued than lines");
  CheckPose(client.GetLatestPose());
  for (CToolTrayPose pose; client.PopPose(pose);) CheckPose(pose);
  return 0;
}
