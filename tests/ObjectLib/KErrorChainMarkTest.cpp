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

TEST(KErrorChainMark, AFullChainComesBackWhole) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->Clear();
  for (int32_t i = 0; i < KErrorHandler::kMaxEntries; ++i) chain->SetError(i + 1, "entry " + std::to_string(i));
  const Entries full = ErrorChain();
  const KErrorChainMark mark;
  KSetRootError(1101);
  mark.Restore();
  EXPECT_EQ(ErrorChain(), full);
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
