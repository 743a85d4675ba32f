/*
 * Drives the Thread wrapper through start, join, self-join, detach and destruction, with real
 * threads. Bodies that must still be alive while they are looked at wait on a manual-reset event,
 * which the test sets once it has what it needs. Data passed back from a body is read only after a
 * join or a second event, since that is what orders the body's writes before the test's reads.
 */
#include "Platform/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <ostream>
#include <string>

#include "Platform/Threads/Event.h"
#include "Platform/Threads/ThreadId.h"

namespace Platform {
namespace {

using Mode = Event::Mode;

// Linux gives a thread's name, ended by a newline that getline drops, in its comm file. The file
// exists only while the thread lives: for an ended thread the open fails and the result is empty.
std::string KernelName(uint32_t threadId) {
  std::ifstream comm("/proc/self/task/" + std::to_string(threadId) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(ThreadTest, RunsTheBodyOnANewThreadAndJoins) {
  std::atomic<uint32_t> seenId{0};
  Thread thread;
  ASSERT_EQ(thread.Start(u"", [&] { seenId = CurrentThreadId(); }), 0);
  EXPECT_TRUE(thread.Owns());
  const uint32_t id = thread.Id();  // known as soon as Start returns
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  EXPECT_TRUE(thread.Join());
  EXPECT_EQ(seenId.load(), id);
  EXPECT_FALSE(thread.Owns());
  EXPECT_EQ(thread.Id(), 0u);
  EXPECT_EQ(thread.EndedEvent(), nullptr);
  EXPECT_FALSE(thread.Join()) << "nothing left to join";
}

struct NameCase {
  const char* label;
  std::u16string name;
  std::string kernelName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class ThreadNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(ThreadNameTest, KernelShowsTheName) {
  const NameCase& c = GetParam();
  Event go(Mode::ManualReset);
  Thread thread;
  ASSERT_EQ(thread.Start(c.name, [&] { go.Wait(kInfinite); }), 0);
  EXPECT_EQ(KernelName(thread.Id()), c.kernelName);
  go.Set();
  thread.Join();
}

// Linux keeps 15 bytes of a thread name, counted in UTF-8. The last case has 8 characters but 9
// bytes, as its first letter takes two, and so fits whole.
INSTANTIATE_TEST_SUITE_P(
    Names, ThreadNameTest,
    testing::Values(NameCase{"Short", u"Status thread", "Status thread"},
                    NameCase{"Exactly15", u"COM shutdown th", "COM shutdown th"},
                    NameCase{"CutTo15", u"Device command processor thread", "Device command "},
                    // 14 ASCII bytes and a two-byte character: cut before it, never inside.
                    NameCase{"CutAtCharacter", u"Messwertthread\u00fc", "Messwertthread"},
                    NameCase{"NonAscii", u"\u00c4nderung", "\xc3\x84nderung"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ThreadTest, SecondStartOnAnOwnedThreadIsRefused) {
  Event go(Mode::ManualReset);
  Thread thread;
  ASSERT_EQ(thread.Start(u"", [&] { go.Wait(kInfinite); }), 0);
  const uint32_t id = thread.Id();
  bool secondRan = false;
  EXPECT_EQ(thread.Start(u"", [&] { secondRan = true; }), EBUSY);
  EXPECT_EQ(thread.Id(), id);
  go.Set();
  thread.Join();
  EXPECT_FALSE(secondRan);
}

TEST(ThreadTest, EndedEventIsSetWhenTheBodyReturns) {
  Event go(Mode::ManualReset);
  Event started(Mode::AutoReset);
  Thread thread;
  ASSERT_EQ(thread.Start(u"", [&] { go.Wait(kInfinite); }), 0);
  Event* ended = thread.EndedEvent();
  ASSERT_NE(ended, nullptr);
  // Nothing sets the first event, so the index 1 returned below can only mean the ended event; the
  // zero timeout first shows that it is still clear.
  Event* events[] = {&started, ended};
  EXPECT_EQ(WaitForMultiple(events, 2, 0), kWaitTimeout);
  go.Set();
  EXPECT_EQ(WaitForMultiple(events, 2, kInfinite), 1u);
  EXPECT_TRUE(ended->Wait(0)) << "manual-reset: stays set for later waits";
  EXPECT_TRUE(thread.Join());
}

TEST(ThreadTest, ThreadCannotJoinItselfButCanLetItselfGo) {
  Event go(Mode::ManualReset);
  Event done(Mode::ManualReset);
  Thread thread;
  bool selfJoin = true;
  ASSERT_EQ(thread.Start(u"", [&] {
    go.Wait(kInfinite);
    selfJoin = thread.Join();
    thread.Detach();
    // Set last, so that the test reads selfJoin and the thread object only after both calls are
    // over.
    done.Set();
  }),
            0);
  go.Set();
  ASSERT_TRUE(done.Wait(kInfinite));
  EXPECT_FALSE(selfJoin);
  EXPECT_FALSE(thread.Owns());
  EXPECT_FALSE(thread.Join());
}

TEST(ThreadTest, DestroyingTheOwnerDoesNotEndTheThread) {
  Event go(Mode::ManualReset);
  Event done(Mode::ManualReset);
  {
    // The events stand outside this block because the body goes on using them by reference after
    // the Thread object is gone.
    Thread thread;
    ASSERT_EQ(thread.Start(u"", [&] {
      go.Wait(kInfinite);
      done.Set();
    }),
              0);
  }
  go.Set();
  EXPECT_TRUE(done.Wait(kInfinite));
}

}  // namespace
}  // namespace Platform
