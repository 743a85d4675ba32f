#include "ThreadLib/MCommandProcessor.h"

#include <cerrno>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Platform/Threads/ThreadId.h"

namespace {

constexpr char kClassName[] = "MCommandProcessor";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

}  // namespace

MCommandProcessor::MCommandProcessor(IThreadErrorHandler* errorHandler,
                                     std::unique_ptr<MCallbackFunctor> startCallback,
                                     std::unique_ptr<MCallbackFunctor> stopCallback,
                                     std::unique_ptr<MCallbackFunctor> idleCallback, uint32_t timeoutMs,
                                     bool messagePump)
    : MEngineThread(errorHandler),
      m_startCallback(std::move(startCallback)),
      m_stopCallback(std::move(stopCallback)),
      m_idleCallback(std::move(idleCallback)),
      m_timeoutMs(timeoutMs == 0 ? Platform::kInfinite : timeoutMs),
      m_messagePump(messagePump) {
  static MDiagnosticsLocation location(kClassName, "MCommandProcessor");
  AddEvent(m_queue.GetEvent(),
           new MCallbackFunctorImp<MCommandProcessor>(this, &MCommandProcessor::ExecuteNextCommand));
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogConstruction();
}

MCommandProcessor::~MCommandProcessor() {
  static MDiagnosticsLocation location(kClassName, "~MCommandProcessor");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
  // The thread uses the members below: it must be gone before they are.
  ForceStop();
  // Commands queued to a processor that never ran them still belong to it.
  DeleteQueuedCommands();
}

void MCommandProcessor::ExecuteSynchronously(std::unique_ptr<MCommandSynchronous> command) {
  static MDiagnosticsLocation location(kClassName, "ExecuteSynchronously");
  MDiagnosticsObjectScope scope(location, this);

  if (IsAborted()) RaiseRootError(location, this, __LINE__, u"ProcessorStopped");
  // The processor would wait for itself for ever.
  if (GetThreadId() == Platform::CurrentThreadId())
    RaiseRootError(location, this, __LINE__, u"CalledFromProcessorThread");

  std::shared_ptr<Platform::Event> completion = command->CreateCompletionEvent();
  if (!completion) RaiseRootError(location, this, __LINE__, u"CreateCompletionEvent", u"winErrorCode", errno);

  m_queue.Push(command.get());
  command.release();

  Platform::Event* events[2] = {completion.get(), &m_abortEvent};
  const uint32_t result = Platform::WaitForMultiple(events, 2, Platform::kInfinite);
  if (result == 0) {
    MCommandSynchronous::CompletionTaken(completion.get());
    return;
  }
  if (result == 1) RaiseRootError(location, this, __LINE__, u"CommandProcessingAborted");
  RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", errno);
}

void MCommandProcessor::ExecuteAsynchronously(std::unique_ptr<MCommand> command) {
  static MDiagnosticsLocation location(kClassName, "ExecuteAsynchronously");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  if (IsAborted()) RaiseRootError(location, this, __LINE__, u"ProcessorStopped");
  m_queue.Push(command.get());
  command.release();
}

void MCommandProcessor::Abort() {
  static MDiagnosticsLocation location(kClassName, "Abort");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  m_aborted.store(true, std::memory_order_release);
  m_abortEvent.Set();
  DeleteQueuedCommands();
}

bool MCommandProcessor::IsAborted() {
  // The flag is raised before the abort event is set and neither is ever lowered, so
  // it answers as the event would, without a kernel call.
  return m_aborted.load(std::memory_order_acquire);
}

void MCommandProcessor::DeleteQueuedCommands() {
  MCommand* command = nullptr;
  while (m_queue.Pop(command)) delete command;
}

bool MCommandProcessor::RunNextCommand() {
  MCommand* raw = nullptr;
  if (!m_queue.Pop(raw)) return false;
  std::unique_ptr<MCommand> command(raw);
  // A caller can pass the abort check just before Abort and queue just after it;
  // its command is refused here instead.
  if (!m_aborted.load(std::memory_order_acquire)) command->ExecuteGenericCommand();
  return true;
}

void MCommandProcessor::ExecuteNextCommand() { (void)RunNextCommand(); }

void MCommandProcessor::CallIdle() {
  static MDiagnosticsLocation location(kClassName, "CallIdle");
  if (!m_idleCallback) return;
  try {
    (*m_idleCallback)();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

void MCommandProcessor::ThreadFunction() {
  static MDiagnosticsLocation location(kClassName, "ThreadFunction");
  MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance();
  if (registry != nullptr) registry->RegisterThreadName(u"Command processor thread");
  MDiagnosticsObjectScope scope(location, this);

  m_stopHandled = false;
  if (m_startCallback) (*m_startCallback)();
  try {
    SignalThreadStarted();
    do {
      if (m_messagePump) {
        if (WaitForEventsWithMessages(m_timeoutMs) != 1) CallIdle();
      } else if (!WaitForEvents(m_timeoutMs)) {
        CallIdle();
      }
    } while (!IsStopRequested());
    // A stop requested while a command ran ends the loop before its callback got a
    // turn; the queue must still be run and the processor aborted, or callers whose
    // commands are queued would wait for ever.
    if (!m_stopHandled) OnStop();
  } catch (...) {
    if (m_stopCallback) {
      try {
        (*m_stopCallback)();
      } catch (const MException& e) {
        DismissError(location, this, __LINE__, e);
      }
    }
    throw;
  }
  if (m_stopCallback) (*m_stopCallback)();
}

void MCommandProcessor::OnFlush() {
  while (RunNextCommand()) {
  }
}

void MCommandProcessor::OnStop() {
  static MDiagnosticsLocation location(kClassName, "OnStop");
  m_stopHandled = true;
  try {
    OnFlush();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  Abort();
}
