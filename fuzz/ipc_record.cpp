// Records on the driver's inter-process channel through the real queue and the
// channel's own thread, as another process of the user writes them: each input is a run
// of records written to a fresh channel, one after the other. Every record is handled on
// the channel's thread and the channel goes on; an unknown code or a failed answer
// reaches the channel's error handler; a request for the driver data is answered, on
// the channel of the client that announced itself last, exactly when one has (an
// announced name that cannot be opened changes nothing). The in-process target
// ipc_record_dispatch drives the same handling without queue and thread, much faster.
//
// Input: per record 4 bytes of code (little-endian), 2 bytes of payload length, the
// payload. A payload of exactly "@client" stands for the name of the client's channel.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "fuzz/support/ChannelDriver.h"
#include "fuzz/support/ChannelRecords.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/QueueBudget.h"

namespace {

using namespace fuzz_support;
using Zelto::DriversIpcLib::DriversIpc;

constexpr size_t kMaxRecords = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ChannelClient client;
  ChannelOwner owner;
  const std::unique_ptr<DriversIpc> channel = MakeDriverChannel(owner, DriversIpc::Reading::kOwnThread);
  uint32_t sender = Platform::kIpcInvalidHandle;
  Check(Platform::IpcOpenChannel(kDriverName, &sender) == 0, "another process can open the driver's channel");

  ChannelModel model;
  size_t failures = 0;
  for (size_t record = 0; record < kMaxRecords && size >= 6; ++record) {
    const uint32_t code = Little(data, 4);
    const size_t length = std::min<size_t>({Little(data + 4, 2), size - 6, Platform::kIpcMaximumPayload});
    std::string payload(reinterpret_cast<const char*>(data + 6), length);
    data += 6 + length;
    size -= 6 + length;
    if (payload == kClientMarker) payload = ChannelClient::kName;

    Check(Platform::IpcWriteRecord(sender, "fuzz-sender", payload.data(), payload.size(), code) == 0,
          "a record can be sent");
    Check(owner.WaitEnded(record + 1) && owner.Ended() == record + 1, "every record is handled once");
    const std::string text(payload.c_str());  // the owner gets the text up to its first NUL
    Check(owner.LastText() == text, "the owner gets the record's text");

    const ChannelModel::Outcome outcome = model.Next(code, text);
    if (outcome.failure) ++failures;
    Check(owner.Failed() == failures, "unknown codes and failed answers reach the error handler");
    client.CheckAnswers(outcome.answered, kDriverName);
  }
  Check(Platform::IpcCloseChannel(sender) == 0, "the sender can close its handle");
  return 0;
}
