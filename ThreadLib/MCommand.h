#pragma once
// Work items for a command processor: synchronous ones hand their failure back to the
// waiting caller through a shared holder, asynchronous ones to an error handler.
#include <memory>
#include <mutex>

#include "Platform/Threads/Event.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "BasicLib/MException.h"

class MCommand {
 public:
  virtual ~MCommand() = default;
  virtual void ExecuteGenericCommand() = 0;

 protected:
  MCommand() = default;
  MCommand(const MCommand&) = default;
  MCommand& operator=(const MCommand&) = default;
};

// Carries one failure from the processor thread back to the caller. Caller and
// command share it; an empty exception means success. Reads and writes are locked
// because a caller released by an abort may look while the command still runs.
class MExceptionHolder {
 public:
  MExceptionHolder() = default;
  MExceptionHolder(const MExceptionHolder&) = delete;
  MExceptionHolder& operator=(const MExceptionHolder&) = delete;

  MException GetException() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exception;
  }
  bool HasError() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_exception.GetErrorCount() > 0;
  }
  void SetException(const MException& exception) {
    MException copy(exception);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_exception = std::move(copy);
  }

 private:
  mutable std::mutex m_mutex;
  MException m_exception;
};

class MCommandSynchronous : public MCommand {
 public:
  // Without a holder the command's failure is dropped.
  MCommandSynchronous() = default;
  explicit MCommandSynchronous(std::shared_ptr<MExceptionHolder> holder) : m_holder(std::move(holder)) {}

  // An unsignalled auto-reset event, shared with the waiting caller so that either
  // may outlive the other; null when it cannot be made.
  std::shared_ptr<Platform::Event> CreateCompletionEvent();
  // The calling thread's wait took the one signal of the event its last
  // CreateCompletionEvent handed out: no command will signal that event again, so the
  // thread's next command may have it at once. Any other event is ignored.
  static void CompletionTaken(const Platform::Event* event);

  void ExecuteGenericCommand() override;

 protected:
  virtual void Execute() = 0;

 private:
  std::shared_ptr<MExceptionHolder> m_holder;
  std::shared_ptr<Platform::Event> m_completion;
};

class MCommandAsynchronous : public MCommand {
 public:
  // The handler is not owned and may be null: a failure then ends the processor thread.
  explicit MCommandAsynchronous(IRecoverableErrorHandler* handler) : m_handler(handler) {}

  void ExecuteGenericCommand() override;

 protected:
  virtual void Execute() = 0;

 private:
  IRecoverableErrorHandler* m_handler;
};
