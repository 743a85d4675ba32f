// What the stand-in measuring server does on its own, as the client takes it over real
// sockets: messages it pushes, frames no client should take, and the server going
// away. Runs only inside the private network namespace of the test run; elsewhere it
// skips.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "tests/CorvexLib/Client/RequestTable.h"
#include "tests/CorvexLib/Client/StandInFixture.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/Events.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;
using Codes = std::vector<int32_t>;

using ClientAgainstStandInPushes = ClientAgainstStandIn;

// The two messages take different ways: 1544 makes HandleEvents itself fail, while 1551 leaves the
// pass successful and calls the error handler.
TEST_F(ClientAgainstStandInPushes, AnErrorFailsThePassWithItsChainASpontaneousOneReachesTheErrorHandler) {
  StandInServer server({"--action", "after 200 push 1544 12§a§34§b",  //
                        "--action", "after 200 push 1551 56§c"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  int result = 0;
  // The loop ends on the first failing pass and keeps its code. ErrorCodes is read before another
  // client call can replace the chain.
  ASSERT_TRUE(test_support::WaitUntil([&] { return (result = connection.HandleEvents()) != 0; }));
  EXPECT_EQ(result, 153700);
  const Codes codes = ErrorCodes();
  ASSERT_GE(codes.size(), 3u);
  // The server's own codes come first in the order sent, 12 then 34, with the client's 154402
  // above them. Codes between that and the final 153700 are left open.
  EXPECT_EQ(Codes(codes.begin(), codes.begin() + 3), (Codes{12, 34, 154402}));
  EXPECT_TRUE(connection.GetClient().IsConnected());
  // The 1551 may already have arrived, so a count of zero needs the failing pass to end before it
  // gets that far.
  EXPECT_EQ(errors.calls, 0);

  // PumpUntil accepts only passes that return 0, so this also shows that the earlier failure does
  // not carry over to later passes.
  EXPECT_TRUE(PumpUntil([&] { return errors.calls > 0; }));
  EXPECT_EQ(errors.calls, 1);
  EXPECT_EQ(errors.codes.front(), 56);
}

TEST_F(ClientAgainstStandInPushes, SettingsDuringGetSettingsAreStoredWithoutHandlersElseTheyReachThem) {
  CorvexSettings served;
  served.LumedaProbe_AL = 3;
  const auto settingsPath = folder.Path() / "served.xml";
  std::ofstream(settingsPath, std::ios::binary) << settings_texts::Written(served);
  // The reply to 1568 comes late; the first push falls into that wait whenever the
  // test's thread gets there, since no pass reads the connection before it.
  StandInServer server({"--settings", settingsPath.string(), "--reply-delay", "1500",  //
                        "--action", "after 300 push 1552", "--action", "after 3000 push 1552"});
  // Registered before Connect, so a push that wrongly reached the handler at any point would be
  // counted.
  SettingsCounter handler;
  ASSERT_EQ(connection.RegisterSettingsChangeHandler(&handler), 0);
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  CorvexSettings out;
  ASSERT_EQ(connection.GetSettings(out), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(out.LumedaProbe_AL, 3);
  // Without this count the zero calls below could simply mean that nothing had been pushed yet.
  // Two frames of class 1552, the push at 300 and the reply delayed by 1500, show that the push
  // came before GetSettings returned.
  size_t pushedBefore = 0;
  for (const auto& frame : server.Sent()) pushedBefore += frame.classId == 1552 ? 1 : 0;
  EXPECT_EQ(pushedBefore, 2u) << "the push and the reply";
  EXPECT_EQ(handler.calls, 0);

  EXPECT_TRUE(PumpUntil([&] { return handler.calls > 0; }));
  // Exactly one call: the push at 3000 finds no GetSettings waiting and reaches the handler, and
  // the one stored earlier is not delivered a second time.
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.lumeda, 3);
}

TEST_F(ClientAgainstStandInPushes, ButtonAndHardwareEventsReachTheirHandlers) {
  struct : CorvexButtonEventHandler {
    int OnButtonEvent(uint32_t event) override {
      events.push_back(event);
      return 0;
    }
    std::vector<uint32_t> events;
  } buttons;
  struct : CorvexHardwareConfigChangeHandler {
    int OnHardwareConfigurationChanged(const CorvexHardwareConfiguration& configuration) override {
      tips.push_back(configuration.ActiveProbeTipNumber);
      return 0;
    }
    std::vector<int32_t> tips;
  } hardware;
  CorvexHardwareConfiguration configuration;
  configuration.ActiveProbeTipNumber = 5;
  const auto hardwarePath = folder.Path() / "hardware.xml";
  std::ofstream(hardwarePath, std::ios::binary) << settings_texts::Written(configuration);
  // 0xFFFFFFFF is the largest uint32_t, so a narrowed or clipped event value would show.
  StandInServer server({"--action", "after 100 push 1553 0xFFFFFFFF", "--action", "push 1554 " + hardwarePath.string()});
  ASSERT_EQ(connection.RegisterButtonEventHandler(&buttons), 0);
  ASSERT_EQ(connection.RegisterHardwareConfigChangeHandler(&hardware), 0);
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  // Waits for the hardware event alone. The button check after it has no wait of its own and
  // relies on 1553 being pushed ahead of 1554.
  EXPECT_TRUE(PumpUntil([&] { return !hardware.tips.empty(); }));
  EXPECT_EQ(buttons.events, (std::vector<uint32_t>{0xFFFFFFFFu}));
  EXPECT_EQ(hardware.tips, (std::vector<int32_t>{5}));
}

// A record of a type outside 1 to 5 carries no payload, even under the payload flag:
// the cycle still arrives, with no value in that record's place.
TEST_F(ClientAgainstStandInPushes, ACycleWithARecordOfAnotherTypeArrivesWhole) {
  struct : CorvexCycleHandler {
    int OnCycle(uint32_t, const Values& values) override {
      // Cycles keep coming, so only the first is kept; adding later ones would make the lists
      // longer than the three records compared below.
      if (!types.empty()) return 0;
      for (const auto& value : values) {
        types.push_back(value ? value->GetType() : 0);
        // An absent value is noted as type 0 and timestamp -2. The type alone could not tell it
        // from a value whose type is 0; the timestamp does.
        timestamps.push_back(value ? value->timestamp : -2);
      }
      return 0;
    }
    std::vector<int32_t> types;
    std::vector<int32_t> timestamps;
  } handler;
  StandInServer server({"--cycles", "group 0 rate 100 flags 13 timestamp 40 records 3,0,3"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  // The stand-in starts its session (and forgets earlier subscriptions) once it has
  // taken the data connection, which its first state shows.
  ASSERT_TRUE(PumpUntil([&] { return connection.GetClient().GetServerState() == 2; }));
  ASSERT_EQ(connection.RegisterCycleHandler(0, &handler), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_TRUE(PumpUntil([&] { return !handler.types.empty(); }));
  EXPECT_EQ(handler.types, (std::vector<int32_t>{3, 0, 3}));
  ASSERT_EQ(handler.timestamps.size(), 3u);
  EXPECT_EQ(handler.timestamps[1], -2);
  EXPECT_EQ(handler.timestamps[2], handler.timestamps[0]);
  // The cycle kept need not be the first one sent, so the starting timestamp of 40 is only a lower
  // bound.
  EXPECT_GE(handler.timestamps[0], 40);
}

using ClientAgainstStandInFrames = ClientAgainstStandIn;

// The state push of 5 comes behind the malformed frame, so seeing that state proves the command
// connection is still read after it. PumpUntil would fail if the pass that met the frame returned
// an error.
TEST_F(ClientAgainstStandInFrames, ANonMessageOnTheCommandConnectionEndsThePassWithSuccess) {
  StandInServer server({"--action", "after 200 malformed command unregistered", "--action", "push 1550 5"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  // Empties the event ring, so the 153610 looked for below can only have been posted after
  // connecting.
  test_support::DumpText();
  EXPECT_TRUE(PumpUntil([&] { return connection.GetClient().GetServerState() == 5; }));
  EXPECT_TRUE(Logged(153610)) << "the pass that met it ended early";
  EXPECT_TRUE(connection.GetClient().IsConnected());
}

// The same kind of frame as in the test above, but here HandleEvents returns 153700. The
// connections stay up, and the later passes must succeed until state 7 is seen.
TEST_F(ClientAgainstStandInFrames, ANonMessageOnTheDataConnectionFailsThePassAndKeepsTheConnections) {
  StandInServer server({"--action", "after 200 malformed data unregistered", "--action", "after 200 push 1550 7"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  int result = 0;
  ASSERT_TRUE(test_support::WaitUntil([&] { return (result = connection.HandleEvents()) != 0; }));
  EXPECT_EQ(result, 153700);
  EXPECT_EQ(ErrorCodes().back(), 153700);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_TRUE(PumpUntil([&] { return connection.GetClient().GetServerState() == 7; }));
}

using ClientAgainstStandInClosing = ClientAgainstStandIn;

TEST_F(ClientAgainstStandInClosing, TheServerGoingAwayReleasesTheConnections) {
  // Closed sockets and a 1542 message must look the same to the caller. Each action gets its own
  // server and client, because the session does not survive it.
  for (const char* action : {"after 200 close", "after 200 push 1542"}) {
    SCOPED_TRACE(action);
    StandInServer server({"--action", action});
    CorvexTCPConnection client(identity, &errors);
    ASSERT_EQ(client.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
    int result = 0;
    ASSERT_TRUE(test_support::WaitUntil([&] { return (result = client.HandleEvents()) != 0; }));
    EXPECT_EQ(result, 153700);
    // 2111 is the innermost cause in both cases, so the message is reported like a lost
    // connection.
    EXPECT_EQ(ErrorCodes().front(), 2111);
    EXPECT_FALSE(client.GetClient().IsConnected());
    EXPECT_EQ(client.GetClient().QueueStart(0), 153608);
    // The new failure replaces the old chain: nothing of 2111 or 153700 remains. QueueStart is
    // called on the inner client, so no request code such as 153708 is added on top.
    EXPECT_EQ(ErrorCodes(), (Codes{153608}));
  }
}

}  // namespace
}  // namespace corvex_client_test
