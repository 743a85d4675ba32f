#pragma once
// Crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL): a process-wide handler that
// runs on the crashed thread's alternate signal stack, calls that thread's crash
// callback, and then lets the process die by the signal.
//
// The callback runs inside a signal handler, on a thread whose state may be
// broken: it should do as little as it can, preferably with async-signal-safe
// calls only. It runs at most once per process; a crash on another thread while
// it runs waits (up to 10 s) for the process to end, and a crash inside it ends
// the process at once.
#include <cstdint>

namespace Platform {

struct CrashInfo {
  int signal;           // SIGSEGV, SIGBUS, SIGFPE or SIGILL
  const void* address;  // the faulting address (si_addr)
  uint32_t threadId;    // kernel identifier of the crashed thread
};

using CrashCallback = void (*)(const CrashInfo& info, void* context);

// Installs the handlers once per process; later calls do nothing.
// Returns 0 or the errno value of the failed sigaction.
[[nodiscard]] int InstallCrashHandlers();

// Sets (or, with a null callback, clears) the calling thread's crash callback.
// Installs the handlers if needed and gives the thread an alternate signal stack
// (kept until the thread ends) unless it has a large enough one already, so that
// the callback still runs after a stack overflow. Returns 0 or the errno value.
[[nodiscard]] int SetThreadCrashCallback(CrashCallback callback, void* context);

inline void ClearThreadCrashCallback() { (void)SetThreadCrashCallback(nullptr, nullptr); }

// The calling thread's crash callback and context (null when none is set).
void GetThreadCrashCallback(CrashCallback& callback, void*& context);

// Sets the calling thread's crash callback for the scope's lifetime and puts back the
// one it replaced when it ends. A failure to set it leaves the old one in place.
class ThreadCrashCallbackScope {
 public:
  ThreadCrashCallbackScope(CrashCallback callback, void* context) {
    GetThreadCrashCallback(m_previous, m_previousContext);
    m_set = SetThreadCrashCallback(callback, context) == 0;
  }
  ~ThreadCrashCallbackScope() {
    if (m_set) (void)SetThreadCrashCallback(m_previous, m_previousContext);
  }
  ThreadCrashCallbackScope(const ThreadCrashCallbackScope&) = delete;
  ThreadCrashCallbackScope& operator=(const ThreadCrashCallbackScope&) = delete;

 private:
  CrashCallback m_previous = nullptr;
  void* m_previousContext = nullptr;
  bool m_set = false;
};

}  // namespace Platform
