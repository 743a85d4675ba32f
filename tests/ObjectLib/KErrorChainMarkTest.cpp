// A tolerated failure leaves its thread's chain as it stood before the step: a later
// failure that only appends must not find it there as its root cause.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "BasicLib/KLogger.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/KErrorSite.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"

namespace {

using Entries = test_support::ErrorEntries;
using test_support::ErrorChain;

// The chain before the tolerated step, and what the step does to it.
struct Row {
  const char* name;
  Entries before;
  void (*step)();
};

TEST(KErrorChainMark, RestorePutsTheChainBackAsItStood) {
  const Row rows[] = {
      {"empty chain, a new root", {}, [] { KSetRootError(1101); }},
      {"empty chain, an append", {}, [] { KSetError(90002); }},
      {"a chain, a new root and appends", {{7, "seven"}, {8, "eight"}},
       [] {
         KSetRootError(1101);
         KSetError(90002);
       }},
      {"a chain, cleared", {{7, "seven"}}, [] { KErrorHandler::GetInstance()->Clear(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KErrorHandler* chain = KErrorHandler::GetInstance();
    chain->Clear();
    for (const auto& [code, text] : row.before) chain->SetError(code, text);
    const KErrorChainMark mark;
    row.step();
    mark.Restore();
    EXPECT_EQ(ErrorChain(), row.before);
  }
}

// Marks nest: each puts back the chain of its own moment, whatever the steps inside it
// did and in whichever order the marks are restored.
struct NestingRow {
  const char* name;
  void (*outerStep)();
  void (*innerStep)();
  bool innerRestoredFirst;
};

TEST(KErrorChainMark, NestedMarksEachPutBackTheirOwnChain) {
  const NestingRow rows[] = {
      {"appends only", [] { KSetError(11); }, [] { KSetError(12); }, true},
      {"a new root inside", [] { KSetError(11); }, [] { KSetRootError(1101); }, true},
      {"a new root outside, then appends", [] { KSetRootError(1101); }, [] { KSetError(12); }, true},
      {"cleared inside", [] { KSetError(11); }, [] { KErrorHandler::GetInstance()->Clear(); }, true},
      {"appends, the outer restored first", [] { KSetError(11); }, [] { KSetError(12); }, false},
      {"a new root, the outer restored first", [] { KSetError(11); }, [] { KSetRootError(1101); }, false},
  };
  for (const NestingRow& row : rows) {
    SCOPED_TRACE(row.name);
    KErrorHandler* chain = KErrorHandler::GetInstance();
    chain->Clear();
    chain->SetError(7, "seven");
    const Entries atOuter = ErrorChain();
    const KErrorChainMark outer;
    row.outerStep();
    const Entries atInner = ErrorChain();
    const KErrorChainMark inner;
    row.innerStep();
    if (row.innerRestoredFirst) {
      inner.Restore();
      EXPECT_EQ(ErrorChain(), atInner);
      outer.Restore();
      EXPECT_EQ(ErrorChain(), atOuter);
    } else {
      outer.Restore();
      EXPECT_EQ(ErrorChain(), atOuter);
      inner.Restore();
      EXPECT_EQ(ErrorChain(), atInner);
    }
  }
}

// A mark restored more than once puts back the same chain each time.
TEST(KErrorChainMark, RestoringAgainPutsBackTheSameChain) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->Clear();
  chain->SetError(7, "seven");
  const KErrorChainMark mark;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round % 2 == 0) KSetRootError(1101);
    KSetError(90002);
    mark.Restore();
    EXPECT_EQ(ErrorChain(), (Entries{{7, "seven"}}));
  }
}

TEST(KErrorChainMark, AFullChainComesBackWhole) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->Clear();
  for (int32_t i = 0; i < KErrorHandler::kMaxEntries; ++i) chain->SetError(i + 1, "entry " + std::to_string(i));
  const Entries full = ErrorChain();
  // A new root, and an append that makes the last entry the overflow entry.
  for (void (*step)() : {+[] { KSetRootError(1101); }, +[] { KSetError(90002); }}) {
    const KErrorChainMark mark;
    step();
    mark.Restore();
    EXPECT_EQ(ErrorChain(), full);
  }
}

TEST(KErrorChainMark, DismissPostsTheTraceAndRestores) {
  KLogger* logger = KLogger::Instance();
  KErrorHandler::GetInstance()->Clear();
  const KErrorChainMark mark;
  KSetRootError(2100);
  (void)test_support::DumpText(logger);
  mark.Dismiss(153610, 1536, 7, nullptr);
  EXPECT_TRUE(ErrorChain().empty());
  std::vector<int32_t> dismissed;
  for (uint32_t slot = 0; slot < (logger->IndexWord() >> 1); ++slot) {
    const KLoggerEvent event = logger->ReadEvent(slot);
    if (event.kind == KLogger::kDismissedError) dismissed.push_back(event.a);
  }
  EXPECT_EQ(dismissed, (std::vector<int32_t>{153610}));
}

// A step run as tolerated: its success and its failure that is tolerated leave the chain
// as it stood; a failure that is not tolerated keeps the step's chain, which the
// tolerance test saw.
TEST(KTolerated, LeavesTheChainOnlyToAFailureNotTolerated) {
  struct Case {
    const char* name;
    int result;
    bool tolerated;
    KStepEnd end;
  };
  for (const Case& c : {Case{"done", 0, false, KStepEnd::kDone}, Case{"tolerated", 1101, true, KStepEnd::kTolerated},
                        Case{"failed", 1101, false, KStepEnd::kFailed}}) {
    SCOPED_TRACE(c.name);
    KErrorHandler::GetInstance()->Clear();
    KSetRootError(7);
    auto step = [&c] {
      if (c.result != 0) KSetRootError(c.result);
      return c.result;
    };
    int32_t seenRoot = 0;
    const KStepEnd end = KToleratedIf(step, [&] {
      seenRoot = KErrorHandler::GetInstance()->GetCode(0);
      return c.tolerated;
    });
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(seenRoot, c.result);
    EXPECT_EQ(test_support::ErrorCodes(), (std::vector<int32_t>{c.end == KStepEnd::kFailed ? c.result : 7}));

    KErrorHandler::GetInstance()->Clear();
    KSetRootError(7);
    EXPECT_EQ(KTolerated(step), c.result);
    EXPECT_EQ(test_support::ErrorCodes(), (std::vector<int32_t>{7}));
  }
}

TEST(KErrorChainMark, AMarkIsTheChainOfItsOwnThread) {
  KErrorHandler::GetInstance()->Clear();
  KSetRootError(7);
  std::thread other([] {
    const KErrorChainMark mark;
    KSetRootError(1101);
    mark.Restore();
    EXPECT_TRUE(ErrorChain().empty());
  });
  other.join();
  EXPECT_EQ(test_support::ErrorCodes(), (std::vector<int32_t>{7}));
}

}  // namespace
