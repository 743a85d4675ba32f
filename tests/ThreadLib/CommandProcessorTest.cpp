/*
 * Hands commands to a command processor with a thread of its own and checks what becomes of them:
 * the order and thread they run in, where their failures go, and that they are deleted whether
 * they ran, were refused or were dropped. Several tests first queue a Gate's command, which parks
 * the processor thread, so that the queue can be filled, stopped or aborted in a known state
 * before the gate opens. Commands wrap a lambda and may count into a Tracker owned by the test.
 * The fixture holds the processor and its error handler, while the completion event tests work on
 * commands alone, with no processor.
 */
#include "ThreadLib/MCommandProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Threads/ThreadId.h"
#include "tests/ThreadLib/ThreadLibTestSupport.h"
#include "tests/support/Gate.h"

using namespace ThreadLibTest;

namespace {

// Reports its destruction, so that tests see every command deleted exactly once.
struct Tracker {
  // Atomic because a command may run or be deleted on the processor thread while the test reads
  // the counts from its own.
  std::atomic<int> deleted{0};
  std::atomic<int> ran{0};
};

// A command that runs `work` and counts its runs and deletions in a tracker.
template <class Base, class Argument>
class TrackedCommand : public Base {
 public:
  // Both `work` and `tracker` may be null; Execute and the destructor check for that, since
  // calling an empty std::function throws. The tracker is not owned and must outlive the command,
  // even one left in a queue until the processor goes.
  TrackedCommand(Argument argument, std::function<void()> work, Tracker* tracker = nullptr)
      : Base(std::move(argument)), m_work(std::move(work)), m_tracker(tracker) {}
  ~TrackedCommand() override {
    if (m_tracker) ++m_tracker->deleted;
  }

 protected:
  void Execute() override {
    // Counted before the work, so a command whose work raises still counts as having run.
    if (m_tracker) ++m_tracker->ran;
    if (m_work) m_work();
  }

 private:
  std::function<void()> m_work;
  Tracker* m_tracker;
};

using SyncCommand = TrackedCommand<MCommandSynchronous, std::shared_ptr<MExceptionHolder>>;
using AsyncCommand = TrackedCommand<MCommandAsynchronous, IRecoverableErrorHandler*>;

// Adapts a lambda to the callback interface the processor takes for its start, stop and idle work.
class FunctionCallback : public MCallbackFunctor {
 public:
  explicit FunctionCallback(std::function<void()> f) : m_f(std::move(f)) {}
  void operator()() override { m_f(); }

 private:
  std::function<void()> m_f;
};

std::unique_ptr<MCallbackFunctor> Callback(std::function<void()> f) {
  return std::make_unique<FunctionCallback>(std::move(f));
}

class RecordingRecoverableHandler : public IRecoverableErrorHandler {
 public:
  void OnBenignAsynchronousError(const MException& e) override {
    // Errors are recorded on the thread that reports them and read by the test under this same
    // mutex.
    std::lock_guard<std::mutex> lock(mutex);
    codes.push_back(RootCode(e));
  }
  std::mutex mutex;
  std::vector<std::u16string> codes;
};

// Holds the processor thread inside a command until released.
class Gate : public test_support::Gate {
 public:
  // The command keeps a plain pointer to this gate, so the gate must outlive it: tests open the
  // gate and stop the processor before the gate goes out of scope. The null handler does not
  // matter, as passing the gate is not expected to raise.
  std::unique_ptr<MCommand> Command() {
    return std::make_unique<AsyncCommand>(nullptr, [this] { Pass(); });
  }
};

class CommandProcessorTest : public testing::Test {
 protected:
  // Starts a processor without callbacks. After the error handler, the arguments are the start,
  // stop and idle callbacks, the idle time-out in milliseconds, where 0 sets none, and whether
  // waiting input also wakes the thread.
  void StartPlain() {
    processor = std::make_unique<MCommandProcessor>(&errors, nullptr, nullptr, nullptr, 0, false);
    processor->Start();
  }

  // Declared before the processor, so it is destroyed after it: the processor holds a plain
  // pointer to this handler and may still use it while it winds up.
  RecordingErrorHandler errors;
  std::unique_ptr<MCommandProcessor> processor;
};

// Three callers block in ExecuteSynchronously behind a closed gate, having queued strictly one
// after another. Once the gate opens, their commands must run as 0, 1, 2, one at a time, on the
// processor thread, and each caller must return only after its own command has run.
TEST_F(CommandProcessorTest, SynchronousCommandsFromThreeThreadsRunInPushOrderOnProcessorThread) {
  StartPlain();
  Gate gate;
  processor->ExecuteAsynchronously(gate.Command());
  gate.WaitEntered();

  std::mutex mutex;
  std::vector<int> ranOrder;
  std::vector<uint32_t> ranOn;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<bool> ranBeforeReturn(3, false);
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      auto holder = std::make_shared<MExceptionHolder>();
      processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [&, i] {
        // Goes above 1 only if two commands are inside at once, which a single processor thread
        // rules out.
        if (++inside != 1) overlapped = true;
        {
          std::lock_guard<std::mutex> lock(mutex);
          ranOrder.push_back(i);
          ranOn.push_back(Platform::CurrentThreadId());
        }
        --inside;
      }));
      // The lock covers the write as well as the search: elements of a std::vector<bool> share
      // storage, so writes to different indexes from several threads would still race.
      std::lock_guard<std::mutex> lock(mutex);
      ranBeforeReturn[i] = std::find(ranOrder.begin(), ranOrder.end(), i) != ranOrder.end();
      EXPECT_FALSE(holder->HasError());
    });
    // The next caller starts only once this one's command is queued.
    ASSERT_TRUE(Eventually([&] { return processor->GetQueuedCount() == static_cast<uint32_t>(i + 1); }));
  }
  gate.Release();
  // After the joins no caller is left, so the vectors below can be read without the lock.
  for (std::thread& t : callers) t.join();

  EXPECT_EQ(ranOrder, (std::vector<int>{0, 1, 2}));
  for (uint32_t id : ranOn) EXPECT_EQ(id, processor->GetThreadId());
  EXPECT_EQ(ranBeforeReturn, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(overlapped.load());
  processor->Stop();
}

TEST_F(CommandProcessorTest, FailingSynchronousCommandReturnsItsChainThroughTheHolder) {
  StartPlain();
  auto holder = std::make_shared<MExceptionHolder>();
  // The failure on the processor thread does not come out of this call; it is kept in the holder,
  // where the caller has to look for it.
  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] { RaiseTestError(u"CommandFailed"); }));
  ASSERT_TRUE(holder->HasError());
  EXPECT_EQ(RootCode(holder->GetException()), u"ThreadLibTest.RaiseTestError:CommandFailed");

  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] {}));
  EXPECT_FALSE(holder->HasError());  // a new run starts from an empty exception
  EXPECT_EQ(processor->GetState(), MEngineThread::Running);
  processor->Stop();
  // A synchronous failure belongs to its caller, so the thread's error handler hears nothing of
  // it.
  EXPECT_EQ(errors.Count(), 0);
}

// Abort comes while one command is running and another waits behind it with its caller blocked.
// The caller must be released with an error and its command deleted unrun, and later calls of both
// kinds must be refused.
TEST_F(CommandProcessorTest, AbortReleasesWaitingCallerAndRefusesEveryLaterCall) {
  StartPlain();
  Gate gate;
  processor->ExecuteAsynchronously(gate.Command());
  gate.WaitEntered();

  Tracker queued;
  std::promise<std::u16string> callerCode;
  std::thread caller([&] {
    callerCode.set_value(CodeRaisedBy([&] {
      processor->ExecuteSynchronously(std::make_unique<SyncCommand>(nullptr, nullptr, &queued));
    }));
  });
  // The gate's command has already left the queue, so a count of 1 means that the caller's command
  // is in it.
  ASSERT_TRUE(Eventually([&] { return processor->GetQueuedCount() == 1; }));
  // Returns although the gate's command is still running: Abort does not wait for the thread.
  processor->Abort();
  EXPECT_EQ(callerCode.get_future().get(), u"MCommandProcessor.ExecuteSynchronously:CommandProcessingAborted");
  caller.join();
  EXPECT_EQ(queued.ran.load(), 0);
  EXPECT_EQ(queued.deleted.load(), 1);
  EXPECT_TRUE(processor->IsAborted());

  Tracker refused;
  EXPECT_EQ(CodeRaisedBy([&] {
              processor->ExecuteSynchronously(std::make_unique<SyncCommand>(nullptr, nullptr, &refused));
            }),
            u"MCommandProcessor.ExecuteSynchronously:ProcessorStopped");
  EXPECT_EQ(CodeRaisedBy([&] {
              processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(nullptr, nullptr, &refused));
            }),
            u"MCommandProcessor.ExecuteAsynchronously:ProcessorStopped");
  // One refused call of each kind makes 2: a refused command is deleted too, because the processor
  // took ownership with the call.
  EXPECT_EQ(refused.deleted.load(), 2);
  EXPECT_EQ(refused.ran.load(), 0);

  // The gate has to open before Stop, which waits for the thread and would otherwise never return.
  gate.Release();
  processor->Stop();
  EXPECT_TRUE(processor->IsAborted());  // stays aborted
}

// The caller gives up on the abort while its command still runs; the command then
// completes into an event and holder that the caller has already let go of.
TEST_F(CommandProcessorTest, CommandFinishingAfterItsCallerWasAbortedIsSafe) {
  StartPlain();
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> releaseFuture = release.get_future().share();
  std::promise<std::u16string> callerCode;
  std::thread caller([&] {
    auto holder = std::make_shared<MExceptionHolder>();
    callerCode.set_value(CodeRaisedBy([&] {
      // The command shares ownership of the holder, which therefore outlives the caller's own
      // reference. The promise and future are captured by reference and stay valid because Stop
      // below waits for the command to end.
      processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [&] {
        entered.set_value();
        releaseFuture.wait();
        RaiseTestError(u"LateFailure");
      }));
    }));
  });
  // The command must already be running when Abort comes; one still in the queue would be deleted
  // unrun, which is a different case.
  entered.get_future().wait();
  processor->Abort();
  EXPECT_EQ(callerCode.get_future().get(), u"MCommandProcessor.ExecuteSynchronously:CommandProcessingAborted");
  caller.join();  // the caller's references are gone
  release.set_value();
  processor->Stop();
  // The late failure ended in the holder nobody reads any more and was not passed to the thread's
  // error handler.
  EXPECT_EQ(errors.Count(), 0);
}

// A calling thread may be handed its previous completion event again: never while a
// command still holds it, and never signalled, even when the command that held it
// signalled it after its caller had given up.
TEST(CompletionEventTest, IsUnsignalledAndNotSharedWithALiveCommand) {
  // The second round starts from whatever event the first round left behind on this thread.
  for (int round = 0; round < 2; ++round) {
    // A command signals its event after its caller let go, then goes.
    auto finished = std::make_unique<SyncCommand>(nullptr, nullptr);
    std::shared_ptr<Platform::Event> signalled = finished->CreateCompletionEvent();
    ASSERT_NE(signalled, nullptr);
    // Nobody waits for this signal, so the event is still signalled when both references to it go.
    // Handing it out again as it is would make the next caller return before its command had run.
    signalled->Set();
    signalled.reset();
    finished.reset();

    auto live = std::make_unique<SyncCommand>(nullptr, nullptr);
    std::shared_ptr<Platform::Event> liveEvent = live->CreateCompletionEvent();
    ASSERT_NE(liveEvent, nullptr);
    // Auto-reset matters here: the wait that sees the signal also takes it, so one completion
    // releases one wait.
    EXPECT_FALSE(liveEvent->IsManualReset());
    EXPECT_FALSE(liveEvent->Wait(0)) << "round " << round;

    auto next = std::make_unique<SyncCommand>(nullptr, nullptr);
    std::shared_ptr<Platform::Event> nextEvent = next->CreateCompletionEvent();
    ASSERT_NE(nextEvent, nullptr);
    EXPECT_NE(nextEvent, liveEvent) << "a live command keeps its event to itself";
    EXPECT_FALSE(nextEvent->Wait(0));
  }
}

// Once its caller's wait took the signal, the command that held the event will not
// signal it again: the caller's next command may have it at once, unsignalled, even
// while the first command is still being deleted. Only that event is released so.
TEST(CompletionEventTest, EventWhoseSignalWasTakenGoesToTheNextCommandAtOnce) {
  auto first = std::make_unique<SyncCommand>(nullptr, nullptr);
  std::shared_ptr<Platform::Event> firstEvent = first->CreateCompletionEvent();
  ASSERT_NE(firstEvent, nullptr);
  firstEvent->Set();
  // A zero time-out only polls, and on this auto-reset event a successful poll also clears the
  // signal.
  ASSERT_TRUE(firstEvent->Wait(0));
  // Tells the class that the signal has been taken, which frees the event for reuse although
  // `first` still holds it.
  MCommandSynchronous::CompletionTaken(firstEvent.get());

  auto second = std::make_unique<SyncCommand>(nullptr, nullptr);
  std::shared_ptr<Platform::Event> secondEvent = second->CreateCompletionEvent();
  // Same event, while `first` and `firstEvent` are both still alive: reuse depends on the signal
  // having been taken, not on the references being gone.
  EXPECT_EQ(secondEvent, firstEvent);
  EXPECT_FALSE(secondEvent->Wait(0));

  // Another event does not release this thread's; a live command keeps it.
  Platform::Event other(Platform::Event::Mode::AutoReset);
  MCommandSynchronous::CompletionTaken(&other);
  auto third = std::make_unique<SyncCommand>(nullptr, nullptr);
  EXPECT_NE(third->CreateCompletionEvent(), secondEvent);
}

// Stop, unlike Abort, lets the queue run empty first: the five commands queued behind the gate all
// run, in order, and the processor is aborted only afterwards.
TEST_F(CommandProcessorTest, StopRunsEveryQueuedCommandThenAborts) {
  StartPlain();
  Gate gate;
  processor->ExecuteAsynchronously(gate.Command());
  gate.WaitEntered();
  std::mutex mutex;
  std::vector<int> order;
  Tracker tracker;
  for (int i = 0; i < 5; ++i) {
    processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(
        nullptr,
        [&, i] {
          std::lock_guard<std::mutex> lock(mutex);
          order.push_back(i);
        },
        &tracker));
  }
  // Stop blocks until the thread has ended, which it cannot do while the gate is closed, so it
  // needs a thread of its own.
  std::thread stopper([&] { processor->Stop(); });
  // Opening the gate only once the stop request is visible ensures that the five commands are
  // still queued when the stop arrives.
  ASSERT_TRUE(Eventually([&] { return processor->IsStopRequested(); }));
  gate.Release();
  stopper.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tracker.deleted.load(), 5);
  EXPECT_TRUE(processor->IsAborted());
  EXPECT_EQ(processor->GetState(), MEngineThread::Inactive);
}

TEST_F(CommandProcessorTest, AsynchronousFailureGoesToItsHandlerAndProcessorGoesOn) {
  StartPlain();
  RecordingRecoverableHandler handler;
  processor->ExecuteAsynchronously(
      std::make_unique<AsyncCommand>(&handler, [] { RaiseTestError(u"AsyncFailed"); }));
  auto holder = std::make_shared<MExceptionHolder>();
  // The empty command serves as a barrier: commands run in turn, so when this call returns the
  // failed one before it has been dealt with and its handler called.
  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] {}));
  {
    std::lock_guard<std::mutex> lock(handler.mutex);
    EXPECT_EQ(handler.codes, (std::vector<std::u16string>{u"ThreadLibTest.RaiseTestError:AsyncFailed"}));
  }
  processor->Stop();
  EXPECT_EQ(errors.Count(), 0);
}

// With no handler of its own, a failed asynchronous command ends the processor thread: the error
// goes to the thread's handler, the stop callback runs once, and the state turns Inactive without
// a Stop.
TEST_F(CommandProcessorTest, AsynchronousFailureWithoutHandlerEndsThreadAfterStopCallback) {
  std::atomic<int> stops{0};
  processor = std::make_unique<MCommandProcessor>(&errors, nullptr, Callback([&] { ++stops; }), nullptr, 0, false);
  processor->Start();
  processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(nullptr, [] { RaiseTestError(u"Unhandled"); }));
  ASSERT_TRUE(Eventually([&] { return processor->GetState() == MEngineThread::Inactive; }));
  EXPECT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.Codes()[0], u"ThreadLibTest.RaiseTestError:Unhandled");
  EXPECT_EQ(stops.load(), 1);
  EXPECT_FALSE(processor->IsAborted());  // the owner's handler decides that
  // Destroying the processor after its thread has already ended must neither report the error
  // again nor run the stop callback again.
  processor.reset();
  EXPECT_EQ(errors.Count(), 1);
  EXPECT_EQ(stops.load(), 1);
  EXPECT_EQ(errors.Crashes(), 0);
}

// A command that called its own processor synchronously would wait for work that only its own
// thread could do, so the call is refused at once instead of hanging.
TEST_F(CommandProcessorTest, SynchronousCallFromProcessorThreadIsRefused) {
  StartPlain();
  Tracker inner;
  std::u16string code;
  auto holder = std::make_shared<MExceptionHolder>();
  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [&] {
    // The error is caught inside the outer command, which therefore ends normally and leaves its
    // holder empty.
    code = CodeRaisedBy([&] {
      processor->ExecuteSynchronously(std::make_unique<SyncCommand>(nullptr, nullptr, &inner));
    });
  }));
  EXPECT_EQ(code, u"MCommandProcessor.ExecuteSynchronously:CalledFromProcessorThread");
  EXPECT_EQ(inner.deleted.load(), 1);
  EXPECT_EQ(inner.ran.load(), 0);
  processor->Stop();
}

// A 1 ms time-out keeps the idle callback coming, and it raises each time. The failures must be
// dismissed with an event, and the thread must go on serving commands.
TEST_F(CommandProcessorTest, CallbacksRunOnProcessorThreadAndIdleFailuresAreDismissed) {
  std::atomic<uint32_t> startOn{0};
  std::atomic<uint32_t> stopOn{0};
  std::atomic<int> idles{0};
  processor = std::make_unique<MCommandProcessor>(
      &errors, Callback([&] { startOn = Platform::CurrentThreadId(); }),
      Callback([&] { stopOn = Platform::CurrentThreadId(); }),
      Callback([&] {
        ++idles;
        RaiseTestError(u"IdleFailed");
      }),
      1, false);
  (void)TakeEventDump();
  processor->Start();
  // Kept now for the check after Stop, since an engine thread reports 0 as its id once it has
  // stopped.
  const uint32_t id = processor->GetThreadId();
  EXPECT_EQ(startOn.load(), id);
  // Three calls show that idling goes on after a failure; one call alone would not.
  ASSERT_TRUE(Eventually([&] { return idles.load() >= 3; }));
  const std::string dump = TakeEventDump();
  EXPECT_TRUE(HasEventLine(dump, "% Dismissed_error ", " at CallIdle ")) << dump;
  auto holder = std::make_shared<MExceptionHolder>();
  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] {}));  // still alive
  processor->Stop();
  EXPECT_EQ(stopOn.load(), id);
  EXPECT_EQ(errors.Count(), 0);
}

// The time-out counts from the last event, not from the last idle call: commands
// that keep arriving well inside it leave the idle callback out altogether, even
// when they span several time-outs.
TEST_F(CommandProcessorTest, CommandsArrivingMoreOftenThanTheTimeOutKeepIdleFromRunning) {
  // The loop below lasts 3 * 250 = 750 ms with pauses of about 5 ms. A time-out counted from the
  // last idle call would have run the callback within that time; one counted from the last event
  // never gets that far.
  constexpr uint32_t kTimeOutMs = 250;
  std::atomic<int> idles{0};
  processor = std::make_unique<MCommandProcessor>(&errors, nullptr, nullptr, Callback([&] { ++idles; }),
                                                  kTimeOutMs, false);
  processor->Start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kTimeOutMs);
  int commands = 0;
  while (std::chrono::steady_clock::now() < end) {
    auto holder = std::make_shared<MExceptionHolder>();
    processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] {}));
    ++commands;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(idles.load(), 0) << commands << " commands";
  ASSERT_TRUE(Eventually([&] { return idles.load() > 0; }));  // and idle once they stop
  processor->Stop();
}

// Callers that pass the abort check just before Abort queue their command just after
// it has emptied the queue; such a command must be deleted, never run.
TEST_F(CommandProcessorTest, CommandQueuedWhileAbortingIsDeletedUnrun) {
  Tracker tracker;
  std::atomic<int> made{0};
  // A race may not show in a single try, so each round sets four producers of up to 200 commands
  // each against one Abort.
  for (int round = 0; round < 20; ++round) {
    processor = std::make_unique<MCommandProcessor>(&errors, nullptr, nullptr, nullptr, 0, false);
    processor->Start();
    Gate gate;  // keeps the processor from taking anything until the abort is over
    processor->ExecuteAsynchronously(gate.Command());
    gate.WaitEntered();
    std::atomic<int> producing{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
      producers.emplace_back([&] {
        ++producing;
        for (int i = 0; i < 200; ++i) {
          // Counted before the call, so that a command refused with an exception is in the total
          // as well.
          ++made;
          try {
            processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(nullptr, nullptr, &tracker));
          } catch (const MException&) {
            break;  // ProcessorStopped: the abort is in
          }
        }
      });
    }
    // The abort waits until the four producers are under way; otherwise it could come before there
    // is anything to race with.
    ASSERT_TRUE(Eventually([&] { return producing.load() == 4; }));
    processor->Abort();
    for (std::thread& t : producers) t.join();
    gate.Release();
    processor->Stop();
    ASSERT_EQ(tracker.ran.load(), 0) << "round " << round;
    // Destroying the processor deletes whatever is still queued, so the final count compares
    // finished totals.
    processor.reset();
  }
  EXPECT_EQ(tracker.deleted.load(), made.load());  // queued, refused or left over: each once
  EXPECT_EQ(errors.Count(), 0);
}

// With the message pump on and no time-out, input is the one thing that calls the idle callback.
// The start callback passes out the processor thread's own message event, and the test sets that
// event to stand for input.
TEST_F(CommandProcessorTest, MessagePumpCallsIdleOnInputAlone) {
  std::promise<std::shared_ptr<Platform::Event>> messageEvent;
  std::atomic<int> idles{0};
  processor = std::make_unique<MCommandProcessor>(
      &errors, Callback([&] { messageEvent.set_value(Platform::ThreadMessageEvent()); }), nullptr,
      Callback([&] {
        // The idle work is what handles the thread's input.
        Platform::ThreadMessageEvent()->Reset();
        ++idles;
      }),
      0, true);
  processor->Start();
  // ThreadMessageEvent belongs to the thread that asks for it, so the event has to come from the
  // start callback; asking here would give the test thread's.
  std::shared_ptr<Platform::Event> input = messageEvent.get_future().get();
  auto holder = std::make_shared<MExceptionHolder>();
  processor->ExecuteSynchronously(std::make_unique<SyncCommand>(holder, [] {}));
  EXPECT_EQ(idles.load(), 0);  // no time-out, no input: never idle
  input->Set();
  ASSERT_TRUE(Eventually([&] { return idles.load() == 1; }));
  processor->Stop();
}

// Commands are accepted before Start and simply wait in the queue. If the thread is never started,
// the destructor deletes them without running them.
TEST_F(CommandProcessorTest, DestroyingAProcessorThatNeverRanDeletesItsQueuedCommands) {
  Tracker tracker;
  processor = std::make_unique<MCommandProcessor>(&errors, nullptr, nullptr, nullptr, 0, false);
  processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(nullptr, nullptr, &tracker));
  processor->ExecuteAsynchronously(std::make_unique<AsyncCommand>(nullptr, nullptr, &tracker));
  processor.reset();
  EXPECT_EQ(tracker.deleted.load(), 2);
  EXPECT_EQ(tracker.ran.load(), 0);
}

}  // namespace
