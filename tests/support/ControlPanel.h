#pragma once
// A control panel of the suite as the drivers' channels meet it: its own channel, the
// driver's channel opened, records sent with an 8-bit text or a UTF-16 payload and the
// driver's answers read back; and a thread error handler that keeps the root codes of
// what a channel's owner raised. Needs no test framework.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "Platform/Ipc/IpcChannel.h"
#include "Platform/Ipc/IpcRecord.h"
#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"
#include "ThreadLib/IThreadErrorHandler.h"

namespace test_support {

// A guard against hangs, not a timing check.
inline bool PanelEventually(const std::function<bool()>& condition,
                            std::chrono::milliseconds patience = std::chrono::seconds(40)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A channel name no other run uses.
inline std::string UniqueChannelName(const char* stem) {
  static std::atomic<int> counter{0};
  return std::string(stem) + "-" + std::to_string(Platform::CurrentProcessId()) + "-" + std::to_string(++counter);
}

struct PanelRecord {
  uint32_t code = 0;
  std::string sender;
  std::string data;  // the payload's bytes, as many as it declares
};

class ControlPanel {
 public:
  explicit ControlPanel(std::string name) : m_name(std::move(name)) {
    // Runs side by side may use up this user's queue budget for a moment.
    PanelEventually([&] { return (m_created = Platform::IpcCreateChannel(m_name, &m_own)) != EMFILE; });
  }
  ~ControlPanel() {
    if (m_driver != Platform::kIpcInvalidHandle) (void)Platform::IpcCloseChannel(m_driver);
    if (m_own != Platform::kIpcInvalidHandle) (void)Platform::IpcCloseChannel(m_own);
  }
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  const std::string& Name() const { return m_name; }
  int32_t Created() const { return m_created; }

  bool Connect(const std::string& driverChannel) {
    return PanelEventually([&] { return Platform::IpcOpenChannel(driverChannel, &m_driver) == 0; });
  }
  // An 8-bit text with its terminator.
  int32_t Send(uint32_t code, const std::string& text) {
    return Platform::IpcWriteRecord(m_driver, m_name, text.c_str(), text.size() + 1, code);
  }
  // A UTF-16 (little-endian) text with its terminator, as the panels send names.
  int32_t SendUtf16(uint32_t code, const std::u16string& text) {
    std::string bytes;
    for (const char16_t unit : text) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    bytes += std::string(2, '\0');
    return SendBytes(code, bytes);
  }
  int32_t SendBytes(uint32_t code, const std::string& bytes) {
    return Platform::IpcWriteRecord(m_driver, m_name, bytes.data(), bytes.size(), code);
  }
  int32_t Announce() { return Send(1, m_name); }

  // The next record; with `wait`, up to `patience` for one. nullopt when none came.
  std::optional<PanelRecord> Receive(bool wait = true, std::chrono::milliseconds patience = std::chrono::seconds(40)) {
    static thread_local char buffer[Platform::kIpcRecordSize];
    uint32_t size = 0;
    int32_t result = EAGAIN;
    const auto read = [&] {
      result = Platform::IpcReadChannel(buffer, sizeof buffer, m_own, &size);
      return result != EAGAIN;
    };
    if (!(wait ? PanelEventually(read, patience) : read()) || result != 0) return std::nullopt;
    Platform::IpcRecordView view;
    if (!Platform::IpcParseRecord(buffer, size, &view)) return std::nullopt;
    PanelRecord record;
    record.code = view.code;
    record.sender = std::string(view.sender);
    record.data = std::string(view.payload.substr(0, view.declaredSize));
    return record;
  }

  // A UTF-16 answer's text, without its terminator.
  static std::string AnswerText(const std::string& bytes) {
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
      if (unit == 0) break;
      text += unit;
    }
    return Platform::Utf16ToUtf8(text);
  }

 private:
  std::string m_name;
  int32_t m_created = -1;
  uint32_t m_own = Platform::kIpcInvalidHandle;
  uint32_t m_driver = Platform::kIpcInvalidHandle;
};

// What a channel's owner raised: the root code with its parameters ("Code name=value"),
// and the code of the top error.
class ChannelErrorLog : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& e) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_errors.push_back(Describe(e));
  }
  void OnUnhandledException(const Platform::CrashInfo*) override { m_crashes.fetch_add(1); }

  std::vector<std::string> Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
  }
  int Crashes() const { return m_crashes.load(); }

  static std::string Describe(const MException& e) {
    const MError* root = e.GetError(0);
    if (root == nullptr) return "";
    std::string text = Platform::Utf16ToUtf8(root->GetCode().Str());
    for (const auto& [name, value] : root->GetParameters())
      text += " " + Platform::Utf16ToUtf8(name.Str()) + "=" + Platform::Utf16ToUtf8(value.Str());
    return text;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_errors;
  std::atomic<int> m_crashes{0};
};

}  // namespace test_support
