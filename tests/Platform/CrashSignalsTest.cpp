/*
 * Checks that a thread's crash callback runs once when that thread crashes and that the process
 * still dies by the original signal. The death tests crash in a child process, where Marker writes
 * a bracketed line to standard error; the parent counts those lines with MarkerTimes and checks
 * the signal. An Expectation carries the thread id and address from the registering code to the
 * callback, so it lives in static or thread-local storage that is still valid during the crash.
 * The last two tests do not crash: they look at the installed handlers, the alternate stack and
 * the restoring of a replaced callback.
 */
#include "tests/support/MachineFault.h"
#include "Platform/Crash/CrashSignals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "Platform/Threads/Event.h"
#include "Platform/Threads/ThreadId.h"

namespace Platform {
namespace {

// What a crash callback learns about its own thread before the crash.
struct Expectation {
  uint32_t threadId = 0;
  const void* address = nullptr;
};

// Async-signal-safe output: write(2) of fixed text and hexadecimal numbers.
void WriteText(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void WriteHex(uintptr_t value) {
  // Room for "0x", two digits for each byte and the terminator: 2 + 16 + 1 = 19 for an eight-byte
  // value.
  char buffer[2 + 2 * sizeof value + 1];
  char* p = buffer + sizeof buffer;
  *--p = '\0';
  // Digits are written from the end backwards, so nothing needs reversing. The body runs at least
  // once, so 0 prints as 0x0.
  do {
    *--p = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  *--p = 'x';
  *--p = '0';
  WriteText(p);
}

// Reports the signal and whether the thread and, for a real fault, the
// address are the expected ones.
void Marker(const CrashInfo& info, void* context) {
  const auto* expected = static_cast<const Expectation*>(context);
  WriteText("[crash-callback signal=");
  WriteHex(static_cast<uintptr_t>(info.signal));
  WriteText(info.threadId == expected->threadId ? " thread=ok" : " thread=wrong");
  // A null expected address means that none can be foretold, and the address part is left out of
  // the line.
  if (expected->address != nullptr) {
    WriteText(info.address == expected->address ? " address=ok" : " address=wrong ");
  }
  WriteText("]\n");
}

// Writes its line before it faults, so a second call of the callback would show as a second line.
void MarkerThatCrashes(const CrashInfo& info, void* context) {
  Marker(info, context);
  test_support::WriteToBadAddress();
}


[[noreturn]] void Fault() {
  test_support::ReadFromBadAddress();
  // Dies by SIGABRT, so a read that did not fault cannot pass for the expected SIGSEGV.
  std::abort();  // not reached
}

// Registers the marker on a new thread and crashes there.
void CrashOnThreadWithCallback(CrashCallback callback) {
  std::thread([callback] {
    // Static, so that it outlasts this function's frame; a single thread uses it in each child
    // process.
    static Expectation expected;
    expected = {CurrentThreadId(), test_support::FaultAddress()};
    if (SetThreadCrashCallback(callback, &expected) != 0) std::abort();
    Fault();
  }).join();
}

// Matches only the exact number of occurrences: 0 asserts that no callback ran, and 1 also rejects
// a repeated one.
testing::Matcher<const std::string&> MarkerTimes(int times, const char* marker) {
  return testing::Truly([times, marker](const std::string& output) {
    int count = 0;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
      ++count;
    }
    return count == times;
  });
}

// 0xb is 11, the number of SIGSEGV on Linux.
constexpr const char* kSegvMarker = "[crash-callback signal=0xb thread=ok address=ok]";

// The "threadsafe" style starts the test program afresh for each death test instead of only
// forking, so threads of the parent do not disturb the child.
class CrashSignalsDeathTest : public testing::Test {
 protected:
  // The sanitizers let a later sigaction replace their own crash handlers, so
  // these run under them as well.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashSignalsDeathTest, CallbackRunsOnceAndProcessDiesBySigsegv) {
  EXPECT_EXIT(CrashOnThreadWithCallback(Marker), testing::KilledBySignal(SIGSEGV),
              MarkerTimes(1, kSegvMarker));
}

TEST_F(CrashSignalsDeathTest, CrashInsideTheCallbackEndsTheProcessWithoutSecondCall) {
  EXPECT_EXIT(CrashOnThreadWithCallback(MarkerThatCrashes), testing::KilledBySignal(SIGSEGV),
              MarkerTimes(1, "[crash-callback"));
}

void TwoThreadsCrash() {
  Event go(Event::Mode::ManualReset);
  auto crasher = [&go] {
    // One copy for each thread: with a plain static the second thread would overwrite the first
    // one's id, and the marker would say thread=wrong.
    static thread_local Expectation expected;
    expected = {CurrentThreadId(), test_support::FaultAddress()};
    if (SetThreadCrashCallback(Marker, &expected) != 0) std::abort();
    // Manual reset, so one Set frees both threads, and a thread that comes late passes straight
    // through.
    go.Wait(kInfinite);
    Fault();
  };
  std::thread a(crasher);
  std::thread b(crasher);
  go.Set();
  a.join();
  b.join();
}

TEST_F(CrashSignalsDeathTest, TwoThreadsCrashingTogetherGiveOneCallback) {
  EXPECT_EXIT(TwoThreadsCrash(), testing::KilledBySignal(SIGSEGV), MarkerTimes(1, kSegvMarker));
}

// Sets the marker as the calling thread's callback, expecting no particular address.
void SetMarkerHere() {
  static thread_local Expectation expected;
  expected = {CurrentThreadId(), nullptr};
  if (SetThreadCrashCallback(Marker, &expected) != 0) std::abort();
}

void CrashOnThreadWithoutCallback() {
  // Registers on the calling thread only; the new thread that faults has no callback and must not
  // borrow this one.
  SetMarkerHere();
  std::thread([] { Fault(); }).join();
}

TEST_F(CrashSignalsDeathTest, ThreadWithoutCallbackDiesWithoutCallingAnother) {
  EXPECT_EXIT(CrashOnThreadWithoutCallback(), testing::KilledBySignal(SIGSEGV),
              MarkerTimes(0, "[crash-callback"));
}

void CrashAfterClearing() {
  SetMarkerHere();
  ClearThreadCrashCallback();
  Fault();
}

TEST_F(CrashSignalsDeathTest, ClearedCallbackIsNotCalled) {
  EXPECT_EXIT(CrashAfterClearing(), testing::KilledBySignal(SIGSEGV),
              MarkerTimes(0, "[crash-callback"));
}

// Volatile, so the compiler cannot assume that the recursion never ends and drop it.
volatile bool gStopRecursion = false;

int Recurse(int depth) {
  // Volatile, so each call really uses its 512 bytes. Reading frame[0] after the inner call keeps
  // it from becoming a tail call, which would run as a loop and never fill the stack.
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (gStopRecursion) return depth;
  return Recurse(depth + 1) + frame[0];
}

void OverflowTheStack() {
  std::thread([] {
    // The address where the stack runs out is not known beforehand, so the marker expects none.
    SetMarkerHere();
    (void)Recurse(0);
  }).join();
}

TEST_F(CrashSignalsDeathTest, CallbackRunsAfterStackOverflow) {
  // Only an alternate signal stack leaves room for the handler here.
  EXPECT_EXIT(OverflowTheStack(), testing::KilledBySignal(SIGSEGV),
              MarkerTimes(1, "[crash-callback signal=0xb thread=ok]"));
}

struct RaisedCase {
  const char* name;
  int signal;
  const char* marker;
};

void PrintTo(const RaisedCase& c, std::ostream* os) { *os << c.name; }

class RaisedSignalDeathTest : public CrashSignalsDeathTest,
                              public testing::WithParamInterface<RaisedCase> {};

// raise sends the signal to the calling thread, whose callback was set just before. No memory
// access is involved, so no address is expected.
void RaiseWithMarker(int signal) {
  SetMarkerHere();
  ::raise(signal);
}

TEST_P(RaisedSignalDeathTest, EachCrashSignalCallsBackAndKills) {
  const RaisedCase& c = GetParam();
  EXPECT_EXIT(RaiseWithMarker(c.signal), testing::KilledBySignal(c.signal), MarkerTimes(1, c.marker));
}

// The markers hold the Linux signal numbers in hexadecimal; SIGBUS, for example, is 7.
INSTANTIATE_TEST_SUITE_P(
    Signals, RaisedSignalDeathTest,
    testing::Values(RaisedCase{"Sigsegv", SIGSEGV, "[crash-callback signal=0xb thread=ok]"},
                    RaisedCase{"Sigbus", SIGBUS, "[crash-callback signal=0x7 thread=ok]"},
                    RaisedCase{"Sigfpe", SIGFPE, "[crash-callback signal=0x8 thread=ok]"},
                    RaisedCase{"Sigill", SIGILL, "[crash-callback signal=0x4 thread=ok]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashSignalsTest, InstallingTwiceAndSettingCallbacksSucceed) {
  EXPECT_EQ(InstallCrashHandlers(), 0);
  EXPECT_EQ(InstallCrashHandlers(), 0);
  struct sigaction current {};
  // A null new action only reads the current one. SA_ONSTACK lets the handler run when the normal
  // stack is full, and SA_SIGINFO gives it the fault's details.
  ASSERT_EQ(::sigaction(SIGSEGV, nullptr, &current), 0);
  EXPECT_TRUE(current.sa_flags & SA_ONSTACK);
  EXPECT_TRUE(current.sa_flags & SA_SIGINFO);
  // An alternate signal stack belongs to one thread, so it is looked up on the thread that set the
  // callback.
  std::thread([] {
    static Expectation expected;
    EXPECT_EQ(SetThreadCrashCallback(Marker, &expected), 0);
    stack_t stack{};
    ASSERT_EQ(::sigaltstack(nullptr, &stack), 0);
    EXPECT_FALSE(stack.ss_flags & SS_DISABLE) << "a thread with a callback has an alternate stack";
    ClearThreadCrashCallback();
  }).join();
}

TEST(ThreadCrashCallbackScope, SetsForTheScopeAndPutsBackTheOneItReplaced) {
  static int outer = 0;
  static int inner = 0;
  const CrashCallback outerCallback = [](const CrashInfo&, void*) {};
  const CrashCallback innerCallback = [](const CrashInfo&, void*) {};
  ASSERT_EQ(SetThreadCrashCallback(outerCallback, &outer), 0);
  CrashCallback callback = nullptr;
  void* context = nullptr;
  {
    // The scope must change callback and context together, and put both back at its end: a
    // callback paired with another's context would read the wrong data.
    ThreadCrashCallbackScope scope(innerCallback, &inner);
    GetThreadCrashCallback(callback, context);
    EXPECT_EQ(callback, innerCallback);
    EXPECT_EQ(context, &inner);
  }
  GetThreadCrashCallback(callback, context);
  EXPECT_EQ(callback, outerCallback);
  EXPECT_EQ(context, &outer);
  ClearThreadCrashCallback();
  { ThreadCrashCallbackScope scope(innerCallback, &inner); }
  // With nothing set before the scope, its end must go back to no callback at all.
  GetThreadCrashCallback(callback, context);
  EXPECT_EQ(callback, nullptr);
  EXPECT_EQ(context, nullptr);
}

}  // namespace
}  // namespace Platform
