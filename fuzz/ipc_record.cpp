// Records on the driver's inter-process channel as its owner, the COM driver class,
// handles them: each input is a run of records (code, then the payload) that another
// process of the user writes to a fresh channel, one after the other. Every record is
// handled on the channel's thread and the channel goes on; an unknown code or a failed
// answer reaches the channel's error handler; a request for the driver data is answered,
// on the announced client's channel, exactly when one client has announced itself.
//
// Input: per record 4 bytes of code (little-endian), 2 bytes of payload length, the
// payload. A payload of exactly "@client" stands for the name of this process's client
// channel, which holds the process id and so cannot be in a kept input.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "fuzz/support/ChannelRecords.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;
using fuzz_support::Little;
using Zelto::DriversIpcLib::DriversIpc;
using Zelto::DriversIpcLib::DriversIpcSupplement;
using Zelto::DriversIpcLib::HandleDriverIpcCommand;

constexpr size_t kMaxRecords = 8;
constexpr std::string_view kClientMarker = "@client";
const MString kDriverData = u"<Properties><Version type=\"uint\">2</Version></Properties>";

// For what this user's queue budget may hold up for a moment while other programs run.
template <class Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Each record ends exactly once: handled by the owner, or its failure given to the
// error handler.
class Owner : public DriversIpcSupplement, public IThreadErrorHandler {
 public:
  void HandleCommand(uint32_t code, const std::string& text) override {
    static MDiagnosticsLocation location("CCoMOcmmDriver", "HandleCommand");
    HandleDriverIpcCommand(location, this, code, text, [] { return kDriverData; });
    End(false);
  }
  void OnSpontaneousError(const MException&) override { End(true); }
  void OnUnhandledException(const Platform::CrashInfo*) override {}

  // False when fewer records ended within the patience (a guard against a channel that
  // stopped, not a timing check).
  bool WaitEnded(size_t count) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_ended >= count; });
  }
  size_t Ended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ended;
  }
  size_t Failed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failed;
  }

 private:
  void End(bool failed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_ended;
    if (failed) ++m_failed;
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  size_t m_ended = 0;
  size_t m_failed = 0;
};

// The client's own channel, made once per process.
struct Client {
  Client() : name("fuzz-client-" + std::to_string(getpid())) {
    Check(Eventually([&] { return Platform::IpcCreateChannel(name, &handle) == 0; }), "the client channel can be made");
  }
  // The queue outlives the process unless it is removed: replays run again and again.
  ~Client() { (void)Platform::IpcCloseChannel(handle); }
  // The next record waiting, or false.
  bool Receive(uint32_t& code, std::string& data) {
    static char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    if (Platform::IpcReadChannel(buffer, sizeof buffer, handle, &size) != 0) return false;
    Platform::IpcRecordView record;
    Check(Platform::IpcParseRecord(buffer, size, &record), "the driver's answers are whole records");
    code = record.code;
    data.assign(record.payload.substr(0, std::min<size_t>(record.declaredSize, record.payload.size())));
    return true;
  }
  std::string name;
  uint32_t handle = Platform::kIpcInvalidHandle;
};

std::string AnswerBytes(const MString& text) {
  std::string bytes;
  for (const char16_t unit : text.Str()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes + std::string(2, '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Client client;
  const std::string driverName = "fuzz-driver-" + std::to_string(getpid());
  Owner owner;
  std::unique_ptr<DriversIpc> channel;
  Check(Eventually([&] {
          channel = std::make_unique<DriversIpc>(&owner, MString(Platform::Utf8ToUtf16(driverName)), &owner);
          return channel->IsInitialized();
        }),
        "the driver's channel can be made");
  uint32_t sender = Platform::kIpcInvalidHandle;
  Check(Platform::IpcOpenChannel(driverName, &sender) == 0, "another process can open the driver's channel");

  // What the driver is expected to know: the distinct names announced and the last one.
  std::set<std::string> announced;
  std::string destination;
  size_t expectedFailures = 0;
  for (size_t record = 0; record < kMaxRecords && size >= 6; ++record) {
    const uint32_t code = Little(data, 4);
    const size_t length = std::min<size_t>({Little(data + 4, 2), size - 6, Platform::kIpcMaximumPayload});
    std::string payload(reinterpret_cast<const char*>(data + 6), length);
    data += 6 + length;
    size -= 6 + length;
    if (payload == kClientMarker) payload = client.name;

    Check(Platform::IpcWriteRecord(sender, "fuzz-sender", payload.data(), payload.size(), code) == 0, "a record can be sent");
    Check(owner.WaitEnded(record + 1) && owner.Ended() == record + 1, "every record is handled once");

    const std::string text(payload.c_str());  // the owner gets the text up to its first NUL
    const bool answered = code == DriversIpc::kCodeGetDriverData && announced.size() == 1 &&
                          !destination.empty() && destination == client.name;
    if (code == DriversIpc::kCodeClientReady) {
      if (text != driverName) {
        announced.insert(text);
        destination = text;
      }
    } else if (!answered) {
      ++expectedFailures;
    }
    Check(owner.Failed() == expectedFailures, "unknown codes and failed answers reach the error handler");

    uint32_t answerCode = 0;
    std::string answer;
    if (answered) {
      Check(client.Receive(answerCode, answer) && answerCode == DriversIpc::kCodeDriverData &&
                answer == AnswerBytes(kDriverData),
            "the announced client gets the driver data");
    }
    Check(!client.Receive(answerCode, answer), "nothing else reaches the client");
  }
  Check(Platform::IpcCloseChannel(sender) == 0, "the sender can close its handle");
  return 0;
}
