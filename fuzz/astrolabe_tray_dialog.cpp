// Code 6 records that a control panel writes to Astrolabe's channel: arbitrary payloads,
// handled on the channel's thread as the COM class handles them, with a recorder in
// place of the tray client. Only a payload that names one of the six dialogs, exactly
// and in full, reaches the recorder, with that dialog's command and completion id, and
// only then does the panel get code 25; any other payload sends nothing, answers nothing
// and is refused as an unsupported command. The channel goes on after every record.
//
// Input: the record's payload, as many bytes as it holds, at most one record's worth.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Astrolabe/Com/OptotrakIpcCommands.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/QueueBudget.h"

namespace {

using fuzz_support::Check;
using Zelto::DriversIpcLib::DriversIpc;
using Zelto::DriversIpcLib::DriversIpcSupplement;

constexpr uint32_t kSentinelCode = 0xFFFFFFFFu;

struct Outcome {
  std::vector<std::pair<std::u16string, int32_t>> sent;  // what reached the recorder
  std::u16string refusal;                                 // the root code raised, if any
  bool handled = false;
};

class Owner : public DriversIpcSupplement {
 public:
  void HandleCommand(uint32_t code, const std::string& text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (code == DriversIpc::kCodeClientReady) {
      Check(DriversIpc::Current()->HandleClientReady(text) == 0, "the panel's channel is remembered");
      return;
    }
    if (code == kSentinelCode) {
      m_sentinelSeen = true;
      m_changed.notify_all();
      return;
    }
    m_outcome.handled = true;
    try {
      const auto recorder = [this](const TrayDialog& dialog) {
        m_outcome.sent.emplace_back(dialog.command, dialog.completionId);
        return true;
      };
      const std::optional<int32_t> result = HandleOptotrakChannelCode(recorder, this, code);
      Check(result.has_value() && *result == 0, "a sent dialog is answered to the announced panel");
    } catch (const MException& refused) {
      m_outcome.refusal = refused.GetError(0)->GetCode().Str();
    }
  }

  bool WaitForSentinel(Outcome* outcome) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool seen = m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_sentinelSeen; });
    *outcome = m_outcome;
    m_outcome = Outcome();
    m_sentinelSeen = false;
    return seen;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_sentinelSeen = false;
  Outcome m_outcome;
};

struct Channel {
  Owner owner;
  std::string name = "FuzzOptotrakDialog-" + std::to_string(::getpid());
  std::string panelName = "FuzzPanel-" + std::to_string(::getpid());
  std::unique_ptr<DriversIpc> ipc;
  uint32_t writer = Platform::kIpcInvalidHandle;
  uint32_t panel = Platform::kIpcInvalidHandle;

  Channel() {
    Check(test_support::MadeWithinQueueBudget([&] {
            ipc = std::make_unique<DriversIpc>(&owner, MString(std::u16string(name.begin(), name.end())), nullptr);
            return ipc->IsInitialized();
          }),
          "the driver's channel opens");
    Check(test_support::CreateChannelWithinBudget(panelName, &panel) == 0, "the panel's channel opens");
    Check(Platform::IpcOpenChannel(name, &writer) == 0, "the driver's channel can be written");
    // The panel announces itself once: replies have somewhere to go.
    Write(std::string(panelName) + '\0', DriversIpc::kCodeClientReady);
    WaitForSentinel();
  }
  ~Channel() {
    (void)Platform::IpcCloseChannel(writer);
    ipc.reset();
    (void)Platform::IpcCloseChannel(panel);
  }

  void Write(std::string_view payload, uint32_t code) {
    for (;;) {
      const int32_t result = Platform::IpcWriteRecord(writer, panelName, payload.data(), payload.size(), code);
      if (result != EAGAIN) {
        Check(result == 0, "a record of at most the largest payload is written");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  Outcome WaitForSentinel() {
    Write(std::string_view(), kSentinelCode);
    Outcome outcome;
    Check(owner.WaitForSentinel(&outcome), "the channel goes on after every record");
    return outcome;
  }
  // The replies waiting for the panel, by code.
  std::vector<uint32_t> Replies() {
    std::vector<uint32_t> codes;
    static char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    while (Platform::IpcReadChannel(buffer, sizeof buffer, panel, &size) == 0) {
      Platform::IpcRecordView view;
      if (Platform::IpcParseRecord(buffer, size, &view)) codes.push_back(view.code);
    }
    return codes;
  }
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

// The dialog a payload names: its UTF-16 units up to the first terminator, when the
// payload is whole units that fit the channel's payload text.
const TrayDialog* Named(std::string_view payload) {
  if (payload.size() % 2 != 0 || payload.size() > DriversIpc::kMaximumPayloadTextBytes) return nullptr;
  std::u16string name;
  for (size_t at = 0; at + 1 < payload.size(); at += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(payload[at]) |
                                                (static_cast<unsigned char>(payload[at + 1]) << 8));
    if (unit == 0) break;
    name += unit;
  }
  return FindTrayDialog(MString(name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Channel& channel = TheChannel();
  const std::string_view payload(reinterpret_cast<const char*>(data), std::min(size, Platform::kIpcMaximumPayload));
  channel.Write(payload, kCodeTrayDialog);
  const Outcome outcome = channel.WaitForSentinel();
  const std::vector<uint32_t> replies = channel.Replies();

  Check(outcome.handled, "the record reaches the owner");
  const TrayDialog* dialog = Named(payload);
  if (dialog != nullptr) {
    Check(outcome.sent.size() == 1, "a dialog's name sends its command once");
    Check(outcome.sent[0].first == dialog->command && outcome.sent[0].second == dialog->completionId,
          "the named dialog's command and completion id reach the tray");
    Check(outcome.refusal.empty(), "a dialog's name is not refused");
    Check(replies.size() == 1 && replies[0] == kCodeTrayDialogDone, "the panel gets code 25 once");
  } else {
    Check(outcome.sent.empty(), "anything but a dialog's name sends nothing");
    Check(outcome.refusal.find(u"IPC_COMMAND_NOT_SUPPORTED") != std::u16string::npos,
          "anything but a dialog's name is refused as unsupported");
    Check(replies.empty(), "a refused record is not answered");
  }
  return 0;
}
