#pragma once
// The base of every worker thread of the framework: one OS thread that waits on a
// table of events and runs the callback bound to whichever fires first.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Platform/Crash/CrashSignals.h"
#include "Platform/Threads/Event.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "ThreadLib/MCallbackFunctor.h"
#include "BasicLib/MMutex.h"
#include "ThreadLib/NonCopyable.h"
#include "Platform/Threads/Thread.h"

class MDiagnosticsLocation;

class MEngineThread : private Orvane::Utilities::NonCopyable {
 public:
  enum State : uint32_t { Inactive = 0, Starting = 1, Running = 2, Stopping = 3 };

  // The most events one wait can watch, the thread's own three included.
  static constexpr size_t kMaximumEvents = 64;

  // The handler is not owned and may be null. No thread is started.
  explicit MEngineThread(IThreadErrorHandler* errorHandler);
  virtual ~MEngineThread();

  // Returns once the body has called SignalThreadStarted.
  void Start();
  // Asks the thread to end and waits for it, without a time-out.
  void Stop();
  // Stop, with any MException dismissed.
  void ForceStop() noexcept;

  // Ownership of the callback passes to the engine thread, except when this raises
  // "TooManyWaitableEvents". Call before Start or on the engine thread itself.
  void AddEvent(Platform::Event* event, MCallbackFunctor* callback);
  // Removes the first entry for the event and deletes its callback; the event stays.
  void RemoveEvent(Platform::Event* event);

  // One wait-and-dispatch cycle: true when a callback ran, false on time-out.
  bool WaitForEvents(uint32_t timeoutMs);
  // The same, also woken by input for this thread (its message event): 0 when no
  // callback ran, 1 when one ran, 3 when one ran and input was waiting as well.
  int WaitForEventsWithMessages(uint32_t timeoutMs);

  bool IsStopRequested();
  void SignalThreadStarted();

  // Sets the calling thread's urgency from a percentage, in seven bands from idle
  // (0-9) to time critical (90-100). Raises "InvalidArgument" above 100, changing
  // nothing, and "SetThreadPriority" ("winErrorCode") when the system refuses. A band
  // more urgent than the process may take gives the most urgent it may.
  static void SetPriorityPercentage(uint32_t percentage);
  void ChangeState(uint32_t state);

  uint32_t GetState() const { return m_state.load(std::memory_order_acquire); }
  // Kernel identifier of the engine thread; 0 when there is none.
  uint32_t GetThreadId() const { return m_threadId.load(std::memory_order_acquire); }

 protected:
  // ForceStop whose dismissed error is posted at the caller's location.
  void ForceStop(MDiagnosticsLocation& location) noexcept;

  virtual void ThreadFunction() = 0;
  virtual void OnFlush() {}
  virtual void OnStop() {}

 private:
  void OnFlushWrapper();
  void OnStopWrapper();
  void OnRestartEventLoop();

  void ThreadEntry();
  void ThreadFunctionWrapper();
  void ThreadExceptionFilter(const Platform::CrashInfo* crash);
  static void OnCrashSignal(const Platform::CrashInfo& crash, void* context);
  void Dispatch(uint32_t index);
  size_t CollectEvents(Platform::Event** events) const;

  std::atomic<uint32_t> m_state{Inactive};
  MMutex m_mutex;
  std::atomic<uint32_t> m_threadId{0};
  Platform::Thread m_thread;
  Platform::Event m_flushEvent{Platform::Event::Mode::AutoReset};
  Platform::Event m_stopEvent{Platform::Event::Mode::ManualReset};
  Platform::Event m_startedEvent{Platform::Event::Mode::AutoReset};
  Platform::Event m_flushDoneEvent{Platform::Event::Mode::AutoReset};
  Platform::Event m_restartEvent{Platform::Event::Mode::AutoReset};
  std::vector<Platform::Event*> m_events;
  std::vector<MCallbackFunctor*> m_callbacks;
  IThreadErrorHandler* m_errorHandler;
};
