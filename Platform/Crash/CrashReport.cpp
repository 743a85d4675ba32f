/*
 * Builds the opening of a crash report in a stack buffer and writes it to a descriptor from inside
 * a signal handler. PrepareCrashReporting must run earlier on an ordinary thread, because it
 * stores the UTC offset that the time stamp later reads from an atomic. The date is then worked
 * out with plain integer arithmetic, and the text goes out before the backtrace is taken.
 */
#include "Platform/Crash/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Platform/Files/FileDescriptor.h"

namespace Platform {
namespace {

// Seconds east of UTC, taken on an ordinary thread (localtime_r may lock).
std::atomic<long> gUtcOffset{0};

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) noexcept {
  // Counts from 1 March of year 0 instead, so that a leap day falls at the end of its year. Day 0
  // becomes 719468: era 4, day 135080 of it, year 369, day 306, month index 10, which is 1 January
  // 1970.
  days += 719468;
  // An era is 400 years, or 146097 days; the adjustment makes negative days round down instead of
  // towards zero.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months from March repeat in five-month runs of 153 days; index 0 is March, and 10 and 11
  // belong to the next civil year.
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void SignalSafeText::Append(const char* text) noexcept {
  if (text == nullptr) return;
  Append(text, std::strlen(text));
}

void SignalSafeText::Append(const char* data, size_t size) noexcept {
  // m_size never passes kCapacity, so this cannot wrap. With 8190 bytes used, a 5-byte text keeps
  // its first 2.
  const size_t room = kCapacity - m_size;
  if (size > room) {
    size = room;
    m_truncated = true;
  }
  std::memcpy(m_buffer + m_size, data, size);
  m_size += size;
}

void SignalSafeText::AppendDecimal(int64_t value) noexcept {
  if (value < 0) {
    Append("-", 1);
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    AppendPadded(static_cast<uint64_t>(0) - static_cast<uint64_t>(value), 1);
  } else {
    AppendPadded(static_cast<uint64_t>(value), 1);
  }
}

void SignalSafeText::AppendHex(uint64_t value) noexcept {
  char digits[2 + 16];
  char* p = digits + sizeof digits;
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--p = 'x';
  *--p = '0';
  Append(p, static_cast<size_t>(digits + sizeof digits - p));
}

void SignalSafeText::AppendPadded(uint64_t value, int width) noexcept {
  char digits[24];
  char* p = digits + sizeof digits;
  int count = 0;
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
    ++count;
  } while (value != 0 || (count < width && p > digits));
  Append(p, static_cast<size_t>(digits + sizeof digits - p));
}

void PrepareCrashReporting() {
  // The first backtrace loads the unwinder, which allocates.
  void* frames[4];
  (void)::backtrace(frames, 4);
  const time_t now = ::time(nullptr);
  tm local{};
  if (::localtime_r(&now, &local) != nullptr) gUtcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
}

void AppendLocalTimeStamp(SignalSafeText& text) noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = static_cast<int64_t>(now.tv_sec) + gUtcOffset.load(std::memory_order_relaxed);
  int64_t days = seconds / 86400;
  int64_t inDay = seconds % 86400;
  // Division rounds towards zero, so one second before 1970 gives day 0 and -1; this turns it into
  // day -1, 23:59:59.
  if (inDay < 0) {
    inDay += 86400;
    --days;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  text.AppendPadded(day, 2);
  text.Append("-");
  text.AppendPadded(month, 2);
  text.Append("-");
  text.AppendPadded(static_cast<uint64_t>(year), 4);
  text.Append(" at ");
  text.AppendPadded(static_cast<uint64_t>(inDay / 3600), 2);
  text.Append(":");
  text.AppendPadded(static_cast<uint64_t>(inDay / 60 % 60), 2);
  text.Append(":");
  text.AppendPadded(static_cast<uint64_t>(inDay % 60), 2);
}

const char* CrashSignalName(int signal) noexcept {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

bool WriteCrashReportHeader(int fd, const char* programName, const CrashInfo& crash) noexcept {
  SignalSafeText text;
  text.Append("Crash report of ");
  text.Append(programName);
  text.Append("\nTime: ");
  AppendLocalTimeStamp(text);
  text.Append("\nSignal: ");
  text.AppendDecimal(crash.signal);
  text.Append(" (");
  text.Append(CrashSignalName(crash.signal));
  text.Append(")\nAddress: ");
  text.AppendHex(reinterpret_cast<uintptr_t>(crash.address));
  text.Append("\nThread: ");
  text.AppendDecimal(crash.threadId);
  text.Append("\nBacktrace:\n");
  // Written before unwinding, so these lines are already out if the backtrace itself faults on a
  // damaged stack.
  if (!WriteAll(fd, text.Data(), text.Size())) return false;

  void* frames[64];
  const int count = ::backtrace(frames, 64);
  // Writes straight to the descriptor, where backtrace_symbols would allocate. It reports no
  // failure, so the result rests on the two WriteAll calls.
  if (count > 0) ::backtrace_symbols_fd(frames, count, fd);
  return WriteAll(fd, "\nEvent log:\n", 12);
}

}  // namespace Platform
