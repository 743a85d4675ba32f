#pragma once
// The error handlers of a framework thread. The engine thread never owns its handler.
#include "Platform/Crash/CrashSignals.h"

class MException;

// Told about an MException that ended a thread's work.
class ISpontaneousErrorHandler {
 public:
  virtual void OnSpontaneousError(const MException& exception) = 0;

 protected:
  ~ISpontaneousErrorHandler() = default;
};

// Told about a crash on a framework thread, on that thread, just before the process
// dies. A machine fault arrives from a signal handler on the alternate signal stack;
// an exception that no framework code handles arrives with the signal SIGABRT and a
// null address. Keep the work small: the thread's state may be broken.
class ICrashHandler {
 public:
  virtual void OnUnhandledException(const Platform::CrashInfo* crash) = 0;

 protected:
  ~ICrashHandler() = default;
};

class IThreadErrorHandler : public ISpontaneousErrorHandler, public ICrashHandler {
 protected:
  ~IThreadErrorHandler() = default;
};
