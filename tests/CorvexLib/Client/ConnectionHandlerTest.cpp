// Handler lists of the Corvex connection: registration, merging at the next outermost
// pass, removal while being called, and the subscriptions that follow the cycle lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "tests/CorvexLib/Client/ScriptedConnection.h"
#include "tests/CorvexLib/SettingsTexts.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;

// Feeds scripted server frames to a connection and checks which registered handlers get them, and
// in which pass. A newly registered handler waits until the next outermost HandleEvents, which
// makes it active before dispatching the frames already fed. Registering a cycle handler also
// sends a subscription and waits for its reply, so the acknowledgement must be fed first; the
// unsubscription leaves in the clean-up of a pass. The handler structs record what they receive,
// and two of them can call back into the connection in the middle of a dispatch.
std::vector<uint8_t> U32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// A cycle of `poses` six-dimensional records with payload, status and timestamp (0x0D).
std::vector<uint8_t> CycleBody(uint32_t group, int poses) {
  // The header takes 10 bytes and each record 105: one byte, twelve doubles and two 32-bit words.
  // CycleBody(1, 2) is therefore 220 bytes long.
  std::vector<uint8_t> body = Concat(Concat(U32(group), U16(0x0D)), U32(static_cast<uint32_t>(poses)));
  for (int i = 0; i < poses; ++i) {
    body.push_back(3);
    for (int n = 0; n < 12; ++n) {
      const double value = n;
      uint8_t bytes[8];
      std::memcpy(bytes, &value, 8);
      body.insert(body.end(), bytes, bytes + 8);
    }
    body = Concat(Concat(body, U32(0)), U32(static_cast<uint32_t>(i)));
  }
  return body;
}

struct Buttons : CorvexButtonEventHandler {
  int OnButtonEvent(uint32_t event) override {
    events.push_back(event);
    // Runs after the event is stored, so a callback that changes the handler lists still leaves
    // the event on record.
    if (onCall) onCall();
    return 0;
  }
  std::vector<uint32_t> events;
  std::function<void()> onCall;
};

struct Cycles : CorvexCycleHandler {
  int OnCycle(uint32_t group, const Values& values) override {
    ++calls;
    lastGroup = group;
    lastCount = values.size();
    if (onCall) onCall();
    return 0;
  }
  int calls = 0;
  uint32_t lastGroup = 0;
  std::size_t lastCount = 0;
  std::function<void()> onCall;
};

struct Settings : CorvexSettingsChangeHandler {
  int OnSettingsChange(const CorvexSettings&) override { return 0; }
};

struct Hardware : CorvexHardwareConfigChangeHandler {
  int OnHardwareConfigurationChanged(const CorvexHardwareConfiguration&) override {
    ++calls;
    return 0;
  }
  int calls = 0;
};

using Handlers = ScriptedConnection;

TEST_F(Handlers, ASecondRegistrationOfTheSameHandlerIsRefused) {
  Settings settings;
  Buttons buttons;
  Hardware hardware;
  const struct {
    const char* kind;
    // Each lambda repeats the same registration, so a row can run it while the handler is new,
    // waiting and active.
    std::function<int()> registration;
    int32_t code;
  } rows[] = {
      {"settings", [&] { return connection.RegisterSettingsChangeHandler(&settings); }, 153728},
      {"button", [&] { return connection.RegisterButtonEventHandler(&buttons); }, 153730},
      {"hardware", [&] { return connection.RegisterHardwareConfigChangeHandler(&hardware); }, 153732},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    EXPECT_EQ(row.registration(), 0);
    EXPECT_EQ(row.registration(), row.code);
    // One entry only: a refused call leaves a chain of its own, not one that grows from row to
    // row.
    EXPECT_EQ(ErrorCodes(), (Codes{row.code}));
    ASSERT_EQ(connection.HandleEvents(), 0);
    EXPECT_EQ(row.registration(), row.code) << "active";
  }
  data->Feed(ServerFrame(1553, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}));
  CorvexHardwareConfiguration configuration;
  data->Feed(ServerFrame(1554, 2, 0, TextField(settings_texts::Written(configuration))));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(buttons.events, (std::vector<uint32_t>{0xFFFFFFFFu}));
  // One call despite three registration attempts: the refused ones added no second entry.
  EXPECT_EQ(hardware.calls, 1);
}

TEST_F(Handlers, OneRegisteredInsideAHandlerIsActiveFromTheNextOutermostPass) {
  Buttons first, second;
  // Runs for each event that first receives, so from event 2 on the attempt is a refused
  // duplicate, and its result is not checked.
  first.onCall = [&] { connection.RegisterButtonEventHandler(&second); };
  ASSERT_EQ(connection.RegisterButtonEventHandler(&first), 0);
  data->Feed(ServerFrame(1553, 1, 0, U32(1)));
  data->Feed(ServerFrame(1553, 2, 0, U32(2)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_TRUE(second.events.empty());
  data->Feed(ServerFrame(1553, 3, 0, U32(3)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(second.events, (std::vector<uint32_t>{3}));
}

TEST_F(Handlers, ACycleHandlerRemovingItselfIsNotCalledAgainAndItsGroupIsUnsubscribed) {
  Cycles cycles;
  cycles.onCall = [&] { EXPECT_EQ(connection.UnregisterCycleHandler(1, &cycles), 0); };
  FeedAck();
  ASSERT_EQ(connection.RegisterCycleHandler(1, &cycles), 0);
  // Group 1 as four bytes, low byte first, then 1 in two bytes to subscribe; the unsubscription
  // below ends in 0 instead.
  EXPECT_EQ(Sent().back().body, (std::vector<uint8_t>{1, 0, 0, 0, 1, 0}));
  data->Feed(ServerFrame(1549, 1, 0, CycleBody(1, 1)));
  data->Feed(ServerFrame(1549, 2, 0, CycleBody(1, 2)));
  // The acknowledgement comes only after the pass has read what was there.
  command->FeedFailure(kVelaWouldBlock);
  FeedAck();
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(cycles.calls, 1);
  // The count 1 belongs to the first frame; the second, with two records, found no handler.
  EXPECT_EQ(cycles.lastCount, 1u);
  EXPECT_EQ(Sent().back().classId, 1570);
  EXPECT_EQ(Sent().back().body, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));
}

TEST_F(Handlers, ACycleOfAGroupWithoutHandlersCallsNothing) {
  Cycles cycles;
  FeedAck();
  ASSERT_EQ(connection.RegisterCycleHandler(0, &cycles), 0);
  data->Feed(ServerFrame(1549, 1, 0, CycleBody(2, 3)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(cycles.calls, 0);
}

TEST_F(Handlers, ARefusedSubscriptionRegistersNothing) {
  Cycles cycles;
  // The reply number comes from nextNumber, so the error answers the subscription instead of
  // arriving as an unasked message.
  command->Feed(ServerFrame(1544, 1, nextNumber++, TextField(ServerChain({{158130, "refused"}}))));
  EXPECT_EQ(connection.RegisterCycleHandler(2, &cycles), 153705);
  EXPECT_EQ(ErrorCodes().front(), 158130);
  EXPECT_EQ(ErrorCodes().back(), 153705);
  data->Feed(ServerFrame(1549, 2, 0, CycleBody(2, 1)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(cycles.calls, 0);
  EXPECT_EQ(connection.UnregisterCycleHandler(2, &cycles), 153707);
}

TEST_F(Handlers, TheSameCycleHandlerTwiceAndAnUnknownOneAreRefused) {
  Cycles cycles, unknown;
  FeedAck();
  ASSERT_EQ(connection.RegisterCycleHandler(0, &cycles), 0);
  // Not merged yet: the group still has no active handler and is subscribed again.
  FeedAck();
  EXPECT_EQ(connection.RegisterCycleHandler(0, &cycles), 153706);
  ASSERT_EQ(connection.HandleEvents(), 0);
  // No acknowledgement is fed here: once the handler is active, the duplicate is refused without
  // another subscription.
  EXPECT_EQ(connection.RegisterCycleHandler(0, &cycles), 153706);
  EXPECT_EQ(ErrorCodes(), (Codes{153706}));
  EXPECT_EQ(connection.UnregisterCycleHandler(0, &unknown), 153707);
  EXPECT_EQ(connection.UnregisterCycleHandler(1, &cycles), 153707);
  data->Feed(ServerFrame(1549, 1, 0, CycleBody(0, 1)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(cycles.calls, 1);
}

TEST_F(Handlers, AFailedUnsubscriptionInTheCleanUpIsReportedAndTheGroupStillGoes) {
  Cycles cycles;
  FeedAck();
  ASSERT_EQ(connection.RegisterCycleHandler(1, &cycles), 0);
  ASSERT_EQ(connection.HandleEvents(), 0);
  // Succeeds at once, because the unsubscription is sent only in the clean-up of the next pass;
  // its failure shows up there.
  ASSERT_EQ(connection.UnregisterCycleHandler(1, &cycles), 0);
  // Keeps the pass from reading the error as an ordinary message before the clean-up waits for it
  // as a reply.
  command->FeedFailure(kVelaWouldBlock);
  command->Feed(ServerFrame(1544, 1, nextNumber++, TextField(ServerChain({{158128, "Command processor is busy."}}))));
  EXPECT_EQ(connection.HandleEvents(), 153700);
  const Codes codes = ErrorCodes();
  EXPECT_EQ(codes.front(), 158128);
  EXPECT_NE(std::find(codes.begin(), codes.end(), 153727), codes.end());
  data->Feed(ServerFrame(1549, 2, 0, CycleBody(1, 1)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(cycles.calls, 0);
}

TEST_F(Handlers, StateChangesReachTheirHandlersAndAreKept) {
  struct States : CorvexStateChangeHandler {
    int OnStateChange(uint32_t state) override {
      states.push_back(state);
      return 0;
    }
    std::vector<uint32_t> states;
  } states;
  ASSERT_EQ(connection.RegisterStateChangeHandler(&states), 0);
  data->Feed(ServerFrame(1550, 1, 0, U16(2)));
  ASSERT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(states.states, (std::vector<uint32_t>{2}));
  // The 16-bit value from the frame is widened to 32 bits, both for the handler and for the state
  // the client keeps.
  EXPECT_EQ(connection.GetClient().GetServerState(), 2u);
}

}  // namespace
}  // namespace corvex_client_test
