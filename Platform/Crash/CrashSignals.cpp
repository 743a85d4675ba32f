#include "Platform/Crash/CrashSignals.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <mutex>

namespace Platform {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// Room for a callback that formats and writes a report.
constexpr size_t kAltStackSize = 256 * 1024;

// Constant-initialised and lock-free: the signal handler reads them without any
// lazy initialisation. The context is stored before the callback and cleared
// after it, so the handler never pairs a callback with another one's context.
constinit thread_local std::atomic<CrashCallback> tCallback{nullptr};
constinit thread_local std::atomic<void*> tContext{nullptr};

// Kernel id of the thread handling a crash; 0 while none does.
std::atomic<uint32_t> gHandlingThread{0};

// How long a second crashed thread waits for the first one's handling to end
// the process before it ends it itself.
constexpr int kWaitForFirstCrashMs = 10000;

// This thread's alternate signal stack when we made it; restores the stack it
// replaced (possibly a sanitizer's) when the thread ends.
class AltStack {
 public:
  int Ensure() {
    if (m_mapping != nullptr) return 0;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return errno;
    if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize) return 0;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t total = kAltStackSize + page;
    void* mapping = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return errno;
    // A guard page below the stack turns an overflow of the handler into a fault.
    (void)::mprotect(mapping, page, PROT_NONE);
    stack_t ours{};
    ours.ss_sp = static_cast<char*>(mapping) + page;
    ours.ss_size = kAltStackSize;
    ours.ss_flags = 0;
    if (::sigaltstack(&ours, &m_previous) != 0) {
      const int error = errno;
      ::munmap(mapping, total);
      return error;
    }
    m_mapping = mapping;
    m_mappingSize = total;
    return 0;
  }

  ~AltStack() {
    if (m_mapping == nullptr) return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK)) return;
    if (current.ss_sp != static_cast<char*>(m_mapping) + (m_mappingSize - kAltStackSize)) return;
    if (::sigaltstack(&m_previous, nullptr) != 0) {
      stack_t none{};
      none.ss_flags = SS_DISABLE;
      if (::sigaltstack(&none, nullptr) != 0) return;
    }
    ::munmap(m_mapping, m_mappingSize);
  }

 private:
  void* m_mapping = nullptr;
  size_t m_mappingSize = 0;
  stack_t m_previous{nullptr, SS_DISABLE, 0};
};

void SleepBriefly() {
  timespec delay{0, 10 * 1000 * 1000};
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

// Async-signal-safe throughout: no allocation, no locks, no stdio.
void OnCrashSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  const auto self = static_cast<uint32_t>(::syscall(SYS_gettid));
  uint32_t expected = 0;
  if (gHandlingThread.compare_exchange_strong(expected, self)) {
    const CrashCallback callback = tCallback.load(std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    void* const context = tContext.load(std::memory_order_relaxed);
    if (callback != nullptr) {
      const CrashInfo crash{signal, info != nullptr ? info->si_addr : nullptr, self};
      callback(crash, context);
    }
  } else if (expected != self) {
    // Another thread is reporting its crash and will end the process; do not
    // cut its report short unless it takes far too long.
    for (int waited = 0; waited < kWaitForFirstCrashMs; waited += 10) SleepBriefly();
  }
  // Default action, then the signal again: it is delivered as soon as this
  // handler returns, so the process ends by it (with a core where enabled).
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(self), signal);
  errno = savedErrno;
}

}  // namespace

int InstallCrashHandlers() {
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    struct sigaction action{};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals) {
      if (::sigaction(signal, &action, nullptr) != 0) {
        result = errno;
        return;
      }
    }
  });
  return result;
}

void GetThreadCrashCallback(CrashCallback& callback, void*& context) {
  callback = tCallback.load(std::memory_order_relaxed);
  context = tContext.load(std::memory_order_relaxed);
}

int SetThreadCrashCallback(CrashCallback callback, void* context) {
  if (callback == nullptr) {
    tCallback.store(nullptr, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tContext.store(nullptr, std::memory_order_relaxed);
    return 0;
  }
  if (const int error = InstallCrashHandlers(); error != 0) return error;
  thread_local AltStack altStack;
  if (const int error = altStack.Ensure(); error != 0) return error;
  tCallback.store(nullptr, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tContext.store(context, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tCallback.store(callback, std::memory_order_relaxed);
  return 0;
}

}  // namespace Platform
