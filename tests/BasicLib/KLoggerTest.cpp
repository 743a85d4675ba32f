/*
 * Checks an event logger that keeps posts in a fixed ring of slots and turns them into text.
 * Posting claims a slot through an index word; registered names are looked up only when an event
 * is formatted. A dump prints three header lines and two lines per event, oldest first, and leaves
 * the ring empty, so a test that needs raw slots must read them before dumping. Helpers parse the
 * dump back into numbers, which the threaded tests use to prove that each event is whole. The file
 * tests redirect the logs folder to a temporary root.
 */
#include "BasicLib/KLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Threads/ThreadId.h"
#include "tests/support/Files.h"
#include "tests/support/Events.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::DumpText;

using test_support::ReadFile;
using test_support::WriteFile;

// A newline at the very end of the text yields no extra empty line, so line counts can be compared
// directly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}


// The numbers of an event's second line: kind, a, b, c, d, object, thread.
struct EventNumbers {
  // Kept as text because the sign matters even for zero: "-0.000000" and "0.000000" are different
  // results.
  std::string elapsed;
  long long kind, a, b, c, d, object;
  unsigned long long thread;
};

bool ParseNumbers(const std::string& line, EventNumbers& n) {
  char elapsed[64];
  // Checked by hand because blanks in a sscanf format match any amount of white space, including
  // none.
  if (line.rfind("    ", 0) != 0) return false;
  // The width 63 leaves room for the terminating zero in elapsed. All eight fields must convert,
  // otherwise the line does not count as an event.
  if (std::sscanf(line.c_str(), "    %63[^,], %lld, %lld, %lld, %lld, %lld, %lld, %llu", elapsed, &n.kind, &n.a,
                  &n.b, &n.c, &n.d, &n.object, &n.thread) != 8) {
    return false;
  }
  n.elapsed = elapsed;
  return true;
}

// Event pairs of a dump, after its three header lines.
std::vector<std::pair<std::string, EventNumbers>> Events(const std::string& dump) {
  const std::vector<std::string> lines = Lines(dump);
  std::vector<std::pair<std::string, EventNumbers>> events;
  // Starts behind the header and takes lines in pairs; the bound drops a last line without a
  // partner. A dump of seven lines gives pairs at 3 and 5, that is two events.
  for (size_t i = 3; i + 1 < lines.size(); i += 2) {
    EventNumbers numbers{};
    // Not an ASSERT, since those return without a value and cannot be used in a function that
    // returns one.
    EXPECT_TRUE(ParseNumbers(lines[i + 1], numbers)) << lines[i + 1];
    events.emplace_back(lines[i], numbers);
  }
  return events;
}

const void* Address(uint64_t value) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(value)); }

class KLoggerTest : public ::testing::Test {
 protected:
  // Each test gets its own logger, so slots count from 0 and registered names do not carry over.
  std::unique_ptr<KLogger> m_logger = std::make_unique<KLogger>();
  KLogger* logger() { return m_logger.get(); }
};

TEST_F(KLoggerTest, StartsEnabledAndEachPostClaimsOneSlot) {
  // The index word starts at 1 and grows by 2 per post. The lowest bit stays set and the number of
  // posts is (word - 1) / 2: one post gives 3.
  EXPECT_EQ(logger()->IndexWord(), 1u);
  KLogger::Log(logger(), -14, 1, 2, 3, 4, Address(5));
  EXPECT_EQ(logger()->IndexWord(), 3u);
  const KLoggerEvent event = logger()->ReadEvent(0);
  EXPECT_EQ(event.kind, -14);
  EXPECT_EQ(event.a, 1);
  EXPECT_EQ(event.d, 4);
  EXPECT_EQ(uint64_t{event.object}, 5u);
  EXPECT_EQ(event.thread, Platform::CurrentThreadId());
  // A posted event has a nonzero time, while a slot emptied by a dump reads back as 0.
  EXPECT_NE(event.time, 0);
}

// The static entry points accept a null logger, so callers need no check of their own: posts and
// registrations do nothing, Dump writes nothing and DumpToFile reports false.
TEST_F(KLoggerTest, NullLoggerIsIgnored) {
  KLogger::Log(nullptr, 0, 1, 2, 3, 4, nullptr);
  KLogger::RegisterName(nullptr, 1, "x");
  KLogger::RegisterMessageName(nullptr, 1, "x");
  KLogger::RegisterStateName(nullptr, 1, 1, "x");
  KLogger::RegisterObjectName(nullptr, nullptr, "x");
  KLogger::RegisterThreadName(nullptr, "x");
  std::ostringstream out;
  KLogger::Dump(nullptr, out);
  EXPECT_TRUE(out.str().empty());
  EXPECT_FALSE(KLogger::DumpToFile(nullptr));
}

TEST_F(KLoggerTest, OutOfBoundsAndEmptySlots) {
  // Valid slots are 0 to kCapacity - 1, so kCapacity is the first one refused. A slot in range
  // that was never filled gives empty text instead.
  EXPECT_EQ(logger()->FormatEvent(KLogger::kCapacity, 0), "*OUT OF BOUNDS*");
  EXPECT_EQ(logger()->FormatEvent(0xFFFFFFFFu, 0), "*OUT OF BOUNDS*");
  EXPECT_EQ(logger()->FormatEvent(7, 0), "");
}

struct ElapsedCase {
  // Two counter readings and the number of ticks per second.
  int64_t from, to, frequency;
  const char* text;
};

// The result has whole seconds and six truncated digits, with the sign put in front separately.
// From 100 to 123456789100 at 1000000000 ticks per second is 123456789000 ticks, or 123.456789.
// From 10 to 5 the digits are all zero, yet the minus remains.
TEST(KLoggerElapsed, SignSecondsAndMicroseconds) {
  const ElapsedCase cases[] = {
      {0, 0, 1000000000, "0.000000"},
      {0, 1500000000, 1000000000, "1.500000"},
      {0, -1500000000, 1000000000, "-1.500000"},
      {0, -500000000, 1000000000, "-0.500000"},  // no whole seconds, still negative
      {10, 5, 1000000000, "-0.000000"},
      {0, 1000000999, 1000000000, "1.000000"},  // truncated, not rounded
      {0, 1, 3, "0.333333"},
      {100, 123456789100, 1000000000, "123.456789"},
  };
  for (const ElapsedCase& c : cases) {
    EXPECT_EQ(KLogger::FormatElapsedSeconds(c.from, c.to, c.frequency), c.text) << c.from << " " << c.to;
  }
}

struct FormatCase {
  const char* what;
  // In the cases below c is the class and d the function or point. What a and b hold depends on
  // the kind: a is a code for errors, the new state for state changes and the message for sends,
  // while a timing point prints both as values.
  int32_t kind, a, b, c, d;
  uint64_t object;
  const char* firstLine;  // thread part appended by the test
};

// Identifiers with names in the fixture below.
constexpr int32_t kClass = 1000;
constexpr int32_t kFunction = 1001;
constexpr int32_t kCode = 1002;
constexpr int32_t kMessage = 1003;
// Never registered, so lookups with it take the fallback text.
constexpr int32_t kUnnamed = 999999;

// Covers each kind with and without registered names. The fallbacks differ: a class, function,
// code, object or thread becomes (unknown), a state becomes state_1, a sent message its bare
// number, and a kind 0 timing point at_point 42. Kind -1 does not share that last form.
TEST_F(KLoggerTest, FormatsEachKindOfEvent) {
  KLogger::RegisterName(logger(), kClass, "MDriver");
  KLogger::RegisterName(logger(), kFunction, "Connect");
  KLogger::RegisterName(logger(), kCode, "NotConnected");
  KLogger::RegisterMessageName(logger(), kMessage, "MsgPing");
  KLogger::RegisterStateName(logger(), kClass, 1, "Idle");
  KLogger::RegisterObjectName(logger(), Address(0xABC), "Status message thread");
  KLogger::RegisterThreadName(logger(), "Main thread");

  const FormatCase cases[] = {
      {"root error with a named code", -105, kCode, 12, kClass, kFunction, 0xABC,
       "% Root_error NotConnected in_class MDriver at Connect for_object 0x0000000000000abc (Status message thread)"},
      {"cascade error with an unnamed code", -104, kUnnamed, 0, kClass, kFunction, 0,
       "% Cascade_error (unknown) in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"dismissed error", -103, 0, 0, kClass, kFunction, 0,
       "% Dismissed_error (unknown) in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"return error", -102, kCode, 0, kClass, kFunction, 0,
       "% Return_error NotConnected in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"warning", -101, kCode, 0, kClass, kFunction, 0,
       "% Warning NotConnected in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"unknown kind gets no code word", -106, kCode, 0, kClass, kFunction, 0,
       "% unknown event in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"state change to a named state", -25, 1, 0, kClass, kFunction, 0,
       "% State_change to Idle in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"state change of a class without state names", -25, 1, 0, kFunction, kFunction, 0,
       "% State_change to state_1 in_class Connect at Connect for_object 0x0000000000000000 (unknown)"},
      {"message send with a named message", -21, kMessage, 0, kClass, kFunction, 0,
       "% Message_send MsgPing in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"message send with a bare number", -21, -77, 0, kClass, kFunction, 0,
       "% Message_send -77 in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"message receive", -20, kMessage, 0, kClass, kFunction, 0,
       "% Message_receive in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"timing point at an unnamed point", 0, 5, -6, kClass, 42, 0,
       "% Timing_point (5, -6) in_class MDriver at_point 42 for_object 0x0000000000000000 (unknown)"},
      {"timing point at a named point", 0, 5, 6, kClass, kFunction, 0,
       "% Timing_point (5, 6) in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
      {"kind -1 prints neither values nor a point number", -1, 5, 6, kUnnamed, 42, 0,
       "% Timing_point in_class (unknown) at (unknown) for_object 0x0000000000000000 (unknown)"},
      {"construction of an unnamed class", -14, 0, 17, kUnnamed, kUnnamed, 0xFFFFFFFFFFFFFFFFull,
       "% Construction in_class (unknown) at (unknown) for_object 0xffffffffffffffff (unknown)"},
      {"scope push", -7, 3, 4, kClass, kFunction, 0,
       "% Scope_push in_class MDriver at Connect for_object 0x0000000000000000 (unknown)"},
  };
  // The thread number differs from run to run, so this part of the expected text is put together
  // here and not in the table.
  const uint32_t thread = Platform::CurrentThreadId();
  const std::string threadPart = " in_thread " + std::to_string(thread) + " (Main thread)";
  // The logger is new, so the cases land in slots 0, 1, 2 and so on, and this counter follows
  // them.
  uint32_t slot = 0;
  for (const FormatCase& c : cases) {
    KLogger::Log(logger(), c.kind, c.a, c.b, c.c, c.d, Address(c.object));
    const KLoggerEvent event = logger()->ReadEvent(slot);
    // Taking the event's own time as the reference makes the elapsed part 0.000000 whatever the
    // clock says.
    const std::string text = logger()->FormatEvent(slot, event.time);
    // The second line shows the object as a signed 64-bit number, so the address with all bits set
    // appears as -1 although the first line prints it in hexadecimal.
    const std::string second = "\n    0.000000, " + std::to_string(c.kind) + ", " + std::to_string(c.a) + ", " +
                               std::to_string(c.b) + ", " + std::to_string(c.c) + ", " + std::to_string(c.d) + ", " +
                               std::to_string(static_cast<int64_t>(c.object)) + ", " + std::to_string(thread);
    EXPECT_EQ(text, c.firstLine + threadPart + second) << c.what;
    ++slot;
  }
}

TEST_F(KLoggerTest, EventOfAnUnnamedThread) {
  KLogger::RegisterThreadName(logger(), "Main thread");
  // Filled in by the other thread and read only after join has returned.
  uint32_t other = 0;
  std::thread([&] {
    other = Platform::CurrentThreadId();
    KLogger::Log(logger(), -13, 0, 0, 1, 2, nullptr);
  }).join();
  const std::string text = logger()->FormatEvent(0, 0);
  // Main thread was registered for the calling thread alone, so an event from another thread must
  // not pick up that name.
  EXPECT_NE(text.find(" in_thread " + std::to_string(other) + " (unknown)\n"), std::string::npos) << text;
}

// For every kind of name a second registration under the same key is dropped.
TEST_F(KLoggerTest, RegistrationsKeepTheFirstName) {
  KLogger::RegisterName(logger(), 7, "First");
  KLogger::RegisterName(logger(), 7, "Second");
  KLogger::RegisterObjectName(logger(), Address(9), "FirstObject");
  KLogger::RegisterObjectName(logger(), Address(9), "SecondObject");
  KLogger::RegisterThreadName(logger(), "FirstThread");
  KLogger::RegisterThreadName(logger(), "SecondThread");
  // Message names and state names share one table: key 7 * 100 + 1.
  KLogger::RegisterMessageName(logger(), 701, "FirstState");
  // Key 701 is already taken by the message name, so the state event below, with class 7 and state
  // 1, prints FirstState.
  KLogger::RegisterStateName(logger(), 7, 1, "SecondState");
  KLogger::RegisterName(logger(), 8, nullptr);  // ignored, not stored as empty

  KLogger::Log(logger(), -25, 1, 0, 7, 7, Address(9));
  // Code 8 was registered with a null name only, so it has to print as (unknown).
  KLogger::Log(logger(), -101, 8, 0, 7, 7, nullptr);
  const std::string state = logger()->FormatEvent(0, 0);
  EXPECT_EQ(state.substr(0, state.find('\n')),
            "% State_change to FirstState in_class First at First for_object 0x0000000000000009 (FirstObject)"
            " in_thread " + std::to_string(Platform::CurrentThreadId()) + " (FirstThread)");
  const std::string warning = logger()->FormatEvent(1, 0);
  EXPECT_EQ(warning.rfind("% Warning (unknown) in_class First", 0), 0u) << warning;
}

TEST_F(KLoggerTest, StateKeyWrapsIn32Bits) {
  // In 32 bits the key 0xFFFFFFFF * 100 + 5 wraps to 4294967201. The event below carries the class
  // as -1, the same bit pattern, so registration and lookup have to arrive at the same key.
  KLogger::RegisterStateName(logger(), 0xFFFFFFFFu, 5, "Wrapped");
  KLogger::Log(logger(), -25, 5, 0, -1, 0, nullptr);
  EXPECT_EQ(logger()->FormatEvent(0, 0).rfind("% State_change to Wrapped in_class", 0), 0u);
}

TEST_F(KLoggerTest, DumpOfAnEmptyRingWritesOnlyTheHeader) {
  const std::string dump = DumpText(logger());
  // Without events the reference time is counter value 0, so the header shows the construction
  // time measured from there.
  const std::string elapsed = KLogger::FormatElapsedSeconds(0, logger()->ConstructionCounter(), logger()->Frequency());
  char date[32];
  const time_t seconds = static_cast<time_t>(logger()->ConstructionSeconds());
  ASSERT_NE(ctime_r(&seconds, date), nullptr);
  // ctime_r ends its text with a newline, so no other is added after date and the header comes to
  // three lines.
  const std::string expected = "%% Reference time: " + elapsed + " is approximately " +
                               std::to_string(logger()->ConstructionMilliseconds()) + "ms past " + date +
                               "%% absolute reference timestamp: -" + elapsed + "\n%%\n";
  EXPECT_EQ(dump, expected);
}

TEST_F(KLoggerTest, DumpPrintsInOrderFromSlotZeroAndEmptiesTheRing) {
  for (int32_t i = 0; i < 3; ++i) KLogger::Log(logger(), 0, i, i * 10, 1, 2, nullptr);
  // Has to be read before the dump, which clears the slot. The first event is the reference time,
  // and the header gives the construction time relative to it.
  const int64_t firstTime = logger()->ReadEvent(0).time;
  const std::string dump = DumpText(logger());
  const auto events = Events(dump);
  ASSERT_EQ(events.size(), 3u) << dump;
  EXPECT_EQ(Lines(dump)[0].rfind("%% Reference time: " +
                                     KLogger::FormatElapsedSeconds(firstTime, logger()->ConstructionCounter(),
                                                                   logger()->Frequency()) + " is approximately ",
                                 0),
            0u);
  EXPECT_EQ(events[0].second.elapsed, "0.000000");
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events[i].second.a, i);
    EXPECT_EQ(events[i].second.b, i * 10);
  }
  // The dump resets the index word to its starting value and clears the slots, so a second dump
  // finds no events.
  EXPECT_EQ(logger()->IndexWord(), 1u);
  EXPECT_EQ(logger()->ReadEvent(0).time, 0);
  EXPECT_TRUE(Events(DumpText(logger())).empty());
  // Posting works again after a dump, from slot 0.
  KLogger::Log(logger(), -14, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(logger()->ReadEvent(0).kind, -14);
}

TEST_F(KLoggerTest, WrappedRingDumpsFromTheOldestEvent) {
  // One more than fits: the last event, numbered kCapacity, overwrites slot 0, and the oldest
  // survivor is event 1 in slot 1.
  const uint32_t total = KLogger::kCapacity + 1;
  for (uint32_t i = 0; i < total; ++i) KLogger::Log(logger(), -7, 0, static_cast<int32_t>(i), 0, 0, nullptr);
  EXPECT_EQ(logger()->ReadEvent(0).b, static_cast<int32_t>(KLogger::kCapacity));
  EXPECT_EQ(logger()->ReadEvent(1).b, 1);
  const auto events = Events(DumpText(logger()));
  ASSERT_EQ(events.size(), KLogger::kCapacity);
  EXPECT_EQ(events.front().second.elapsed, "0.000000");
  for (uint32_t i = 0; i < events.size(); ++i) {
    // The dump begins at slot 1 and ends with slot 0, so the numbers run from 1 to kCapacity
    // without a break.
    ASSERT_EQ(events[i].second.b, static_cast<long long>(i + 1));
    ASSERT_EQ(events[i].first.rfind("% Scope_push in_class (unknown)", 0), 0u);
  }
  EXPECT_TRUE(Events(DumpText(logger())).empty());
}

TEST_F(KLoggerTest, DumpToFdWritesTheSameTextAndEmptiesTheRing) {
  KLogger::RegisterName(logger(), kClass, "MDriver");
  KLogger::Log(logger(), -14, 0, 3, kClass, 0, nullptr);
  KLogger::Log(logger(), 0, 1, 2, kClass, 9, nullptr);
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Writes to the descriptor beneath the stream. The rewind that follows moves the shared file
  // position back, so that fread starts at the header.
  KLogger::DumpToFd(logger(), fileno(file));
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  const auto lines = Lines(text);
  // Three header lines and two lines for each of the two events; the events' first lines are
  // therefore at 3 and 5.
  ASSERT_EQ(lines.size(), 7u) << text;
  EXPECT_EQ(lines[0].rfind("%% Reference time: ", 0), 0u);
  EXPECT_EQ(lines[3].rfind("% Construction in_class MDriver at (unknown)", 0), 0u);
  EXPECT_EQ(lines[5].rfind("% Timing_point (1, 2) in_class MDriver at_point 9", 0), 0u);
  EXPECT_EQ(logger()->IndexWord(), 1u);
  EXPECT_EQ(logger()->ReadEvent(0).kind, 0);
  EXPECT_EQ(logger()->ReadEvent(0).time, 0);
}

// Each poster writes fields that identify it, so a torn or mixed slot shows.
void PostIdentified(KLogger* logger, int32_t thread, int32_t count, std::vector<uint32_t>* ids) {
  (*ids)[static_cast<size_t>(thread)] = Platform::CurrentThreadId();
  for (int32_t sequence = 0; sequence < count; ++sequence) {
    // Thread number in the upper half, sequence in the lower. Thread 2 with sequence 5 posts a =
    // 2, b = 5, c = 15, d = -6 and object 0x200000005.
    const uint64_t object = (static_cast<uint64_t>(thread) << 32) | static_cast<uint32_t>(sequence);
    KLogger::Log(logger, -7, thread, sequence, thread * 7 + 1, ~sequence, Address(object));
  }
}

// Recomputes every field from a and b, so a slot with parts of two posts fails at least one
// comparison unless the parts happen to agree.
void ExpectIdentified(const EventNumbers& n, const std::vector<uint32_t>& ids) {
  ASSERT_EQ(n.kind, -7);
  // The range of a has to be settled before it is used as an index into ids below.
  ASSERT_GE(n.a, 0);
  ASSERT_LT(n.a, static_cast<long long>(ids.size()));
  ASSERT_EQ(n.c, n.a * 7 + 1);
  // The complement is taken in 64 bits here and in 32 bits by the poster. Both give -6 for 5,
  // because the sign is kept when the number is widened.
  ASSERT_EQ(n.d, ~n.b);
  ASSERT_EQ(static_cast<uint64_t>(n.object), (static_cast<uint64_t>(n.a) << 32) | static_cast<uint32_t>(n.b));
  ASSERT_EQ(n.thread, ids[static_cast<size_t>(n.a)]);
}

TEST_F(KLoggerTest, ManyThreadsPostWithoutLosingOrMixingEvents) {
  // Exactly one ring's worth: no slot is claimed twice, so every event survives and a
  // thread's events lie in the ring in the order it posted them.
  constexpr int kThreads = 8;
  // The capacity has to be a multiple of kThreads. A remainder would leave slots unfilled, and the
  // comparison with kCapacity below would fail.
  constexpr int kPerThread = static_cast<int>(KLogger::kCapacity) / kThreads;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(PostIdentified, logger(), t, kPerThread, &ids);
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(logger()->IndexWord(), 1u + 2u * kThreads * kPerThread);

  const auto events = Events(DumpText(logger()));
  ASSERT_EQ(events.size(), KLogger::kCapacity);
  // Starts at -1 so that sequence 0 passes the strict comparison. Order is checked within each
  // thread only, as the threads may interleave in any way.
  std::vector<long long> last(kThreads, -1);
  for (const auto& [first, numbers] : events) {
    ExpectIdentified(numbers, ids);
    ASSERT_GT(numbers.b, last[static_cast<size_t>(numbers.a)]);
    last[static_cast<size_t>(numbers.a)] = numbers.b;
  }
  // Together with the full count and the rising sequences this shows that each thread's last event
  // has arrived.
  for (const long long newest : last) EXPECT_EQ(newest, kPerThread - 1);
}

TEST_F(KLoggerTest, ManyThreadsWrappingTheRingLeaveOnlyWholeEvents) {
  // Several times round the ring. A poster paused between claiming a slot and filling
  // it may land over a newer event once the others have wrapped (accepted: the ring
  // favours posting speed), so only wholeness and the count are promised here.
  constexpr int kThreads = 8;
  constexpr int kPerThread = 100000;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(PostIdentified, logger(), t, kPerThread, &ids);
  for (auto& thread : threads) thread.join();
  // Claims are counted exactly even though older events are overwritten: 8 * 100000 posts give
  // 1600001.
  EXPECT_EQ(logger()->IndexWord(), 1u + 2u * kThreads * kPerThread);

  const auto events = Events(DumpText(logger()));
  ASSERT_EQ(events.size(), KLogger::kCapacity);
  for (const auto& [first, numbers] : events) ExpectIdentified(numbers, ids);
}

TEST_F(KLoggerTest, DumpWhilePostingPrintsOnlyWholeEvents) {
  constexpr int kThreads = 4;
  std::vector<uint32_t> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(PostIdentified, logger(), t, 200000, &ids);
  // Dumps run while the posters are still busy. How many events each one catches depends on
  // scheduling, so only their content is checked and not their number.
  for (int round = 0; round < 3; ++round) {
    const std::string dump = DumpText(logger());
    for (const auto& [first, numbers] : Events(dump)) {
      ASSERT_EQ(first.rfind("% Scope_push ", 0), 0u);
      ExpectIdentified(numbers, ids);
    }
  }
  // The threads use ids and the logger, so they must have finished before the test ends and both
  // are destroyed.
  for (auto& thread : threads) thread.join();
}

class KLoggerFileTest : public KLoggerTest {
 protected:
  // A fatal failure here keeps the test body from running without a temporary folder.
  void SetUp() override { ASSERT_TRUE(m_tempRoot.Made()); }
  // Members are initialised in the order of declaration: the root folder must come before m_root,
  // and m_root before m_logs, since each is built from the one above it.
  test_support::TempRoot m_tempRoot;
  const std::string m_root = m_tempRoot.Path().string();
  // The logs folder of the log files and exit logs.
  const std::string m_logs = m_root + "/data/Zelto/Logs";
};

TEST_F(KLoggerFileTest, DumpToFileWritesAPrivateFileInTheLogsFolder) {
  KLogger::Log(logger(), -14, 0, 0, 0, 0, nullptr);
  // The logs folder was not created by the test, so the dump has to make the missing folders
  // itself.
  ASSERT_TRUE(KLogger::DumpToFile(logger()));
  const std::string path = m_logs + "/DebugDump.log";
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.rfind("%% Reference time: ", 0), 0u);
  EXPECT_NE(text.find("% Construction in_class (unknown)"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask removes the file type bits. What remains must give access to the owner alone: read
  // and write for the file, and also search for the folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(m_logs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second dump truncates: the event is gone.
  ASSERT_TRUE(KLogger::DumpToFile(logger()));
  EXPECT_EQ(ReadFile(path).find("% Construction"), std::string::npos);
}

TEST_F(KLoggerFileTest, DumpToFileRefusesASymbolicLink) {
  const std::string victim = m_root + "/victim.txt";
  WriteFile(victim, "keep");
  // The folder is made in advance so that a link can already stand where the dump wants its file.
  std::filesystem::create_directories(m_logs);
  ASSERT_EQ(symlink(victim.c_str(), (m_logs + "/DebugDump.log").c_str()), 0);
  // The dump must fail rather than follow the link, and the target must keep its content, which
  // shows that it was not truncated before the refusal.
  EXPECT_FALSE(KLogger::DumpToFile(logger()));
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST_F(KLoggerFileTest, DumpToFileFailsWhenTheFolderCannotBeMade) {
  const std::string file = m_root + "/plain";
  WriteFile(file, "");
  // The root now names a regular file, and no folder can be created beneath one. This holds
  // whatever rights the test runs with, unlike a folder made read-only.
  setenv("LOCALISER_ROOT", file.c_str(), 1);
  EXPECT_FALSE(KLogger::DumpToFile(logger()));
}

}  // namespace
