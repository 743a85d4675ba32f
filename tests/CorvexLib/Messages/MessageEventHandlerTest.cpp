// The reply waiter over a scripted connection: replies matched by number whatever
// comes between, time-outs, nested waits, failing reactions and receives, and the
// awaited list, which every wait leaves as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Messages/KMessageEventHandler.h"
#include "ObjectLib/KErrorSite.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using test_support::ErrorCodes;
using test_support::Frame;
using test_support::ScriptedNetObject;
using Codes = std::vector<int32_t>;

constexpr uint16_t kEmpty = 151;
constexpr int32_t kReactionFailure = 4711;

// Records what acts on it; a message of a chosen number fails, or runs an action (a
// nested wait) before it answers.
class Reactor : public KMessageReactor {
 public:
  int React(KMessage* message) override {
    seen.push_back({message->GetMessageNumber(), message->GetReplyToNumber()});
    if (message->GetMessageNumber() == failOn) return KSetRootError(kReactionFailure);
    if (action && message->GetMessageNumber() == actOn) return action();
    return 0;
  }

  struct Seen {
    uint16_t number;
    uint16_t replyTo;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  uint16_t failOn = 0;
  uint16_t actOn = 0;
  std::function<int()> action;
};

class MessageEventHandler : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }

  // A message of number `number` answering `replyTo` arrives.
  void Arrives(uint16_t number, uint16_t replyTo) { connection.Feed(Frame(kEmpty, number, replyTo, {})); }

  ScriptedNetObject connection{256, 256, 50, true};
  Reactor reactor;
  KMessageEventHandler handler{&reactor, &connection};
};

TEST_F(MessageEventHandler, TheReplyEndsTheWaitAfterEverythingBeforeItActed) {
  Arrives(30, 0);
  Arrives(31, 9);
  Arrives(32, 7);
  Arrives(33, 0);
  EXPECT_EQ(handler.WaitForReply(7, 1000), 0);
  EXPECT_EQ(reactor.seen, (std::vector<Reactor::Seen>{{30, 0}, {31, 9}, {32, 7}}));
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(reactor.seen.size(), 4u);
}

TEST_F(MessageEventHandler, AReplyAfterTheTimeOutIsANewChainAndActsAtALaterPass) {
  test_support::SeedErrorChain();
  EXPECT_EQ(handler.WaitForReply(5, 20), 17003);
  EXPECT_EQ(ErrorCodes(), Codes{17003});
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);

  Arrives(40, 5);
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(reactor.seen, (std::vector<Reactor::Seen>{{40, 5}}));
}

// The left-behind entry of a timed-out wait would be marked by a reply to the same
// number much later (the counter wraps) and could end an unrelated wait's check.
TEST_F(MessageEventHandler, ATimedOutWaitLeavesNoEntryForALaterReplyToMark) {
  EXPECT_EQ(handler.WaitForReply(5, 10), 17003);
  EXPECT_EQ(handler.WaitForReply(6, 10), 17003);
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
  Arrives(41, 6);
  Arrives(42, 5);
  EXPECT_EQ(handler.WaitForReply(5, 1000), 0);
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
}

TEST_F(MessageEventHandler, NestedWaitsWhoseRepliesComeInReverseOrderBothEnd) {
  int inner = -1;
  reactor.actOn = 50;
  reactor.action = [&] {
    inner = handler.WaitForReply(2, 1000);
    EXPECT_EQ(handler.GetAwaitedCount(), 1u);
    return inner;
  };
  Arrives(50, 0);  // starts the inner wait for 2
  Arrives(51, 1);  // the outer reply, received by the inner wait
  Arrives(52, 2);
  EXPECT_EQ(handler.WaitForReply(1, 1000), 0);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
  EXPECT_EQ(reactor.seen.size(), 3u);
}

TEST_F(MessageEventHandler, AnInnerTimeOutKeepsTheOuterEntry) {
  reactor.actOn = 60;
  reactor.action = [&] {
    EXPECT_EQ(handler.WaitForReply(9, 10), 17003);
    EXPECT_EQ(handler.GetAwaitedCount(), 1u);
    Arrives(61, 1);
    return 0;
  };
  Arrives(60, 0);
  EXPECT_EQ(handler.WaitForReply(1, 1000), 0);
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
}

TEST_F(MessageEventHandler, ReactingToAllPendingEventsOnAnIdleConnectionAnswersAtOnce) {
  test_support::SeedErrorChain();
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(connection.ReadCount(), 1);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
  EXPECT_TRUE(reactor.seen.empty());
}

// 17005 only tells the pass that nothing was waiting: it is never on a chain.
TEST_F(MessageEventHandler, NothingPendingIsNeverRecorded) {
  test_support::SeedErrorChain();
  EXPECT_EQ(handler.ReactToPendingEvent(), KMessageEventHandler::kNothingPending);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
  Arrives(70, 0);
  EXPECT_EQ(handler.ReactToPendingEvent(), 0);
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST_F(MessageEventHandler, AFailingReactionEndsTheWaitWithItsEntryRemovedAndTheConnectionUntouched) {
  reactor.failOn = 80;
  Arrives(80, 0);
  Arrives(81, 3);
  EXPECT_EQ(handler.WaitForReply(3, 1000), 17001);
  EXPECT_EQ(ErrorCodes(), (Codes{kReactionFailure, 17001}));
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
  EXPECT_FALSE(connection.Closed());
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(reactor.seen.back(), (Reactor::Seen{81, 3}));
}

TEST_F(MessageEventHandler, AFailingReceiveEndsTheWaitWithItsEntryRemoved) {
  connection.Feed({1, 2, 3});  // a datagram that is no frame
  EXPECT_EQ(handler.WaitForReply(3, 1000), 17001);
  EXPECT_EQ(ErrorCodes(), (Codes{KNetObjectEthernet::kErrorBadlyEncoded, 17001}));
  EXPECT_EQ(handler.GetAwaitedCount(), 0u);
}

TEST_F(MessageEventHandler, AFailingPassLeavesTheMessagesBehindForTheNextOne) {
  reactor.failOn = 90;
  Arrives(90, 0);
  Arrives(91, 0);
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 17000);
  EXPECT_EQ(ErrorCodes(), (Codes{kReactionFailure, 17004, 17000}));
  EXPECT_EQ(reactor.seen.size(), 1u);
  EXPECT_EQ(handler.ReactToAllPendingEvents(), 0);
  EXPECT_EQ(reactor.seen.back(), (Reactor::Seen{91, 0}));
}

}  // namespace
