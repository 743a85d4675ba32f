#pragma once
// A thread error handler that keeps the root codes of what a channel's owner raised.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "Platform/Text/Utf.h"
#include "ThreadLib/IThreadErrorHandler.h"

namespace test_support {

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
