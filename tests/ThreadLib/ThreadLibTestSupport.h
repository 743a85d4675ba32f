#pragma once
// Shared helpers of the ThreadLib tests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ThreadLib/IThreadErrorHandler.h"
#include "BasicLib/KLogger.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"

namespace ThreadLibTest {

// The outermost code text of a chain, as UTF-16.
inline std::u16string LastCode(const MException& e) {
  const int32_t count = e.GetErrorCount();
  return count > 0 ? e.GetError(count - 1)->GetCode().Str() : std::u16string();
}

inline std::u16string RootCode(const MException& e) {
  return e.GetErrorCount() > 0 ? e.GetError(0)->GetCode().Str() : std::u16string();
}

[[noreturn]] inline void RaiseTestError(const char16_t* word) {
  static MDiagnosticsLocation location("ThreadLibTest", "RaiseTestError");
  MError error;
  location.MakeRootError(error, word);
  location.Raise(error);
}

// Calls f and returns the outermost code of the MException it raised ("" if none).
template <class F>
std::u16string CodeRaisedBy(F&& f) {
  try {
    f();
  } catch (const MException& e) {
    return LastCode(e);
  }
  return std::u16string();
}

// The event ring as text; the ring is emptied, so a test can start from nothing.
inline std::string TakeEventDump() {
  std::ostringstream out;
  if (KLogger* logger = KLogger::Instance()) KLogger::Dump(logger, out);
  return out.str();
}

// True when one line of the dump starts with `kind` and holds `where`.
inline bool HasEventLine(const std::string& dump, const std::string& kind, const std::string& where) {
  std::istringstream lines(dump);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(kind, 0) == 0 && line.find(where) != std::string::npos) return true;
  }
  return false;
}

// Polls until the condition holds; a guard against hangs, not a timing check.
template <class Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class RecordingErrorHandler : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException& e) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_codes.push_back(RootCode(e));
    m_count.fetch_add(1);
    if (onError) onError();
  }
  void OnUnhandledException(const Platform::CrashInfo*) override { m_crashes.fetch_add(1); }

  int Count() const { return m_count.load(); }
  int Crashes() const { return m_crashes.load(); }
  std::vector<std::u16string> Codes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_codes;
  }

  std::function<void()> onError;  // set before the thread starts

 private:
  std::mutex m_mutex;
  std::vector<std::u16string> m_codes;
  std::atomic<int> m_count{0};
  std::atomic<int> m_crashes{0};
};

}  // namespace ThreadLibTest
