#pragma once
// The outermost guard of a driver object's COM methods: nothing may leave a COM method
// but its HRESULT.
#include <csignal>
#include <utility>

#include "Platform/Com/Com.h"
#include "Platform/Crash/CrashSignals.h"
#include "Platform/Threads/ThreadId.h"
#include "ThreadLib/IThreadErrorHandler.h"

namespace localiser_shell_detail {

inline void ForwardCrash(const Platform::CrashInfo& crash, void* context) {
  static_cast<ICrashHandler*>(context)->OnUnhandledException(&crash);
}

}  // namespace localiser_shell_detail

// Runs `body`, a callable answering an HRESULT, on the calling thread and answers what
// it answers. An exception that leaves the body (an MException included: bodies that
// handle their own errors catch them first) is handed to the crash handler's
// OnUnhandledException, as SIGABRT with a null address, and the method answers
// RPC_E_SERVERFAULT. While the body runs, a machine fault on the calling thread reaches
// the same handler from the signal handler, after which the process dies by its
// signal; the thread's own crash callback is put back afterwards. A null handler only
// turns the exception into RPC_E_SERVERFAULT.
template <class Body>
HRESULT GuardComMethod(ICrashHandler* crashHandler, Body&& body) noexcept {
  try {
    if (crashHandler == nullptr) return std::forward<Body>(body)();
    Platform::ThreadCrashCallbackScope crashScope(&localiser_shell_detail::ForwardCrash, crashHandler);
    return std::forward<Body>(body)();
  } catch (...) {
    if (crashHandler != nullptr) {
      const Platform::CrashInfo crash{SIGABRT, nullptr, Platform::CurrentThreadId()};
      crashHandler->OnUnhandledException(&crash);
    }
    return RPC_E_SERVERFAULT;
  }
}
