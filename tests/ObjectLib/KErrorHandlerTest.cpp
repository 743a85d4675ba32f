/*
 * Checks how a thread's error chain is started, extended, written as text and read back.
 * SetRootError empties the calling thread's chain and writes entry 0, SetError appends, and once
 * 100 entries are held the last slot becomes a fixed overflow entry. GetErrorChainString and
 * SetErrorChainString carry a chain between threads as alternating codes and texts split by kSep.
 * Tests on the main thread share one handler, so entries of an earlier test stay until a call
 * restarts the chain; tests that need an empty chain run through OnNewThread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorMap.h"
#include "BasicLib/KLogger.h"
#include "Platform/Threads/ThreadId.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"

namespace {

using Entries = test_support::ErrorEntries;
using test_support::ErrorChainOf;

// Runs `body` on a thread of its own, so that it starts with a fresh handler.
template <typename Body>
void OnNewThread(Body body) {
  // The join comes before the return, so a body may capture the caller's locals by reference and
  // the caller may read them afterwards.
  std::thread thread(body);
  thread.join();
}

// A single byte, 0xA7, not the two-byte UTF-8 form of that character.
const std::string kSep(1, '\xA7');

// The other thread has ended by the time its pointer is compared, so the pointer must not be
// dereferenced. The main handler is alive throughout, so the two addresses cannot coincide by
// reuse.
TEST(KErrorHandler, EachThreadHasOneHandlerOfItsOwn) {
  KErrorHandler* mine = KErrorHandler::GetInstance();
  EXPECT_EQ(KErrorHandler::GetInstance(), mine);
  KErrorHandler* other = nullptr;
  OnNewThread([&] { other = KErrorHandler::GetInstance(); });
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, mine);
}

TEST(KErrorHandler, NewChainIsEmpty) {
  OnNewThread([] {
    KErrorHandler* handler = KErrorHandler::GetInstance();
    EXPECT_EQ(handler->GetEntryCount(), 0);
    EXPECT_EQ(handler->GetErrorCodeString(), "");
    EXPECT_EQ(handler->GetErrorChainString(), "");
  });
}

TEST(KErrorHandler, AppendToEmptyChainActsAsRootError) {
  OnNewThread([] {
    KErrorHandler* handler = KErrorHandler::GetInstance();
    handler->SetError(153701, "outer");
    EXPECT_EQ(ErrorChainOf(*handler), (Entries{{153701, "outer"}}));
  });
}

// The root error drops the three entries before it, so 153608 is entry 0 again. The code string
// joins the codes alone with a colon; the chain string puts kSep between every two fields.
TEST(KErrorHandler, RootErrorStartsTheChainAnew) {
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetRootError(1, "a");
  handler->SetError(2, "b");
  handler->SetError(3, "c");
  handler->SetRootError(153608, "root");
  handler->SetError(153701, "passed on");
  EXPECT_EQ(ErrorChainOf(*handler), (Entries{{153608, "root"}, {153701, "passed on"}}));
  EXPECT_EQ(handler->GetErrorCodeString(), "153608:153701");
  EXPECT_EQ(handler->GetErrorChainString(),
            "153608" + kSep + "root" + kSep + "153701" + kSep + "passed on");
}

// A separator inside a text is written without escaping, so a reader of the chain string would
// take it for a field boundary. The empty text of the last entry leaves the string ending in kSep.
TEST(KErrorHandler, TextsAndNegativeCodesAreWrittenUnchanged) {
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetRootError(-42, "line\n\ttab " + kSep + " inside");
  handler->SetError(0, "");
  EXPECT_EQ(handler->GetErrorCodeString(), "-42:0");
  EXPECT_EQ(handler->GetErrorChainString(),
            "-42" + kSep + "line\n\ttab " + kSep + " inside" + kSep + "0" + kSep);
}

TEST(KErrorHandler, FullChainKeepsReplacingItsLastEntryByTheOverflowEntry) {
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetRootError(1000, "root");
  // The root and 99 appends fill slots 0 to 99, which is still not an overflow.
  for (int32_t i = 1; i < 100; ++i) handler->SetError(1000 + i, "entry " + std::to_string(i));
  ASSERT_EQ(handler->GetEntryCount(), 100);
  for (int32_t i = 1; i < 100; ++i) {
    EXPECT_EQ(handler->GetCode(i), 1000 + i);
    EXPECT_EQ(handler->GetText(i), "entry " + std::to_string(i));
  }

  // Round one replaces code 1099 in slot 99 with code 2; round two replaces the overflow entry
  // with itself. Code 5555 and its text are lost both times, and slot 98 must stay as it was.
  for (int round = 0; round < 2; ++round) {
    handler->SetError(5555, "one too many");
    ASSERT_EQ(handler->GetEntryCount(), 100);
    EXPECT_EQ(handler->GetCode(0), 1000);
    EXPECT_EQ(handler->GetCode(98), 1098);
    EXPECT_EQ(handler->GetText(98), "entry 98");
    EXPECT_EQ(handler->GetCode(99), 2);
    EXPECT_EQ(handler->GetText(99), "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)");
    const std::string codes = handler->GetErrorCodeString();
    EXPECT_EQ(codes.substr(codes.size() - 7), ":1098:2");
  }
  // The chain's literal differs from the registered text of code 2.
  EXPECT_NE(KErrorMap::GetInstance().GetErrorText(2), handler->GetText(99));
}

// Entries that refer to a lasting text and entries that hold their own copy share the
// slots of one chain: whichever wrote a slot last decides what it reads.
TEST(KErrorHandler, ReferredAndCopiedEntriesReplaceEachOther) {
  // Referred entries read this string in place, so it has to outlive their use in the chain.
  const std::string lasting = "lasting text, longer than a short string";
  KErrorHandler* handler = KErrorHandler::GetInstance();

  handler->SetRootErrorLasting(1, lasting);
  handler->SetError(2, "copied");
  handler->SetErrorLasting(3, lasting);
  EXPECT_EQ(ErrorChainOf(*handler), (Entries{{1, lasting}, {2, "copied"}, {3, lasting}}));
  EXPECT_EQ(handler->GetErrorChainString(),
            "1" + kSep + lasting + kSep + "2" + kSep + "copied" + kSep + "3" + kSep + lasting);

  // Each slot now gets the other kind of entry: 0 and 2 change from referred to copied, 1 from
  // copied to referred.
  handler->SetRootError(4, "own root");
  handler->SetErrorLasting(5, lasting);
  handler->SetError(6, "own third");
  EXPECT_EQ(ErrorChainOf(*handler), (Entries{{4, "own root"}, {5, lasting}, {6, "own third"}}));

  // A copy taken from a referred entry of the same chain.
  handler->SetRootErrorLasting(7, lasting);
  handler->SetError(8, handler->GetText(0));
  // The argument comes from slot 1 of the chain that this call restarts, so its text has to
  // survive the emptying of that chain.
  handler->SetRootError(9, handler->GetText(1));
  EXPECT_EQ(ErrorChainOf(*handler), (Entries{{9, lasting}}));
}

TEST(KErrorHandler, FullChainOverflowsAlikeForReferredEntries) {
  const std::string lasting = "lasting";
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetRootErrorLasting(1000, lasting);
  for (int32_t i = 1; i < 100; ++i) handler->SetErrorLasting(1000 + i, lasting);
  ASSERT_EQ(handler->GetEntryCount(), 100);
  EXPECT_EQ(handler->GetCode(99), 1099);
  // Slot 99 must stop reading the lasting text and show the overflow text, while slot 98 still
  // refers to the lasting one.
  for (int round = 0; round < 2; ++round) {
    handler->SetErrorLasting(5555, lasting);
    ASSERT_EQ(handler->GetEntryCount(), 100);
    EXPECT_EQ(handler->GetCode(98), 1098);
    EXPECT_EQ(handler->GetText(98), lasting);
    EXPECT_EQ(handler->GetCode(99), 2);
    EXPECT_EQ(handler->GetText(99), "Maximum Number of Error Messages exceeded. (ERRORTREE_MAX_REACHED)");
  }
}

struct ChainCase {
  const char* name;
  std::string text;
  Entries expected;
};

// A field pair is a code and a text. A separator after a text opens a new pair even at the end of
// input, so 1, a and a trailing separator give a second entry {0, ""}, while one after a code only
// ends that code. Codes skip leading white space, take a sign, stop at the first non-digit (+7z
// reads 7), read 0 without digits and saturate at the int32 limits.
TEST(KErrorHandler, ChainReaderCases) {
  const ChainCase cases[] = {
      {"two fields", "1" + kSep + "a", {{1, "a"}}},
      {"three fields", "1" + kSep + "a" + kSep + "2", {{1, "a"}, {2, ""}}},
      {"ends with separator", "1" + kSep + "a" + kSep, {{1, "a"}, {0, ""}}},
      {"code then separator at end", "1" + kSep + "a" + kSep + "2" + kSep, {{1, "a"}, {2, ""}}},
      {"only a separator", kSep, {{0, ""}}},
      {"white space and sign", " \t-12" + kSep + "x" + kSep + "+7z" + kSep + "y",
       {{-12, "x"}, {7, "y"}}},
      {"no digits", "abc" + kSep + "x", {{0, "x"}}},
      {"out of range saturates", "99999999999" + kSep + "x" + kSep + "-99999999999" + kSep + "y",
       {{2147483647, "x"}, {-2147483647 - 1, "y"}}},
      {"empty texts", "5" + kSep + kSep + "6" + kSep + kSep + "7" + kSep,
       {{5, ""}, {6, ""}, {7, ""}}},
  };
  KErrorHandler* handler = KErrorHandler::GetInstance();
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two old entries are in place before each case, so a reader that appended instead of
    // restarting the chain would fail.
    handler->SetRootError(999, "previous");
    handler->SetError(998, "previous too");
    handler->SetErrorChainString(c.text);
    EXPECT_EQ(ErrorChainOf(*handler), c.expected);
  }
}

// Without a separator the text is ignored as a whole, even when it starts with a number; the chain
// is not cleared first.
TEST(KErrorHandler, ChainTextWithoutSeparatorLeavesTheChainAlone) {
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetRootError(153608, "root");
  handler->SetError(153701, "outer");
  const Entries before = ErrorChainOf(*handler);
  for (const char* text : {"", "153608", "1:2:3 no separator"}) {
    handler->SetErrorChainString(text);
    EXPECT_EQ(ErrorChainOf(*handler), before) << text;
  }
}

TEST(KErrorHandler, ReadingALongChainTextOverflowsLikeAppends) {
  std::string text = "1" + kSep + "root";
  // This makes 120 pairs. Code 99 lands in slot 98, code 100 fills slot 99, and the pairs from 101
  // on turn that slot into the overflow entry.
  for (int i = 2; i <= 120; ++i) text += kSep + std::to_string(i) + kSep + "t";
  KErrorHandler* handler = KErrorHandler::GetInstance();
  handler->SetErrorChainString(text);
  ASSERT_EQ(handler->GetEntryCount(), 100);
  EXPECT_EQ(handler->GetCode(98), 99);
  EXPECT_EQ(handler->GetCode(99), 2);
}

std::size_t CountLines(const std::string& dump, const std::string& needle, bool atEnd = false) {
  std::size_t count = 0;
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    // Only the first match in a line is looked at, so a line counts at most once. With atEnd that
    // match must also close the line, which keeps thread id 12 from matching 123.
    const std::size_t at = line.find(needle);
    if (at != std::string::npos && (!atEnd || at + needle.size() == line.size())) ++count;
  }
  return count;
}

TEST(KErrorHandler, ChainTextTravelsToAnotherThreadAndPostsItsEvents) {
  KErrorHandler* writer = KErrorHandler::GetInstance();
  writer->SetRootError(4031, KErrorMap::GetInstance().GetErrorText(4031));
  writer->SetError(153608, "middle");
  writer->SetError(-7, "outer");
  const Entries written = ErrorChainOf(*writer);
  const std::string text = writer->GetErrorChainString();

  Entries read;
  std::string codes;
  uint32_t readerId = 0;
  std::string dump;
  // The dump and the thread id are taken on the reading thread, because the events carry the id of
  // the thread that read the chain text.
  OnNewThread([&] {
    test_support::DumpText();  // start from an empty ring
    KErrorHandler* reader = KErrorHandler::GetInstance();
    reader->SetErrorChainString(text);
    read = ErrorChainOf(*reader);
    codes = reader->GetErrorCodeString();
    readerId = Platform::CurrentThreadId();
    dump = test_support::DumpText();
  });

  EXPECT_EQ(read, written);
  EXPECT_EQ(codes, "4031:153608:-7");
  EXPECT_EQ(ErrorChainOf(*writer), written);

  EXPECT_EQ(CountLines(dump, "% Root_error"), 1u) << dump;
  EXPECT_EQ(CountLines(dump, "% Cascade_error"), 2u) << dump;
  // Value lines: kind, code, code / 100, 0, 0, no object, the reading thread.
  const std::string tid = std::to_string(readerId);
  // The third value is an integer division: 4031 gives 40, 153608 gives 1536, and -7 gives 0
  // because it truncates towards zero. Kind -105 is the root entry and -104 an appended one.
  EXPECT_EQ(CountLines(dump, ", -105, 4031, 40, 0, 0, 0, " + tid, true), 1u) << dump;
  EXPECT_EQ(CountLines(dump, ", -104, 153608, 1536, 0, 0, 0, " + tid, true), 1u) << dump;
  EXPECT_EQ(CountLines(dump, ", -104, -7, 0, 0, 0, 0, " + tid, true), 1u) << dump;
}

TEST(KErrorHandler, ThreadsNeverSeeEachOthersChains) {
  KErrorHandler* mainHandler = KErrorHandler::GetInstance();
  mainHandler->SetRootError(1, "main");
  const Entries mainChain = ErrorChainOf(*mainHandler);

  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const std::string mark = "thread " + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        KErrorHandler* handler = KErrorHandler::GetInstance();
        // Thread 3 in round 120 uses 3020 and 3021. Codes of thread t stay within t * 1000 to t *
        // 1000 + 50, so an entry from another thread cannot look like its own.
        const int32_t code = t * 1000 + round % 50;
        handler->SetRootError(code, mark);
        handler->SetError(code + 1, mark);
        // Every third round also sends the chain through its text form, which must give back the
        // same two entries.
        if (round % 3 == 0) handler->SetErrorChainString(handler->GetErrorChainString());
        const Entries expected{{code, mark}, {code + 1, mark}};
        if (ErrorChainOf(*KErrorHandler::GetInstance()) != expected) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(ErrorChainOf(*mainHandler), mainChain);
}

}  // namespace
