// The Corvex connection against the stand-in measuring server on its real ports:
// connecting, refusals, settings both ways, a request. Runs only inside the private
// network namespace of the test run; elsewhere it skips.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "ObjectLib/KErrorMap.h"
#include "tests/CorvexLib/Client/RequestTable.h"
#include "tests/CorvexLib/Client/StandInFixture.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/Files.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;

// One session carries every step, so each depends on the one before. The server starts out serving
// 3 and the client sends back 5; the two values differ so that neither direction can pass on the
// other's data.
TEST_F(ClientAgainstStandIn, ConnectsExchangesSettingsAndStarts) {
  CorvexSettings served;
  served.LumedaProbe_AL = 3;
  const auto settingsPath = folder.Path() / "served.xml";
  const auto receivedPath = folder.Path() / "received.xml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the server is started with it.
  std::ofstream(settingsPath, std::ios::binary) << settings_texts::Written(served);
  StandInServer server({"--settings", settingsPath.string(), "--received-settings", receivedPath.string()});

  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(connection.Connect("127.0.0.1"), 153701);
  // The chain runs from the cause to the outermost code: 153615 says why, 153701 is what Connect
  // returns.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{153615, 153701}));
  // Refused by the client itself: no server context follows the text.
  EXPECT_EQ(test_support::ErrorChain().at(0).second, KErrorMap::GetInstance().GetErrorText(153615));
  EXPECT_TRUE(connection.GetClient().IsConnected());

  CorvexSettings out;
  ASSERT_EQ(connection.GetSettings(out), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(out.LumedaProbe_AL, 3);

  out.LumedaProbe_AL = 5;
  ASSERT_EQ(connection.SetSettingsSynchronously(out), 0) << ::testing::PrintToString(ErrorCodes());
  CorvexSettings back;
  EXPECT_EQ(settings_texts::ReadFrom(test_support::ReadFile(receivedPath), back), 0);
  EXPECT_EQ(back.LumedaProbe_AL, 5);

  EXPECT_EQ(connection.StartMeasurement(), 0) << ::testing::PrintToString(ErrorCodes());
  // No HandleEvents call stands in between, so the state has to be taken in while one of the calls
  // above is waiting.
  EXPECT_EQ(connection.GetClient().GetServerState(), 2u);
  EXPECT_EQ(connection.Disconnect(), 0);
  EXPECT_FALSE(connection.GetClient().IsConnected());
}

TEST_F(ClientAgainstStandIn, AFailedResultFailsStartButNotStop) {
  StandInServer server({"--result", "failed"});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(connection.StartMeasurement(), 153708);
  EXPECT_EQ(ErrorCodes().front(), 158129);
  EXPECT_EQ(connection.StopMeasurement(), 0);
}

using ClientAgainstStandInConnect = ClientAgainstStandIn;

// The wait is real: nothing answers discovery, so only the limit ends it.
TEST_F(ClientAgainstStandInConnect, NoServerTimesOutAfterTheLimitAndARetryWorksAtOnce) {
  // A steady clock never jumps with the system time, and only a lower bound is checked, so a slow
  // machine cannot fail the test.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connection.Connect("127.0.0.1"), 153701);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{153621, 153701}));
  EXPECT_GE(elapsed, std::chrono::milliseconds(CorvexTCPConnectionClient::kConnectLimitMs));
  // The retry uses the same object, so the timed-out attempt has to leave it back in state 0.
  EXPECT_EQ(connection.GetClient().GetState(), 0u);

  StandInServer server({});
  EXPECT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_TRUE(connection.GetClient().IsConnected());
}

TEST_F(ClientAgainstStandInConnect, EachRefusalGivesItsCodeAndContext) {
  for (const DenialRow& row : kDenials) {
    SCOPED_TRACE(row.status);
    // Status 1 names the client that holds the server: here another one of ours.
    StandInServer server(row.status == 1 ? std::vector<std::string>{}
                                         : std::vector<std::string>{"--deny", std::to_string(row.status)});
    // Built for every row but connected only for status 1. It shares the identity of the refused
    // client, which is why that row's context names the same application and version. Declared
    // after the server, it is destroyed before it.
    CorvexTCPConnection holder(identity, nullptr);
    if (row.status == 1) {
      ASSERT_EQ(holder.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
    }

    EXPECT_EQ(connection.Connect("127.0.0.1"), 153701);
    const auto chain = test_support::ErrorChain();
    // Stops here on a shorter chain, since the next lines index its first entry.
    ASSERT_EQ(chain.size(), 2u) << ::testing::PrintToString(ErrorCodes());
    EXPECT_EQ(chain[0].first, row.code);
    // For status 3 the expected text is the mapped text of 153619 followed by
    // ($protocolVersion="2.0"); for status 2 the context is empty and the mapped text stands
    // alone.
    EXPECT_EQ(chain[0].second, KErrorMap::GetInstance().GetErrorText(row.code) + row.context);
    EXPECT_EQ(connection.GetClient().GetState(), 0u);
    EXPECT_FALSE(connection.GetClient().IsConnected());
  }
}

}  // namespace
}  // namespace corvex_client_test
