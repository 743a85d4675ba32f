/*
 * Pins down the rules of Event and of the waits on several events. An auto-reset event hands each
 * signal to one waiter, while a manual-reset event stays set until Reset. The tests go from one
 * event through WaitForMultiple and its choice of the lowest index to waits that also watch the
 * thread's message event, and end with events that watch a socket. Most checks read the state with
 * Wait(0), which itself takes an auto-reset signal, so their order matters; Readable polls the
 * descriptor and takes nothing.
 */
#include "Platform/Threads/Event.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <latch>
#include <memory>
#include <thread>
#include <ostream>
#include <vector>

namespace Platform {
namespace {

using Mode = Event::Mode;

// Long enough that a waiter which ought to wake never times out first, short
// enough that the waiters which ought not to wake end the test soon.
constexpr uint32_t kLoserTimeoutMs = 300;

bool Readable(const Event& event) {
  // A time-out of 0 makes this a look at the present state that never blocks.
  pollfd fd{event.Descriptor(), POLLIN, 0};
  return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN);
}

struct StateCase {
  const char* name;
  Mode mode;
  bool initiallySet;
  int sets;          // Set calls after construction
  bool firstWait;    // Wait(0) result
  bool secondWait;   // Wait(0) right after
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class EventStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(EventStateTest, ConsumesAsItsModeSays) {
  const StateCase& c = GetParam();
  Event event(c.mode, c.initiallySet);
  for (int i = 0; i < c.sets; ++i) event.Set();
  // Must come before the first Wait(0), which would take an auto-reset signal.
  EXPECT_EQ(Readable(event), c.firstWait) << "the descriptor shows the state without taking it";
  EXPECT_EQ(event.Wait(0), c.firstWait);
  EXPECT_EQ(event.Wait(0), c.secondWait);
  // After Reset both views must agree that the event is unset, whatever its mode and however often
  // it was set.
  event.Reset();
  EXPECT_FALSE(event.Wait(0));
  EXPECT_FALSE(Readable(event));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, EventStateTest,
    testing::Values(StateCase{"AutoUnset", Mode::AutoReset, false, 0, false, false},
                    StateCase{"AutoInitiallySet", Mode::AutoReset, true, 0, true, false},
                    StateCase{"AutoSetOnce", Mode::AutoReset, false, 1, true, false},
                    // A second Set while set must not leave a second wake-up behind.
                    StateCase{"AutoSetTwice", Mode::AutoReset, false, 2, true, false},
                    StateCase{"AutoInitiallySetAndSet", Mode::AutoReset, true, 1, true, false},
                    StateCase{"ManualUnset", Mode::ManualReset, false, 0, false, false},
                    StateCase{"ManualInitiallySet", Mode::ManualReset, true, 0, true, true},
                    StateCase{"ManualSetTwice", Mode::ManualReset, false, 2, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventTest, AutoResetWakesExactlyOneOfSeveralWaiters) {
  constexpr int kWaiters = 4;
  Event event(Mode::AutoReset);
  // One place for each waiter and one for this thread, so Set comes only after all of them have
  // started.
  std::latch ready(kWaiters + 1);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      ready.arrive_and_wait();
      // The three that get nothing come back with false after the time-out, which lets the joins
      // below finish.
      if (event.Wait(kLoserTimeoutMs)) woken.fetch_add(1);
    });
  }
  ready.arrive_and_wait();
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 1);
  EXPECT_FALSE(event.Wait(0)) << "the signal was taken by the one waiter";
}

TEST(EventTest, AutoResetWaiterThatLosesTheRaceKeepsWaiting) {
  // Both wait without a time-out: the one that loses the first signal must go
  // back to waiting and take the second, never return early.
  Event event(Mode::AutoReset);
  // Never set. It holds index 0, so a correct wake-up must report index 1.
  Event other(Mode::ManualReset);
  Event* events[] = {&other, &event};
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      EXPECT_EQ(WaitForMultiple(events, 2, kInfinite), 1u);
      woken.fetch_add(1);
    });
  }
  event.Set();
  while (woken.load() == 0) std::this_thread::yield();
  // Sent only after the first signal was taken. Two Sets in a row on an auto-reset event merge
  // into one, and the second waiter would then wait forever.
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 2);
}

// Needs no latch: a thread that begins to wait after Set still finds the event set.
TEST(EventTest, ManualResetWakesAllWaitersAndStaysSet) {
  constexpr int kWaiters = 4;
  Event event(Mode::ManualReset);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      if (event.Wait(kInfinite)) woken.fetch_add(1);
    });
  }
  event.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
  EXPECT_TRUE(event.Wait(0));
}

class EventModeTest : public testing::TestWithParam<Mode> {};

TEST_P(EventModeTest, WaiterSeesWhatTheSetterWroteBefore) {
  Event event(GetParam());
  // A plain int without a lock: the hand-over from Set to Wait must itself order the write before
  // the read.
  int payload = 0;
  std::thread setter([&] {
    payload = 42;
    event.Set();
  });
  ASSERT_TRUE(event.Wait(kInfinite));
  EXPECT_EQ(payload, 42);
  setter.join();
}

// The waiter owns the event and destroys it the moment its wait returns, while the
// setter may still be returning from Set: neither may touch what the other freed.
TEST_P(EventModeTest, WaiterMayDestroyTheEventAsSoonAsItsWaitReturns) {
  // The gap between the waiter's return and the end of Set is small, so the race is tried 200
  // times.
  for (int round = 0; round < 200; ++round) {
    auto event = std::make_unique<Event>(GetParam());
    int payload = 0;
    // Takes a raw pointer, because the setter must not keep the event alive.
    std::thread setter([&payload, raw = event.get(), round] {
      payload = round;
      raw->Set();
    });
    ASSERT_TRUE(event->Wait(kInfinite));
    EXPECT_EQ(payload, round);
    // Destroyed before the join, so the setter may still be inside Set at this moment. Joining
    // first would remove the case under test.
    event.reset();
    setter.join();
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EventModeTest, testing::Values(Mode::AutoReset, Mode::ManualReset));

TEST(EventTest, WaitTimesOutWhenNeverSet) {
  Event event(Mode::AutoReset);
  EXPECT_FALSE(event.Wait(5));
}

// Owns a row of events for the multiple waits.
class EventRow {
 public:
  // Each event has its own allocation, so its address stays the same while the vector grows.
  // pointers_ lists the same events in the same order, without owning them, in the form
  // WaitForMultiple takes.
  EventRow(size_t count, Mode mode) {
    for (size_t i = 0; i < count; ++i) {
      owned_.push_back(std::make_unique<Event>(mode));
      pointers_.push_back(owned_.back().get());
    }
  }
  Event& operator[](size_t i) { return *owned_[i]; }
  Event* const* data() const { return pointers_.data(); }
  size_t size() const { return pointers_.size(); }

 private:
  std::vector<std::unique_ptr<Event>> owned_;
  std::vector<Event*> pointers_;
};

struct LowestCase {
  const char* name;
  Mode mode;
  // Indices of the events to set, in the order they are set; that order must not affect the
  // result.
  std::vector<size_t> set;
  uint32_t expected;
};

void PrintTo(const LowestCase& c, std::ostream* os) { *os << c.name; }

class LowestIndexTest : public testing::TestWithParam<LowestCase> {};

TEST_P(LowestIndexTest, ReturnsLowestSignalledAndConsumesOnlyIt) {
  const LowestCase& c = GetParam();
  EventRow row(5, c.mode);
  for (size_t i : c.set) row[i].Set();
  EXPECT_EQ(WaitForMultiple(row.data(), row.size(), 0), c.expected);
  // Looks at each event that was set. For AutoSeveral, 4, 1 and 2 are set and the wait returns 1:
  // event 1 must now be unset, and 4 and 2 still set. In manual mode even the winner stays set.
  for (size_t i : c.set) {
    const bool stillSet = row[i].Wait(0);
    if (i == c.expected && c.mode == Mode::AutoReset) {
      EXPECT_FALSE(stillSet) << "the winner was consumed";
    } else {
      EXPECT_TRUE(stillSet) << "event " << i << " must not be consumed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, LowestIndexTest,
    testing::Values(LowestCase{"AutoOne", Mode::AutoReset, {3}, 3},
                    LowestCase{"AutoSeveral", Mode::AutoReset, {4, 1, 2}, 1},
                    LowestCase{"AutoFirstAndLast", Mode::AutoReset, {0, 4}, 0},
                    LowestCase{"ManualSeveral", Mode::ManualReset, {2, 3}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WaitForMultipleTest, RepeatedWaitsServeSignalledEventsInIndexOrder) {
  EventRow row(3, Mode::AutoReset);
  // Set in the order 2, 0 but served as 0, 2: the index decides, not the time of setting. The
  // third wait finds both consumed.
  row[2].Set();
  row[0].Set();
  EXPECT_EQ(WaitForMultiple(row.data(), 3, 0), 0u);
  EXPECT_EQ(WaitForMultiple(row.data(), 3, 0), 2u);
  EXPECT_EQ(WaitForMultiple(row.data(), 3, 0), kWaitTimeout);
}

TEST(WaitForMultipleTest, TimesOut) {
  EventRow row(3, Mode::AutoReset);
  EXPECT_EQ(WaitForMultiple(row.data(), 3, 0), kWaitTimeout);
  // The first call only looks; this one really waits before it gives up.
  EXPECT_EQ(WaitForMultiple(row.data(), 3, 5), kWaitTimeout);
}

// Uses the largest allowed row and its last index, the place where a limit that is off by one
// would show.
TEST(WaitForMultipleTest, WakesWhenAnotherThreadSetsTheLastOf64) {
  EventRow row(kMaximumWaitEvents, Mode::AutoReset);
  std::thread setter([&] { row[kMaximumWaitEvents - 1].Set(); });
  EXPECT_EQ(WaitForMultiple(row.data(), row.size(), kInfinite), kMaximumWaitEvents - 1);
  setter.join();
}

TEST(WaitForMultipleTest, RefusesMoreThan64AndNullEntries) {
  EventRow row(kMaximumWaitEvents + 1, Mode::ManualReset);
  // Event 0 is set, so a wait that ignored the limit would return 0 instead of kWaitFailed.
  row[0].Set();
  // Cleared first, because successful calls do not reset errno and an old EINVAL would look like
  // this one's.
  errno = 0;
  EXPECT_EQ(WaitForMultiple(row.data(), row.size(), 0), kWaitFailed);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(row[0].Wait(0));

  Event event(Mode::ManualReset, true);
  // The set event comes before the null, so the entries must be checked before any signal is
  // accepted.
  Event* withNull[] = {&event, nullptr};
  errno = 0;
  EXPECT_EQ(WaitForMultiple(withNull, 2, 0), kWaitFailed);
  EXPECT_EQ(errno, EINVAL);
}

// The message event belongs to the thread and outlives each test, so TearDown resets it; otherwise
// the next test would start with input waiting.
class MessageWaitTest : public testing::Test {
 protected:
  void SetUp() override { message_ = ThreadMessageEvent(); }
  void TearDown() override { message_->Reset(); }
  std::shared_ptr<Event> message_;
};

TEST_F(MessageWaitTest, ReportsInputOnlyWhenNoEventIsSignalled) {
  EventRow row(2, Mode::AutoReset);
  EXPECT_EQ(WaitForMultipleOrMessage(row.data(), 2, 0), kWaitTimeout);

  message_->Set();
  // Input is reported as the count of events, one past the last index: 2 for a row of two.
  EXPECT_EQ(WaitForMultipleOrMessage(row.data(), 2, 0), 2u);
  EXPECT_EQ(WaitForMultipleOrMessage(row.data(), 2, 0), 2u) << "input stays until handled";

  row[1].Set();
  // Input is still waiting, but a signalled event goes first, and it is consumed as in a plain
  // wait.
  EXPECT_EQ(WaitForMultipleOrMessage(row.data(), 2, 0), 1u);
  EXPECT_FALSE(row[1].Wait(0));
}

TEST_F(MessageWaitTest, AnotherThreadWakesTheWaiterThroughItsMessageEvent) {
  EventRow row(3, Mode::AutoReset);
  // Captures this thread's event by value. Calling ThreadMessageEvent inside the lambda would give
  // the poster's own event, and the wait below would never end.
  std::thread poster([message = message_] { message->Set(); });
  EXPECT_EQ(WaitForMultipleOrMessage(row.data(), 3, kInfinite), 3u);
  poster.join();
}

TEST_F(MessageWaitTest, EachThreadHasItsOwnMessageEvent) {
  // The shared pointer keeps the event usable after its thread has ended, so it can still be set
  // below.
  std::shared_ptr<Event> other;
  std::thread([&] { other = ThreadMessageEvent(); }).join();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other.get(), message_.get());
  EXPECT_EQ(ThreadMessageEvent().get(), message_.get());
  other->Set();
  // No events at all, so only this thread's message event could end the wait; setting the other
  // thread's must not.
  EXPECT_EQ(WaitForMultipleOrMessage(nullptr, 0, 0), kWaitTimeout);
}

// A socket pair: what one end writes, the other's watch sees.
class WatchReadableTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  void TearDown() override {
    for (const int end : ends) {
      // A negative value marks an end that was never opened or that the test has already closed.
      if (end >= 0) ::close(end);
    }
  }
  int ends[2] = {-1, -1};
};

TEST_F(WatchReadableTest, SignalledWhileDataWaitsAndNothingIsConsumed) {
  const std::unique_ptr<Event> watch = Event::WatchReadable(ends[0]);
  Event other(Mode::AutoReset);
  // The plain event at index 0 is never set, so 1 can only mean the watch.
  Event* events[2] = {&other, watch.get()};
  EXPECT_EQ(WaitForMultiple(events, 2, 0), kWaitTimeout);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  EXPECT_EQ(WaitForMultiple(events, 2, 0), 1u);
  EXPECT_EQ(WaitForMultiple(events, 2, 0), 1u);  // still there: the wait read nothing
  char byte = 0;
  // The test drains the socket itself; only then does the watch go quiet.
  ASSERT_EQ(::read(ends[0], &byte, 1), 1);
  EXPECT_EQ(WaitForMultiple(events, 2, 0), kWaitTimeout);
}

TEST_F(WatchReadableTest, SetAndResetLeaveTheSocketAlone) {
  const std::unique_ptr<Event> watch = Event::WatchReadable(ends[0]);
  // On a watch neither call may reach the socket: a Set that wrote to the descriptor would send
  // bytes to the peer, and a Reset that read from it would swallow data.
  watch->Set();
  watch->Reset();
  EXPECT_FALSE(watch->Wait(0));
  pollfd peer{ends[1], POLLIN, 0};
  EXPECT_EQ(::poll(&peer, 1, 0), 0);  // nothing was written through the watched end
}

TEST_F(WatchReadableTest, APeerThatHungUpSignalsInsteadOfFailingTheWait) {
  const std::unique_ptr<Event> watch = Event::WatchReadable(ends[0]);
  ::close(ends[1]);
  // Keeps TearDown from closing the same number twice, when it might already belong to another
  // descriptor.
  ends[1] = -1;
  Event* events[1] = {watch.get()};
  // A hang-up counts as readable, since a read would return at once with end of file; the waiter
  // can then find out by reading.
  EXPECT_EQ(WaitForMultiple(events, 1, 0), 0u);
}

TEST_F(WatchReadableTest, DestroyingTheWatchLeavesTheDescriptorOpen) {
  // The watch is destroyed at once. The write and read below work only if it left the descriptor
  // to its owner.
  Event::WatchReadable(ends[0]).reset();
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  char byte = 0;
  EXPECT_EQ(::read(ends[0], &byte, 1), 1);
}

}  // namespace
}  // namespace Platform
