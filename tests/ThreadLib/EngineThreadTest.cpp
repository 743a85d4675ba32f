/*
 * Takes an engine thread through starting, serving events, stopping, failing and crashing.
 * TestThread supplies a body that reports in through SignalThreadStarted and then serves events
 * until a stop is requested; hooks on either side of that report let a test fail or hold the
 * thread at a chosen point. A failure before the report makes Start raise, while a later one winds
 * the thread up by itself. Some tests run the wait cycles on their own thread without Start, and
 * the death tests crash a child process and look for markers in its error output.
 */
#include "tests/support/MachineFault.h"
#include "ThreadLib/MEngineThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Threads/Event.h"
#include "Platform/Threads/ThreadId.h"
#include "tests/ThreadLib/ThreadLibTestSupport.h"

using namespace ThreadLibTest;
using Platform::Event;

namespace {

// A body that follows the usual pattern, with hooks before and after it reports in.
class TestThread : public MEngineThread {
 public:
  explicit TestThread(IThreadErrorHandler* handler = nullptr) : MEngineThread(handler) {}
  // The thread has to end here, in the most derived destructor: its body uses the hooks and the
  // counter, which are destroyed right after this, and its virtual calls would no longer reach
  // this class from the base destructor.
  ~TestThread() override { ForceStop(); }

  // Set before Start.
  std::function<void(TestThread&, int run)> beforeStarted;
  // Runs once Start can already return. `run` counts from 1, so a hook can fail the first run and
  // let a restart succeed.
  std::function<void(TestThread&, int run)> afterStarted;
  std::function<void()> onStop;
  bool loop = true;

  int Runs() const { return m_runs.load(); }

 protected:
  // The body of each run. An exception from a hook is deliberately left to leave this function,
  // because the tests check what the engine thread makes of it.
  void ThreadFunction() override {
    const int run = ++m_runs;
    if (beforeStarted) beforeStarted(*this, run);
    SignalThreadStarted();
    if (afterStarted) afterStarted(*this, run);
    if (!loop) return;
    // Waits before it looks at the request, so a stop that arrived during `afterStarted` still
    // gets one wait cycle, and with it OnStop. A loop that tested first would leave without
    // serving any event.
    do {
      WaitForEvents(Platform::kInfinite);
    } while (!IsStopRequested());
  }
  void OnStop() override {
    if (onStop) onStop();
  }

 private:
  std::atomic<int> m_runs{0};
};

// Runs a std::function as an event callback.
class FunctionCallback : public MCallbackFunctor {
 public:
  explicit FunctionCallback(std::function<void()> f) : m_f(std::move(f)) {}
  void operator()() override { m_f(); }

 private:
  std::function<void()> m_f;
};

// Two rounds on the same object show that a stopped thread starts again with a fresh run of its
// body.
TEST(EngineThreadTest, StartsStopsAndRestarts) {
  TestThread thread;
  EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
  for (int round = 0; round < 2; ++round) {
    thread.Start();
    EXPECT_EQ(thread.GetState(), MEngineThread::Running);
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), Platform::CurrentThreadId());
    thread.Stop();
    EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    thread.Stop();  // Inactive: returns at once
  }
  EXPECT_EQ(thread.Runs(), 2);
}

TEST(EngineThreadTest, SecondStartRaisesAlreadyRunningAndLeavesThreadRunning) {
  TestThread thread;
  Event ping(Event::Mode::AutoReset);
  std::promise<uint32_t> ran;
  // AddEvent takes over the callback when it succeeds. This one reports the thread it runs on,
  // which later proves that the first thread is still the one serving events.
  thread.AddEvent(&ping, new FunctionCallback([&] { ran.set_value(Platform::CurrentThreadId()); }));
  thread.Start();
  const uint32_t id = thread.GetThreadId();
  EXPECT_EQ(CodeRaisedBy([&] { thread.Start(); }), u"MEngineThread.Start:AlreadyRunning");
  EXPECT_EQ(thread.GetState(), MEngineThread::Running);
  ping.Set();
  EXPECT_EQ(ran.get_future().get(), id);
  thread.Stop();
  // The refused Start did not run the body a second time.
  EXPECT_EQ(thread.Runs(), 1);
}

// A body that returns normally does not make the thread Inactive: the state stays Running and
// another Start is refused until Stop has collected the thread.
TEST(EngineThreadTest, BodyThatReturnedStaysRunningUntilStop) {
  TestThread thread;
  thread.loop = false;
  thread.Start();
  EXPECT_EQ(CodeRaisedBy([&] { thread.Start(); }), u"MEngineThread.Start:AlreadyRunning");
  EXPECT_EQ(thread.GetState(), MEngineThread::Running);
  thread.Stop();
  EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
  thread.Start();
  thread.Stop();
  EXPECT_EQ(thread.Runs(), 2);
}

TEST(EngineThreadTest, StopFromOwnCallbackRaisesSelfExitAndForceStopOnlyDismisses) {
  TestThread thread;
  Event ping(Event::Mode::AutoReset);
  std::promise<std::u16string> code;
  thread.AddEvent(&ping, new FunctionCallback([&] {
                    // The callback runs on the engine thread, where Stop would have to wait for
                    // its own caller to end, so it raises instead.
                    std::u16string c = CodeRaisedBy([&] { thread.Stop(); });
                    thread.ForceStop();  // must not raise
                    // Set last, so that both calls are over and the dismissed error is recorded
                    // before the test takes the event dump.
                    code.set_value(c);
                  }));
  thread.Start();
  (void)TakeEventDump();
  ping.Set();
  EXPECT_EQ(code.get_future().get(), u"MEngineThread.Stop:SelfExit");
  const std::string dump = TakeEventDump();
  EXPECT_TRUE(HasEventLine(dump, "% Dismissed_error ", " at ForceStop ")) << dump;
  EXPECT_EQ(thread.GetState(), MEngineThread::Running);
  thread.Stop();
  EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
}

TEST(EngineThreadTest, BodyFailingBeforeReportingInRaisesThreadExitedUnexpectedly) {
  RecordingErrorHandler handler;
  TestThread thread(&handler);
  thread.beforeStarted = [](TestThread&, int run) {
    if (run == 1) RaiseTestError(u"SetUpFailed");
  };
  // Start raises its own error for the thread that never reported in; the original cause,
  // SetUpFailed, goes to the error handler.
  EXPECT_EQ(CodeRaisedBy([&] { thread.Start(); }), u"MEngineThread.Start:ThreadExitedUnexpectedly");
  EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
  ASSERT_EQ(handler.Count(), 1);
  EXPECT_EQ(handler.Codes()[0], u"ThreadLibTest.RaiseTestError:SetUpFailed");

  // The hook fails only in run 1, so this start on the same object succeeds.
  thread.Start();
  EXPECT_EQ(thread.GetState(), MEngineThread::Running);
  thread.Stop();
  EXPECT_EQ(handler.Count(), 1);
  EXPECT_EQ(handler.Crashes(), 0);
}

TEST(EngineThreadTest, BodyFailingWhileRunningWindsUpWithoutStop) {
  RecordingErrorHandler handler;
  TestThread thread(&handler);
  thread.afterStarted = [](TestThread&, int run) {
    if (run == 1) RaiseTestError(u"WorkFailed");
  };
  thread.Start();
  // The failure comes after the thread has reported in, so Start has nothing to raise and the test
  // has to wait for the state to change.
  ASSERT_TRUE(Eventually([&] { return thread.GetState() == MEngineThread::Inactive; }));
  EXPECT_EQ(handler.Count(), 1);
  EXPECT_EQ(handler.Codes()[0], u"ThreadLibTest.RaiseTestError:WorkFailed");

  thread.Stop();   // Inactive: nothing to do
  thread.Start();  // reaps the ended thread and starts a new one
  EXPECT_EQ(thread.GetState(), MEngineThread::Running);
  thread.Stop();
  EXPECT_EQ(handler.Count(), 1);
}

// A failure racing with a Stop from outside: whichever wins, the thread ends once,
// the handler hears of it once and the engine thread ends Inactive and restartable.
TEST(EngineThreadTest, FailureRacingWithStopEndsInactive) {
  RecordingErrorHandler handler;
  TestThread thread(&handler);
  std::atomic<bool> go{false};
  thread.afterStarted = [&](TestThread&, int run) {
    if (run != 1) return;
    while (!go.load()) std::this_thread::yield();
    RaiseTestError(u"WorkFailed");
  };
  // Start returns although the hook is still spinning, because the thread reported in before it.
  thread.Start();
  std::thread stopper([&] { thread.Stop(); });
  // Lets the failure go while the stopper may be anywhere in its call, so either side can win.
  go.store(true);
  stopper.join();
  ASSERT_TRUE(Eventually([&] { return thread.GetState() == MEngineThread::Inactive; }));
  thread.Stop();
  // Exactly 1 whoever wins: the hook raises without looking at the stop request, so the failure
  // happens in any case.
  EXPECT_EQ(handler.Count(), 1);
  thread.Start();
  thread.Stop();
  EXPECT_EQ(thread.GetState(), MEngineThread::Inactive);
}

TEST(EngineThreadTest, SixtyFifthEventRaisesTooManyWaitableEvents) {
  TestThread thread;
  std::vector<std::unique_ptr<Event>> events;
  // Events 0 to 60 fit, 61 in all, and the next one added is refused.
  for (int i = 0; i < 61; ++i) {
    events.push_back(std::make_unique<Event>(Event::Mode::AutoReset));
    thread.AddEvent(events.back().get(), new FunctionCallback([] {}));
  }
  Event extra(Event::Mode::AutoReset);
  // Kept in a variable because a refused AddEvent leaves the callback with its caller, who then
  // has to delete it.
  auto* callback = new FunctionCallback([] {});
  EXPECT_EQ(CodeRaisedBy([&] { thread.AddEvent(&extra, callback); }),
            u"MEngineThread.AddEvent:TooManyWaitableEvents");
  delete callback;  // not taken over

  // The full table still works: the last event is served.
  std::promise<void> served;
  // Swaps the last entry's empty callback for one that can be observed; the removal also makes
  // room, as the table is full.
  thread.RemoveEvent(events.back().get());
  thread.AddEvent(events.back().get(), new FunctionCallback([&] { served.set_value(); }));
  thread.Start();
  events.back()->Set();
  served.get_future().get();
  thread.Stop();
}

// Both events are signalled before the thread makes its first wait, so the order of service shows
// which one has priority.
TEST(EngineThreadTest, StopEventWinsOverDerivedEventSignalledTogether) {
  TestThread thread;
  std::mutex mutex;
  std::vector<std::string> order;
  auto record = [&](const char* what) {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(what);
  };
  Event derived(Event::Mode::ManualReset);
  thread.AddEvent(&derived, new FunctionCallback([&] { record("derived"); }));
  thread.onStop = [&] { record("stop"); };
  std::promise<void> gate;
  std::shared_future<void> gateFuture = gate.get_future().share();
  // Holds the thread after it has reported in and before its first wait, until both signals are in
  // place.
  thread.afterStarted = [&](TestThread&, int) { gateFuture.wait(); };

  thread.Start();
  derived.Set();
  std::thread stopper([&] { thread.Stop(); });
  ASSERT_TRUE(Eventually([&] { return thread.IsStopRequested(); }));
  gate.set_value();
  stopper.join();
  // Read without the lock: the join means that Stop has returned and the engine thread no longer
  // records anything.
  ASSERT_FALSE(order.empty());
  // Only the first entry is checked; whether the derived event is served as well is left open.
  EXPECT_EQ(order.front(), "stop");
}

TEST(EngineThreadTest, EventAddedFromCallbackIsServedAndCanRemoveItself) {
  TestThread thread;
  Event first(Event::Mode::AutoReset);
  Event second(Event::Mode::ManualReset, true);  // stays signalled until removed
  std::atomic<int> secondRuns{0};
  std::promise<void> secondServed;
  thread.AddEvent(&first, new FunctionCallback([&] {
                    // Adds an event from within a callback, while the thread is serving the table
                    // that is being changed.
                    thread.AddEvent(&second, new FunctionCallback([&] {
                                      // Only the first run sets the promise, since setting it
                                      // twice would throw; further runs would show in the count.
                                      if (++secondRuns == 1) secondServed.set_value();
                                      thread.RemoveEvent(&second);
                                    }));
                  }));
  thread.Start();
  first.Set();
  secondServed.get_future().get();
  // Had the entry stayed, its manual-reset event would have run it again and again.
  thread.Stop();
  EXPECT_EQ(secondRuns.load(), 1);
}

TEST(EngineThreadTest, WaitCyclesReportCallbacksTimeOutsAndInput) {
  TestThread thread;  // never started: the cycles run on this thread
  Event event(Event::Mode::ManualReset);
  int runs = 0;
  thread.AddEvent(&event, new FunctionCallback([&] { ++runs; }));
  EXPECT_TRUE(thread.WaitForEvents(0));  // the restart event left by AddEvent
  // The restart event was used up by the first cycle, so this one finds nothing and times out at
  // once.
  EXPECT_FALSE(thread.WaitForEvents(0));
  // A signalled event is served before waiting input is reported, so 3 only comes
  // from an event that fires between the two looks.

  std::shared_ptr<Event> message = Platform::ThreadMessageEvent();
  struct Case {
    bool eventSet;
    bool inputWaiting;
    int expected;
    int expectedRuns;
  };
  // With the event unset the result is 0, with or without input waiting. With it set the result is
  // 1 and the callback runs once, again whatever the input.
  const Case cases[] = {{false, false, 0, 0}, {false, true, 0, 0}, {true, false, 1, 1}, {true, true, 1, 1}};
  for (const Case& c : cases) {
    runs = 0;
    // The event is manual-reset and would stay signalled into the next case, so each case puts
    // both events in the state it needs.
    c.eventSet ? event.Set() : event.Reset();
    c.inputWaiting ? message->Set() : message->Reset();
    EXPECT_EQ(thread.WaitForEventsWithMessages(0), c.expected) << c.eventSet << c.inputWaiting;
    EXPECT_EQ(runs, c.expectedRuns);
  }
  // The message event belongs to the test's thread rather than to this test, so a signal left in
  // it could reach later tests.
  message->Reset();
  event.Reset();
}

// A wait cycle does not catch what a callback raises. On a started thread the exception would go
// on through ThreadFunction and end the run.
TEST(EngineThreadTest, CallbackExceptionPassesToTheCaller) {
  TestThread thread;
  Event event(Event::Mode::AutoReset);
  thread.AddEvent(&event, new FunctionCallback([] { RaiseTestError(u"CallbackFailed"); }));
  EXPECT_TRUE(thread.WaitForEvents(0));  // restart event
  event.Set();
  EXPECT_EQ(CodeRaisedBy([&] { thread.WaitForEvents(0); }), u"ThreadLibTest.RaiseTestError:CallbackFailed");
}

// --- Crashes -----------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THREADLIB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THREADLIB_SANITIZED 1
#endif
#endif

void WriteMarker(const char* text) {
  // Uses write directly because it is async-signal-safe and unbuffered: the text gets out even
  // from a signal handler in a process about to die, where stdio could deadlock or lose it.
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Writes a marker with the signal number, from inside the crash path.
class MarkerHandler : public IThreadErrorHandler {
 public:
  void OnSpontaneousError(const MException&) override { WriteMarker("[spontaneous]"); }
  void OnUnhandledException(const Platform::CrashInfo* crash) override {
    // These two signals match the two crashes below: a bad memory access raises SIGSEGV, and an
    // uncaught C++ exception ends in abort, which raises SIGABRT.
    WriteMarker(crash->signal == SIGSEGV ? "[crash-handler SIGSEGV]" : "[crash-handler SIGABRT]");
  }
};

// Runs in the death test's child process and does not return: the engine thread's crash is
// expected to end the whole process.
void CrashOnEngineThread(bool machineFault) {
  MarkerHandler handler;
  TestThread thread(&handler);
  thread.afterStarted = [machineFault](TestThread&, int) {
    if (machineFault) {
      test_support::WriteToBadAddress();
    }
    // Not an MException, so it is handled as a crash and not as an error the thread reports and
    // survives.
    throw std::runtime_error("not a framework exception");
  };
  thread.Start();
  // Keeps the main thread alive until the crash ends the process; pause returns after a handled
  // signal, hence the loop.
  for (;;) pause();
}

// Exactly one occurrence of the marker in the child's output.
testing::Matcher<const std::string&> OnceOnly(std::string marker) {
  return testing::Truly([marker](const std::string& out) {
    const size_t first = out.find(marker);
    return first != std::string::npos && out.find(marker, first + 1) == std::string::npos;
  });
}

class EngineThreadDeathTest : public testing::Test {
 protected:
  // The threadsafe style starts the test program afresh for the child instead of only forking,
  // which matters for code that creates threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EngineThreadDeathTest, MachineFaultReachesCrashHandlerOnceThenKillsBySignal) {
#ifdef THREADLIB_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime owns SIGSEGV; the crash path is tested in the default build";
#endif
  // The child must die of the signal itself, not exit with a code, so the handler may only report
  // the fault and not swallow it.
  EXPECT_EXIT(CrashOnEngineThread(true), testing::KilledBySignal(SIGSEGV),
              OnceOnly("[crash-handler SIGSEGV]"));
}

TEST_F(EngineThreadDeathTest, ForeignExceptionReachesCrashHandlerThenAborts) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer reports the abort of a multithreaded child; tested in the default build";
#endif
  // The exception leaves the thread's body unhandled, so the child has to end through abort after
  // the handler has written its marker once.
  EXPECT_EXIT(CrashOnEngineThread(false), testing::KilledBySignal(SIGABRT), OnceOnly("[crash-handler SIGABRT]"));
}

}  // namespace
