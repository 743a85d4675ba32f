#pragma once
// Another program of the suite on the driver's inter-process channel: its own channel,
// the driver's channel opened, records sent (8-bit or UTF-16 texts) and received. For
// tests only.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "Platform/Text/Utf.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/DriversIpc.h"
#include "tests/support/QueueBudget.h"

namespace test_support {

using Clock = std::chrono::steady_clock;
// A guard against hangs, not a timing check.
inline constexpr auto kPatience = std::chrono::seconds(20);

template <class Pred>
inline bool Eventually(Pred pred) {
  const auto deadline = Clock::now() + kPatience;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline std::string UniqueName(const char* stem) {
  static std::atomic<int> counter{0};
  return std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// The bytes of a UTF-16 text as the channel carries it: little-endian, terminator included.
inline std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  bytes += std::string(2, '\0');
  return bytes;
}
inline std::string AnswerBytes(const MString& text) { return Utf16Bytes(text.Str()); }

// A UTF-16 answer's text, without its terminator.
inline std::string AnswerText(const std::string& bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    text += unit;
  }
  return Platform::Utf16ToUtf8(text);
}

struct Record {
  uint32_t code = 0;
  std::string sender;
  std::string data;
};

// Another program of the suite: its own channel, and the driver's channel opened.
class Client {
 public:
  explicit Client(std::string name) : m_name(std::move(name)) {
    m_created = CreateChannelWithinBudget(m_name, &m_own);
  }
  // A test may have closed either handle itself already (EBADF here then).
  ~Client() {
    if (m_driver != Platform::kIpcInvalidHandle) (void)Platform::IpcCloseChannel(m_driver);
    if (m_own != Platform::kIpcInvalidHandle) (void)Platform::IpcCloseChannel(m_own);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& Name() const { return m_name; }
  int32_t Created() const { return m_created; }
  uint32_t Handle() const { return m_own; }

  bool Connect(const std::string& driver) {
    return Eventually([&] { return Platform::IpcOpenChannel(driver, &m_driver) == 0; });
  }
  void Disconnect() {
    if (m_driver != Platform::kIpcInvalidHandle) {
      EXPECT_EQ(Platform::IpcCloseChannel(m_driver), 0);
    }
    m_driver = Platform::kIpcInvalidHandle;
  }
  // An 8-bit text with its terminator.
  int32_t Send(uint32_t code, const std::string& text) {
    return Platform::IpcWriteRecord(m_driver, m_name, text.c_str(), text.size() + 1, code);
  }
  // A UTF-16 text with its terminator, as the panels send names.
  int32_t SendUtf16(uint32_t code, const std::u16string& text) { return SendBytes(code, Utf16Bytes(text)); }
  int32_t SendBytes(uint32_t code, const std::string& bytes) {
    return Platform::IpcWriteRecord(m_driver, m_name, bytes.data(), bytes.size(), code);
  }
  // Record data as it is, whatever it claims.
  int32_t SendRaw(uint32_t code, const std::string& data) {
    return Platform::IpcWriteChannel(m_driver, data.data(), data.size(), code);
  }
  int32_t Announce() { return Send(Zelto::DriversIpcLib::DriversIpc::kCodeClientReady, m_name); }

  // What a control panel gets that opens the driver's channel by name, announces itself
  // and asks for the driver data: the first answer (code 21 from `driver`) that `take`
  // takes. Asked again, the channel opened anew, while none comes or none is taken, for
  // at most the patience: for a name that may change hands meanwhile. nullopt when none
  // was taken. Each round takes only an answer of the owner of the channel it opened:
  // what waits on the own channel once it is open is dropped, since an owner asked
  // before that either owns that channel still, or went and wrote the last of its
  // answers before its name could lead to another's channel.
  template <class Take>
  std::optional<Record> AskForDriverData(const std::string& driver, Take take) {
    using Zelto::DriversIpcLib::DriversIpc;
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      Disconnect();
      const bool opened = Platform::IpcOpenChannel(driver, &m_driver) == 0;
      if (opened) Drain();
      if (!opened || Announce() != 0 || Send(DriversIpc::kCodeGetDriverData, "") != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // A channel whose owner went without removing it never answers: asked anew after a while.
      const auto askedAgain = Clock::now() + std::chrono::milliseconds(250);
      while (Clock::now() < askedAgain) {
        const std::optional<Record> answer = Receive(false);
        if (!answer) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (answer->code == DriversIpc::kCodeDriverData && answer->sender == driver && take(*answer)) {
          return answer;
        }
      }
    }
    return std::nullopt;
  }

  // Drops every record waiting on the own channel, those it cannot parse included.
  void Drain() {
    static thread_local char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    int32_t result = 0;
    do {
      result = Platform::IpcReadChannel(buffer, sizeof buffer, m_own, &size);
    } while (result == 0 || result == EBADMSG);
  }

  // Without waiting, nullopt when no record is there.
  std::optional<Record> Receive(bool wait = true) {
    static thread_local char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    int32_t result = EAGAIN;
    const auto read = [&] {
      result = Platform::IpcReadChannel(buffer, sizeof buffer, m_own, &size);
      return result != EAGAIN;
    };
    if (!(wait ? Eventually(read) : read()) || result != 0) return std::nullopt;
    Platform::IpcRecordView view;
    if (!Platform::IpcParseRecord(buffer, size, &view)) return std::nullopt;
    Record record;
    record.code = view.code;
    record.sender = std::string(view.sender);
    record.data = std::string(view.payload.substr(0, view.declaredSize));
    return record;
  }

 private:
  std::string m_name;
  int32_t m_created = -1;
  uint32_t m_own = Platform::kIpcInvalidHandle;
  uint32_t m_driver = Platform::kIpcInvalidHandle;
};

}  // namespace test_support
