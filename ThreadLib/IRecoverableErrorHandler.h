#pragma once

class MException;

// Told about a failure found outside a synchronous command (an asynchronous
// command or a worker thread) that need not end the thread.
class IRecoverableErrorHandler {
 public:
  virtual void OnBenignAsynchronousError(const MException& exception) = 0;

 protected:
  ~IRecoverableErrorHandler() = default;
};
