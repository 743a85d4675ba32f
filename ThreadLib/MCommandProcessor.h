#pragma once
// Runs commands one at a time, in the order they were queued, on its own thread.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Platform/Threads/Event.h"
#include "ThreadLib/MCallbackFunctor.h"
#include "ThreadLib/MCommand.h"
#include "ThreadLib/MEngineThread.h"
#include "ThreadLib/MThreadSafeFifo.h"

class MCommandProcessor : public MEngineThread {
 public:
  // The callbacks run on the processor thread; each may be null. A time-out of 0
  // means none: the idle callback then never runs. The thread is not started.
  MCommandProcessor(IThreadErrorHandler* errorHandler, std::unique_ptr<MCallbackFunctor> startCallback,
                    std::unique_ptr<MCallbackFunctor> stopCallback,
                    std::unique_ptr<MCallbackFunctor> idleCallback, uint32_t timeoutMs, bool messagePump);
  ~MCommandProcessor() override;

  // Returns once the command has run; its own failure is in its holder. Raises when
  // the processor is or becomes aborted, and when called on the processor thread.
  void ExecuteSynchronously(std::unique_ptr<MCommandSynchronous> command);
  // Queues the command and returns at once.
  void ExecuteAsynchronously(std::unique_ptr<MCommand> command);

  // For good: queued commands are deleted unrun and every later call is refused.
  void Abort();
  bool IsAborted();
  // Commands queued and not yet taken by the processor.
  uint32_t GetQueuedCount() { return m_queue.GetCount(); }

 protected:
  void ThreadFunction() override;
  void OnFlush() override;
  void OnStop() override;

 private:
  void ExecuteNextCommand();
  // Takes one command and runs it, or deletes it unrun once aborted; false when none.
  bool RunNextCommand();
  void CallIdle();
  void DeleteQueuedCommands();

  std::unique_ptr<MCallbackFunctor> m_startCallback;
  std::unique_ptr<MCallbackFunctor> m_stopCallback;
  std::unique_ptr<MCallbackFunctor> m_idleCallback;
  uint32_t m_timeoutMs;
  MThreadSafeFifo<MCommand*> m_queue;
  Platform::Event m_abortEvent{Platform::Event::Mode::ManualReset};
  // Set just before the abort event and never cleared: IsAborted reads it, and the
  // processor before each command, so that a command queued after Abort emptied the
  // queue does not run.
  std::atomic<bool> m_aborted{false};
  bool m_messagePump;
  bool m_stopHandled = false;  // processor thread only
};
