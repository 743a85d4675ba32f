// Connect and disconnect of the production engine against the stand-in server it starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Platform/Process/Processes.h"
#include "tests/Sextant/Hooks/HooksStandInFixture.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Events.h"
#include "tests/support/Exceptions.h"

namespace hooks_test {
namespace {

using test_support::CaughtFrom;

// Whether the diagnostics events hold a dismissed error of the disconnect.
bool LoggedDismissal(const std::string& events) {
  std::istringstream in(events);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("% Dismissed_error", 0) == 0 && line.find("DisconnectFromHardware") != std::string::npos)
      return true;
  return false;
}

TEST_F(HooksAgainstStandIn, ConnectWithoutTheSettingsFileFailsWithOpenAndStartsNothing) {
  const MException e = CaughtFrom([&] { Connect(); });
  EXPECT_TRUE(HasCode(e, u"MOcmmCommunication.ConnectToHardware:Open"));
  EXPECT_EQ(test_support::LastCode(e), u"MOcmmCommunication.Connect:CommandConnect");
  EXPECT_FALSE(std::filesystem::exists(RecordPath())) << "a server was started";
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
}

TEST_F(HooksAgainstStandIn, ConnectWithTheSeedAdoptsTheServerSettingsAndDisconnectStoresThem) {
  PlaceSeed();
  Connect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  EXPECT_EQ(Received(1568).size(), 1u);
  ASSERT_EQ(Received(1569).size(), 1u);
  // The write-back waited for the server's result.
  EXPECT_FALSE(Sent(1545).empty());
  ASSERT_NE(Engine().GetServerSettings(), nullptr);
  // The server's probe selection is adopted.
  EXPECT_EQ(Engine().GetServerSettings()->ProbeSelection.SelectedStylonSerialNumber, "S-10423");
  EXPECT_NE(LastReceivedSettings().find("S-10423"), std::string::npos);

  const int pid = ServerPid();
  ASSERT_GT(pid, 0);
  std::filesystem::remove(SettingsFilePath());
  Communication().Disconnect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kDisconnected);
  EXPECT_EQ(Received(1562).size(), 1u);
  EXPECT_FALSE(Platform::ProcessExists(pid));
  EXPECT_EQ(Engine().GetServerSettings(), nullptr);
  // The file holds what the engine held: the seed as the idle server wants it.
  CorvexSettings stored;
  LoadCorvexSettingsFile(MOcmmStaticSettings::GetCorvexSettingsFilePath(), stored);
  EXPECT_EQ(stored.Stylon.ScanButtonMode, 3);
  EXPECT_EQ(stored.Stylon.ScanButtonMode_AL, 192);
  EXPECT_TRUE(stored.Stylon.AllowActiveProbeSwitching);
}

// The server is already stopped when the file is written: a file that cannot take its
// place must not leave the engine connected to nothing.
TEST_F(HooksAgainstStandIn, DisconnectCompletesWhenTheSettingsFileCannotBeWritten) {
  PlaceSeed();
  Connect();
  const int pid = ServerPid();
  ASSERT_GT(pid, 0);
  std::filesystem::remove(SettingsFilePath());
  // A folder where the file belongs: nothing can be renamed over it.
  std::filesystem::create_directories(SettingsFilePath() / "blocked");
  test_support::DumpEvents();
  Communication().Disconnect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kDisconnected);
  EXPECT_EQ(Engine().GetServerSettings(), nullptr);
  EXPECT_FALSE(Platform::ProcessExists(pid));
  EXPECT_TRUE(LoggedDismissal(test_support::DumpEvents())) << "the lost settings went unreported";
  // The clients hear of it too, with the file named, and nothing fails the engine.
  const std::vector<MException> reported = driver.Reported();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(test_support::LastCode(reported[0]), u"MOcmmCommunication.DisconnectFromHardware:Open");
  EXPECT_EQ(ParameterOf(reported[0], u"MOcmmCommunication.DisconnectFromHardware:Open", u"fileName"),
            MString(Platform::Utf8ToUtf16(SettingsFilePath().string())));
  EXPECT_TRUE(driver.Benign().empty());

  // Once the file can be written again, the engine connects and stores as before.
  std::filesystem::remove_all(SettingsFilePath());
  PlaceSeed();
  std::filesystem::remove(RecordPath());
  Connect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  std::filesystem::remove(SettingsFilePath());
  Communication().Disconnect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kDisconnected);
  EXPECT_TRUE(std::filesystem::is_regular_file(SettingsFilePath()));
}

TEST_F(HooksAgainstStandIn, ConnectFromErrorKeepsTheConnectionAndReadsNoFile) {
  PlaceSeed();
  Connect(Script("after 300 push 1551 158000\xC2\xA7" "Something failed\n"));
  ASSERT_TRUE(test_support::WaitUntil([&] { return Engine().GetCurrentState() == Machine::kError; }));
  EXPECT_EQ(driver.Benign().size(), 1u);
  // Entering Error hides the server's toolbar.
  ASSERT_TRUE(test_support::WaitUntil([&] { return SettingsKept() == 2; }));
  EXPECT_EQ(Received(1569).size(), 2u);
  EXPECT_EQ(Received(1568).size(), 2u);
  EXPECT_NE(LastReceivedSettings().find("<EnableToolbar>false</EnableToolbar>"), std::string::npos);

  std::filesystem::remove(SettingsFilePath());
  const size_t manifests = Received(1422).size();
  Connect();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  // Still connected: no new server, no new handshake; the held settings were merged again.
  EXPECT_EQ(Received(1422).size(), manifests);
  EXPECT_EQ(Received(1569).size(), 3u);
}

// A server state the connect does not know, and one that never ends, fail the connect.
// A server measuring is stopped, one that needs resuming is resumed: one request each
// pass until it is ready.
TEST_F(HooksAgainstStandIn, ConnectStopsOrResumesTheServerEachPassUntilItIsReady) {
  PlaceSeed();
  Connect({"--state", "1", "--next-state", "1566:1,2"});
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  EXPECT_EQ(Received(1566).size(), 2u);
  EXPECT_TRUE(Received(1567).empty());
  Communication().Disconnect();

  std::filesystem::remove(RecordPath());
  Connect({"--state", "7", "--next-state", "1567:7,2"});
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  EXPECT_EQ(Received(1567).size(), 2u);
  EXPECT_TRUE(Received(1566).empty());
}

// A hardware configuration right after the handshake, before any settings were
// exchanged, is applied once the settings are held.
TEST_F(HooksAgainstStandIn, ConnectSucceedsWhenTheServerReportsItsHardwareFirst) {
  PlaceSeed();
  Connect({"--device-change", std::string(LOCALISER_FIXTURES) + "/CorvexHardwareConfiguration.xml"});
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  EXPECT_FALSE(Engine().IsHardwareConfigurationChanged());
  EXPECT_EQ(driver.DeviceChanges().size(), 1u);
  EXPECT_EQ(Communication().Hooks().GetLastTipNumber(), 3);
}

TEST_F(HooksAgainstStandIn, ConnectFailsOnAnUnknownStateAndOnAServerThatStaysBusy) {
  PlaceSeed();
  const MException unknown = CaughtFrom([&] { Connect({"--state", "9"}); });
  EXPECT_TRUE(HasCode(unknown, u"MOcmmCommunication.ConnectToHardware:UnexpectedCorvexState"));
  EXPECT_EQ(ParameterOf(unknown, u"MOcmmCommunication.ConnectToHardware:UnexpectedCorvexState", u"state"),
            MString(u"9"));
  Communication().Disconnect();

  bounds.readyWaitMs = 400;
  communication.reset();
  const MException busy = CaughtFrom([&] { Connect({"--state", "4"}); });
  EXPECT_TRUE(HasCode(busy, u"MOcmmCommunication.ConnectToHardware:Timeout"));
  EXPECT_EQ(ParameterOf(busy, u"MOcmmCommunication.ConnectToHardware:Timeout", u"state"), MString(u"4"));
}

}  // namespace
}  // namespace hooks_test
