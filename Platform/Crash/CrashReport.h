#pragma once
// Pieces of a text crash report that can be written from a crash signal handler: a
// fixed-size text builder, a local time stamp, and the report's header with the
// backtrace. Nothing here allocates, locks or uses stdio once PrepareCrashReporting ran.
#include <cstddef>
#include <cstdint>

#include "Platform/Crash/CrashSignals.h"

namespace Platform {

// Text built in a fixed buffer; what does not fit is dropped (and noted).
class SignalSafeText {
 public:
  static constexpr size_t kCapacity = 8192;

  void Append(const char* text) noexcept;
  void Append(const char* data, size_t size) noexcept;
  void AppendDecimal(int64_t value) noexcept;
  // "0x" and lower-case digits.
  void AppendHex(uint64_t value) noexcept;
  // Decimal with at least `width` digits, zero-padded.
  void AppendPadded(uint64_t value, int width) noexcept;

  const char* Data() const noexcept { return m_buffer; }
  size_t Size() const noexcept { return m_size; }
  bool Truncated() const noexcept { return m_truncated; }
  void Clear() noexcept {
    m_size = 0;
    m_truncated = false;
  }

 private:
  char m_buffer[kCapacity];
  size_t m_size = 0;
  bool m_truncated = false;
};

// Call on an ordinary thread before a crash can happen (repeating it is harmless):
// loads what the backtrace needs and takes the local time offset used by
// AppendLocalTimeStamp, so that neither has to be had inside a signal handler.
void PrepareCrashReporting();

// The current local time as "dd-mm-yyyy at hh:mm:ss", with the offset from UTC that
// PrepareCrashReporting found.
void AppendLocalTimeStamp(SignalSafeText& text) noexcept;

// "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGABRT", else "signal".
const char* CrashSignalName(int signal) noexcept;

// Writes "Signal", "Address", "Thread" lines and the crashed thread's backtrace to the
// descriptor. False when the descriptor refused the data.
[[nodiscard]] bool WriteCrashReportHeader(int fd, const char* programName, const CrashInfo& crash) noexcept;

}  // namespace Platform
