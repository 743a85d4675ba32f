// The Corvex connection against the stand-in measuring server on its real ports. Runs
// only inside the private network namespace of the test run (the CorvexLib_netns test);
// elsewhere it skips.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;

class ClientAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
  }

  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CorvexTCPConnection connection{identity, nullptr};
  test_support::TempFolder folder{"clientstandin"};
};

TEST_F(ClientAgainstStandIn, ConnectsExchangesSettingsAndStarts) {
  CorvexSettings served;
  served.LumedaProbe_AL = 3;
  const auto settingsPath = folder.Path() / "served.xml";
  const auto receivedPath = folder.Path() / "received.xml";
  std::ofstream(settingsPath, std::ios::binary) << settings_texts::Written(served);
  StandInServer server({"--settings", settingsPath.string(), "--received-settings", receivedPath.string()});

  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_EQ(connection.Connect("127.0.0.1"), 153701);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{153615, 153701}));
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

}  // namespace
