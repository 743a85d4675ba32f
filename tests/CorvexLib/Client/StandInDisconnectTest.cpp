// The server's disconnect message (1542) from a server that keeps its sockets open: the
// outermost pass ends the session as a lost connection would, a pass or reply wait below
// it leaves the connections. Runs only inside the private network namespace of the test
// run; elsewhere it skips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/CorvexLib/Client/StandInFixture.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;
using Codes = std::vector<int32_t>;

class ClientAgainstStandInDisconnect : public ClientAgainstStandIn {
 protected:
  // The session ended on this side only: the server closed nothing, and saw the client
  // close both connections.
  static void ExpectClosedByTheClient(const StandInServer& server) {
    EXPECT_TRUE(test_support::WaitUntil([&] { return server.Count("closed") >= 2; }));
    EXPECT_FALSE(server.HasEntry("closed-by-server"));
  }
};

TEST_F(ClientAgainstStandInDisconnect, TheOutermostPassEndsTheSessionAsALostConnection) {
  StandInServer server({"--disconnect-keeps-open", "--action", "after 200 push 1542"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  int result = 0;
  ASSERT_TRUE(test_support::WaitUntil([&] { return (result = connection.HandleEvents()) != 0; }));
  EXPECT_EQ(result, 153700);
  EXPECT_EQ(ErrorCodes(), (Codes{2111, 153600, 153700}));
  EXPECT_FALSE(connection.GetClient().IsConnected());
  EXPECT_FALSE(connection.GetClient().IsDisconnectRequested());
  ExpectClosedByTheClient(server);
  // Later requests fail at once instead of waiting for replies that never come.
  EXPECT_EQ(connection.StartMeasurement(), 153708);
  EXPECT_EQ(ErrorCodes(), (Codes{153608, 153708}));
  EXPECT_EQ(connection.HandleEvents(), 0);
}

// The 1542 comes ahead of the late acknowledgement, inside the command's wait: the
// command still gets its reply, and only the next pass, the outermost, ends the session.
TEST_F(ClientAgainstStandInDisconnect, ADisconnectInsideAReplyWaitActsWhenTheOutermostPassEnds) {
  StandInServer server({"--disconnect-keeps-open", "--action", "push 1542", "--reply-delay", "500"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  ASSERT_EQ(connection.GetClient().QueueStart(0), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_TRUE(connection.GetClient().IsDisconnectRequested());
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.HandleEvents(), 153700);
  EXPECT_EQ(ErrorCodes(), (Codes{2111, 153600, 153700}));
  EXPECT_FALSE(connection.GetClient().IsConnected());
  ExpectClosedByTheClient(server);
}

}  // namespace
}  // namespace corvex_client_test
