/*
 * Gives a derived class a restartable worker thread with an orderly start, stop and failure path.
 * Start launches ThreadEntry and blocks until the derived ThreadFunction reports in or ends; that
 * body then loops over the wait methods, which match a signalled event to the callback in the same
 * slot of a parallel table. Stop sets an event that the body must notice, then joins. Start and
 * Stop serialise on m_mutex, while the atomic state lets a failing thread mark itself Inactive
 * without that lock. An MException ends just the body; other exceptions reach the crash handler
 * and end the process.
 */
#include "ThreadLib/MEngineThread.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MRaise.h"
#include "Platform/Threads/ThreadId.h"

namespace {

constexpr char kClassName[] = "MEngineThread";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

}  // namespace

MEngineThread::MEngineThread(IThreadErrorHandler* errorHandler) : m_errorHandler(errorHandler) {
  static MDiagnosticsLocation location(kClassName, "MEngineThread");
  // These three take slots 0 to 2, so the first event a derived class adds gets slot 3, and 61 of
  // the 64 slots are left to it.
  AddEvent(&m_flushEvent, new MCallbackFunctorImp<MEngineThread>(this, &MEngineThread::OnFlushWrapper));
  AddEvent(&m_stopEvent, new MCallbackFunctorImp<MEngineThread>(this, &MEngineThread::OnStopWrapper));
  AddEvent(&m_restartEvent,
           new MCallbackFunctorImp<MEngineThread>(this, &MEngineThread::OnRestartEventLoop));

  const uint32_t classId = DiagnosticsIdOf(kClassName);
  MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance();
  if (registry != nullptr) {
    // Gives names to the numbers that ChangeState logs, so a value added to State needs an entry
    // here too.
    registry->RegisterStateName(classId, Inactive, u"Inactive");
    registry->RegisterStateName(classId, Starting, u"Starting");
    registry->RegisterStateName(classId, Running, u"Running");
    registry->RegisterStateName(classId, Stopping, u"Stopping");
  }
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogConstruction();
}

// By now the derived part is gone, and with it ThreadFunction and OnStop. A derived class must
// therefore call ForceStop in its own destructor, as MCommandProcessor does; the call below then
// merely finds the state Inactive.
MEngineThread::~MEngineThread() {
  static MDiagnosticsLocation location(kClassName, "~MEngineThread");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
  ForceStop();
  // A thread that wound itself up after a failure may still be finishing.
  (void)m_thread.Join();
  // Deleted after the join, because until then the thread may still be inside one of them. The
  // events are not owned and stay.
  for (MCallbackFunctor* callback : m_callbacks) delete callback;
}

// The body must call SignalThreadStarted or end: the wait has no time-out, and m_mutex is held
// throughout, so a Stop from another thread would block as well.
void MEngineThread::Start() {
  static MDiagnosticsLocation location(kClassName, "Start");
  MDiagnosticsObjectScope scope(location, this);
  MMutexGuard guard(m_mutex);

  if (GetState() != Inactive) RaiseRootError(location, this, __LINE__, u"AlreadyRunning");

  // Reap a thread that ended on its own after a failure.
  (void)m_thread.Join();
  // AddEvent leaves this event set, which would wake the first wait for nothing. The stop event
  // stays set after a Stop and would end the new loop after one cycle.
  m_restartEvent.Reset();
  m_stopEvent.Reset();

  // Starting before the thread exists, so that its report-in finds it.
  ChangeState(Starting);
  const int error = m_thread.Start(u"", [this] { ThreadEntry(); });
  if (error != 0) {
    ChangeState(Inactive);
    RaiseRootError(location, this, __LINE__, u"BeginThread", u"errno", error);
  }
  m_threadId.store(m_thread.Id(), std::memory_order_release);

  try {
    Platform::Event* events[2] = {&m_startedEvent, m_thread.EndedEvent()};
    const uint32_t result = Platform::WaitForMultiple(events, 2, Platform::kInfinite);
    // The body set Running itself when it reported in (and may since have wound up).
    if (result == 0) return;
    // Reached when the body ends before reporting in, for example when a processor's start
    // callback raises. The state is then still Starting.
    if (result == 1) RaiseRootError(location, this, __LINE__, u"ThreadExitedUnexpectedly");
    if (result == Platform::kWaitFailed)
      RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", errno);
    RaiseRootError(location, this, __LINE__, u"Unexpected", u"status", result);
  } catch (const MException&) {
    // Brings the state back to Inactive so that Start can be tried again. Stop locks m_mutex a
    // second time on this thread, so the mutex must let its holder in again.
    ForceStop();
    throw;
  }
}

void MEngineThread::Stop() {
  static MDiagnosticsLocation location(kClassName, "Stop");
  MDiagnosticsObjectScope scope(location, this);

  // Checked before the lock: a Stop running on another thread holds it while it
  // waits for this very thread, so taking it here would never return.
  if (GetState() != Inactive && GetThreadId() == Platform::CurrentThreadId())
    RaiseRootError(location, this, __LINE__, u"SelfExit");

  MMutexGuard guard(m_mutex);
  if (GetState() == Inactive) {
    (void)m_thread.Join();
    return;
  }
  if (!IsStopRequested()) {
    // Set before the event: a body that fails in between no longer finds Running and leaves the
    // winding up to this call.
    ChangeState(Stopping);
    m_stopEvent.Set();
  }
  (void)m_thread.Join();
  ChangeState(Inactive);
  m_threadId.store(0, std::memory_order_release);
}

void MEngineThread::ForceStop() noexcept {
  static MDiagnosticsLocation location(kClassName, "ForceStop");
  ForceStop(location);
}

// On the engine thread itself Stop raises SelfExit, which is dismissed here, so the thread runs
// on. Anything but an MException would terminate the process, since this is noexcept.
void MEngineThread::ForceStop(MDiagnosticsLocation& location) noexcept {
  try {
    Stop();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

void MEngineThread::AddEvent(Platform::Event* event, MCallbackFunctor* callback) {
  static MDiagnosticsLocation location(kClassName, "AddEvent");
  if (m_events.size() >= kMaximumEvents) RaiseRootError(location, this, __LINE__, u"TooManyWaitableEvents");
  // With room for all 64 entries reserved first, neither push_back can reallocate and throw, so
  // the two tables keep equal lengths.
  m_events.reserve(kMaximumEvents);
  m_callbacks.reserve(kMaximumEvents);
  m_events.push_back(event);
  m_callbacks.push_back(callback);
  m_restartEvent.Set();
}

// Later entries move down one slot in both tables, which keeps each event beside its callback. An
// unknown event changes nothing but still sets the restart event.
void MEngineThread::RemoveEvent(Platform::Event* event) {
  for (size_t i = 0; i < m_events.size(); ++i) {
    if (m_events[i] == event) {
      MCallbackFunctor* callback = m_callbacks[i];
      m_events.erase(m_events.begin() + static_cast<std::ptrdiff_t>(i));
      m_callbacks.erase(m_callbacks.begin() + static_cast<std::ptrdiff_t>(i));
      delete callback;
      break;
    }
  }
  m_restartEvent.Set();
}

// The array must have room for kMaximumEvents pointers.
size_t MEngineThread::CollectEvents(Platform::Event** events) const {
  const size_t count = m_events.size();
  for (size_t i = 0; i < count; ++i) events[i] = m_events[i];
  return count;
}

// What the callback raises passes through the wait into ThreadFunction and ends the body unless
// caught there.
void MEngineThread::Dispatch(uint32_t index) { (*m_callbacks[index])(); }

bool MEngineThread::WaitForEvents(uint32_t timeoutMs) {
  static MDiagnosticsLocation location(kClassName, "WaitForEvents");
  Platform::Event* events[kMaximumEvents];
  const size_t count = CollectEvents(events);
  const uint32_t result = Platform::WaitForMultiple(events, count, timeoutMs);
  if (result == Platform::kWaitTimeout) return false;
  // The result is the slot: with one added event count is 4, so 1 runs the stop callback and 3 the
  // added one.
  if (result < count) {
    Dispatch(result);
    return true;
  }
  if (result == Platform::kWaitFailed)
    RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", errno);
  RaiseRootError(location, this, __LINE__, u"Unexpected", u"status", result);
}

int MEngineThread::WaitForEventsWithMessages(uint32_t timeoutMs) {
  static MDiagnosticsLocation location(kClassName, "WaitForEvents");
  Platform::Event* events[kMaximumEvents];
  const size_t count = CollectEvents(events);
  uint32_t result = Platform::WaitForMultipleOrMessage(events, count, timeoutMs);
  bool input = false;
  // One past the last slot means input: with 4 events, 4. If the second wait then finds no event,
  // the method returns 0, just as on a time-out.
  if (result == count) {
    // Input arrived; a signalled event still takes precedence over it.
    input = true;
    result = Platform::WaitForMultiple(events, count, 0);
  }
  if (result == Platform::kWaitTimeout) return 0;
  if (result < count) {
    Dispatch(result);
    return input ? 3 : 1;
  }
  if (result == Platform::kWaitFailed)
    RaiseRootError(location, this, __LINE__, u"WaitFailed", u"winErrorCode", errno);
  RaiseRootError(location, this, __LINE__, u"Unexpected", u"status", result);
}

// The event is manual-reset, so this look does not use up the signal and can be repeated.
bool MEngineThread::IsStopRequested() { return m_stopEvent.Wait(0); }

void MEngineThread::SignalThreadStarted() {
  static MDiagnosticsLocation location(kClassName, "SignalThreadStarted");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  // Running from here on, before Start even wakes: a failure right after reporting in
  // must find the state it winds up from.
  uint32_t expected = Starting;
  // Only Starting may become Running. If a failed wait in Start has already moved the state to
  // Stopping, a late report must not overwrite it.
  if (m_state.compare_exchange_strong(expected, Running, std::memory_order_acq_rel))
    location.LogStateChange(Running, 0);
  m_startedEvent.Set();
}

// Stores without looking at the old state. Start and Stop call it under m_mutex; the engine
// thread's own changes use compare-exchange instead.
void MEngineThread::ChangeState(uint32_t state) {
  static MDiagnosticsLocation location(kClassName, "ChangeState");
  m_state.exchange(state, std::memory_order_acq_rel);
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogStateChange(static_cast<int32_t>(state), 0);
}

void MEngineThread::OnFlushWrapper() {
  static MDiagnosticsLocation location(kClassName, "OnFlushWrapper");
  MDiagnosticsObjectScope scope(location, this);
  OnFlush();
  m_flushDoneEvent.Set();
}

// The stop event stays signalled, so a loop that went on waiting could be sent here again. The
// body should test IsStopRequested after each cycle.
void MEngineThread::OnStopWrapper() {
  static MDiagnosticsLocation location(kClassName, "OnStopWrapper");
  MDiagnosticsObjectScope scope(location, this);
  OnStop();
}

// Ending the wait is all that is needed: the next cycle collects the changed table.
void MEngineThread::OnRestartEventLoop() {
  static MDiagnosticsLocation location(kClassName, "OnRestartEventLoop");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
}

void MEngineThread::ThreadEntry() {
  // Start stores the id too, but the body may run before that, and Stop's SelfExit check needs it.
  m_threadId.store(Platform::CurrentThreadId(), std::memory_order_release);
  (void)Platform::SetThreadCrashCallback(&MEngineThread::OnCrashSignal, this);
  try {
    ThreadFunctionWrapper();
  } catch (...) {
    // Nothing on this thread handles it: tell the crash handler, then end the process
    // as an unhandled exception would.
    Platform::CrashInfo crash{SIGABRT, nullptr, Platform::CurrentThreadId()};
    ThreadExceptionFilter(&crash);
    std::abort();
  }
  Platform::ClearThreadCrashCallback();
}

void MEngineThread::ThreadFunctionWrapper() {
  static MDiagnosticsLocation location(kClassName, "ThreadFunctionWrapper");
  try {
    ThreadFunction();
  } catch (const MException& e) {
    if (m_errorHandler != nullptr) {
      try {
        // Runs on the failed thread before the state becomes Inactive, so a handler that calls
        // Stop gets SelfExit.
        m_errorHandler->OnSpontaneousError(e);
      } catch (const MException& inner) {
        // Raised out of this function into ThreadEntry's catch-all, so a failing error handler
        // ends the process.
        RaiseCascadeError(location, this, __LINE__, inner, u"OnSpontaneousError");
      }
    }
    // Wind up unless a Start or Stop is under way (the state is then Starting or
    // Stopping, or the stop event is set): they join this thread themselves. The
    // thread never touches its own handle; Start, Stop or the destructor reap it.
    uint32_t expected = Running;
    if (!IsStopRequested() &&
        m_state.compare_exchange_strong(expected, Inactive, std::memory_order_acq_rel)) {
      m_threadId.store(0, std::memory_order_release);
      location.SetObject(this);
      location.SetLine(__LINE__);
      location.LogStateChange(Inactive, 0);
    }
  }
}

void MEngineThread::ThreadExceptionFilter(const Platform::CrashInfo* crash) {
  if (m_errorHandler != nullptr) m_errorHandler->OnUnhandledException(crash);
}

// The context is the object that ThreadEntry registered for this thread.
void MEngineThread::OnCrashSignal(const Platform::CrashInfo& crash, void* context) {
  static_cast<MEngineThread*>(context)->ThreadExceptionFilter(&crash);
}
