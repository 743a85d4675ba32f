#pragma once
// What the channel-record targets share: the driver's side of the channel (an owner that
// answers as the COM driver classes do and counts how each record ended), the client's
// own channel, and the model of what the channel must make of each record. Both run in a
// channel namespace of their own (the process's private root), where no other queue
// than theirs exists.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/DriversIpc.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/QueueBudget.h"

namespace fuzz_support {

// The driver channel's name, and the payload a fuzz input gives to announce the client's
// own channel (whose name it cannot know).
constexpr char kDriverName[] = "fuzz-driver";
constexpr std::string_view kClientMarker = "@client";

inline const MString& ChannelDriverData() {
  static const MString data(u"<Properties><Version type=\"uint\">2</Version></Properties>");
  return data;
}

// A UTF-16 answer as the channel writes it: little-endian units and the terminator.
inline std::string ChannelAnswerBytes(const MString& text) {
  std::string bytes;
  for (const char16_t unit : text.Str()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes + std::string(2, '\0');
}

// The COM driver classes' part: each record handed over ends exactly once, handled or
// with its failure given to the error handler. Any thread.
class ChannelOwner : public Zelto::DriversIpcLib::DriversIpcSupplement, public IThreadErrorHandler {
 public:
  void HandleCommand(uint32_t code, const std::string& text) override {
    static MDiagnosticsLocation location("CCoMOcmmDriver", "HandleCommand");
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lastText = text;
    }
    Zelto::DriversIpcLib::HandleDriverIpcCommand(location, this, code, text, [] { return ChannelDriverData(); });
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
  std::string LastText() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastText;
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
  std::string m_lastText;
};

// The client's own channel, made once per process in the process's private namespace.
class ChannelClient {
 public:
  static constexpr const char* kName = "fuzz-client";

  ChannelClient() {
    (void)StorageRoot::Path();
    Check(test_support::CreateChannelWithinBudget(kName, &m_handle) == 0, "the client channel can be made");
  }
  ~ChannelClient() { (void)Platform::IpcCloseChannel(m_handle); }
  ChannelClient(const ChannelClient&) = delete;
  ChannelClient& operator=(const ChannelClient&) = delete;

  // The next record waiting, or false.
  bool Receive(uint32_t& code, std::string& sender, std::string& data) {
    static char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    if (Platform::IpcReadChannel(buffer, sizeof buffer, m_handle, &size) != 0) return false;
    Platform::IpcRecordView record;
    Check(Platform::IpcParseRecord(buffer, size, &record), "the driver's answers are whole records");
    code = record.code;
    sender.assign(record.sender);
    data.assign(record.payload.substr(0, std::min<size_t>(record.declaredSize, record.payload.size())));
    return true;
  }
  // Exactly one answer with the driver data from the driver's channel when `answered`,
  // and nothing else in any case.
  void CheckAnswers(bool answered, const std::string& driverName) {
    uint32_t code = 0;
    std::string sender, data;
    if (answered) {
      Check(Receive(code, sender, data) && code == Zelto::DriversIpcLib::DriversIpc::kCodeDriverData &&
                sender == driverName && data == ChannelAnswerBytes(ChannelDriverData()),
            "the client that announced itself last gets the driver data");
    }
    Check(!Receive(code, sender, data), "nothing else reaches the client");
  }

 private:
  uint32_t m_handle = Platform::kIpcInvalidHandle;
};

// The driver's channel (kDriverName), made within the queue budget, for `owner`.
inline std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> MakeDriverChannel(
    ChannelOwner& owner, Zelto::DriversIpcLib::DriversIpc::Reading reading) {
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> made;
  Check(test_support::MadeWithinQueueBudget([&] {
          made = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(&owner, MString(kDriverName), &owner, reading);
          return made->IsInitialized();
        }),
        "the driver's channel can be made");
  return made;
}

// What the channel knows after each record, and what the record must end in. In the
// private namespace only the driver's own channel and the client's can be opened.
class ChannelModel {
 public:
  struct Outcome {
    bool failure = false;   // reaches the error handler
    bool answered = false;  // the client gets the driver data
  };

  // A record of this code and text, handed to the owner.
  Outcome Next(uint32_t code, const std::string& text) {
    using Zelto::DriversIpcLib::DriversIpc;
    Outcome outcome;
    if (code == DriversIpc::kCodeClientReady) {
      // A name that cannot be opened changes nothing; nor does the driver's own.
      if (text == ChannelClient::kName) m_clientKnown = true;
    } else if (code == DriversIpc::kCodeGetDriverData) {
      outcome.answered = m_clientKnown;
      outcome.failure = !m_clientKnown;
    } else {
      outcome.failure = true;
    }
    return outcome;
  }

 private:
  bool m_clientKnown = false;
};

}  // namespace fuzz_support
