// Requests and commands against the stand-in measuring server: every request's
// result, results that come late, early or for another id, a reply that comes late,
// a busy server and a refused subscription, over real sockets. Runs only inside the
// private network namespace of the test run; elsewhere it skips. The time-outs are
// real waits of 10 s each, so each case uses the shortest request that shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/CorvexLib/Client/RequestTable.h"
#include "tests/CorvexLib/Client/StandInFixture.h"
#include "tests/support/Events.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;
using Codes = std::vector<int32_t>;

using ClientAgainstStandInRequests = ClientAgainstStandIn;

TEST_F(ClientAgainstStandInRequests, EachEndsWithItsResult) {
  StandInServer server({});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  for (const RequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.call(connection), 0) << ::testing::PrintToString(ErrorCodes());
    EXPECT_EQ(server.Received("command", row.sentClass).size(), 1u);
  }
  EXPECT_EQ(errors.calls, 0);
}

TEST_F(ClientAgainstStandInRequests, AFailedResultFailsOnlyTheRequestsThatReportIt) {
  StandInServer server({"--result", "failed"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  for (const RequestRow& row : kRequests) {
    SCOPED_TRACE(row.name);
    test_support::DumpText();
    EXPECT_EQ(row.call(connection), row.onFailedResult);
    if (row.onFailedResult != 0) {
      EXPECT_EQ(ErrorCodes(), (Codes{158129, 154602, row.onFailedResult}));
    } else {
      // Stop and trigger go on, but the server's chain reaches the log.
      EXPECT_TRUE(Logged(158129));
      EXPECT_TRUE(Logged(row.failure));
    }
  }
  EXPECT_EQ(errors.calls, 0);
}

// Results the wait cannot use: each request runs into its time-out, and the result
// is dropped and logged whenever it comes.
TEST_F(ClientAgainstStandInRequests, UnusableResultsEndInTheTimeOut) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    int32_t logged;
  } rows[] = {
      {"late", {"--result-delay", "12000"}, 153720},
      {"before the reply", {"--result", "early"}, 153720},
      {"for another id", {"--result", "other-id"}, 153721},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    StandInServer server(row.options);
    CorvexTCPConnection client(identity, &errors);
    ASSERT_EQ(client.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
    test_support::DumpText();
    EXPECT_EQ(client.Trigger(), 153711);
    EXPECT_EQ(ErrorCodes(), (Codes{153711}));
    EXPECT_FALSE(client.IsRequestPending());
    EXPECT_TRUE(test_support::WaitUntil([&] { return client.HandleEvents() == 0 && Logged(row.logged); }));
    EXPECT_TRUE(client.GetClient().IsConnected());
  }
  EXPECT_EQ(errors.calls, 0);
}

using ClientAgainstStandInCommands = ClientAgainstStandIn;

TEST_F(ClientAgainstStandInCommands, ALateReplyFailsTheCommandThenActsAtTheNextPass) {
  StandInServer server({"--reply-delay", "12000"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  test_support::DumpText();
  EXPECT_EQ(connection.StartMeasurement(), 153708);
  EXPECT_EQ(ErrorCodes(), (Codes{17003, 153605, 153708}));
  EXPECT_TRUE(connection.GetClient().IsConnected());
  // The reply and the result behind it reach the client at a later pass: the result,
  // with no request waiting any more, is dropped.
  EXPECT_TRUE(PumpUntil([] { return Logged(153720); }));
  EXPECT_TRUE(connection.GetClient().IsConnected());
}

TEST_F(ClientAgainstStandInCommands, ABusyServerFailsTheCommandWithItsChain) {
  StandInServer server({"--busy"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(connection.StartMeasurement(), 153708);
  EXPECT_EQ(ErrorCodes(), (Codes{158128, 154402, 17001, 153605, 153708}));
  EXPECT_EQ(test_support::ErrorChain()[0].second, "Command processor is busy.");
  EXPECT_EQ(errors.calls, 0);
  EXPECT_TRUE(connection.GetClient().IsConnected());
}

TEST_F(ClientAgainstStandInCommands, ARefusedSubscriptionRegistersNothing) {
  struct : CorvexCycleHandler {
    int OnCycle(uint32_t, const Values&) override { return 0; }
  } handler;
  StandInServer server({"--refuse-subscription"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(connection.RegisterCycleHandler(0, &handler), 153705);
  EXPECT_EQ(ErrorCodes(), (Codes{158128, 154402, 17001, 153606, 153705}));
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(connection.UnregisterCycleHandler(0, &handler), 153707);
  // Nothing to clean up either: no unsubscription follows the refused subscription.
  EXPECT_EQ(connection.HandleEvents(), 0);
  EXPECT_EQ(server.Received("command", 1570).size(), 1u);
}

}  // namespace
}  // namespace corvex_client_test
