// The tray client's trace across the recovery from a lost tray: whether the driver is
// disconnected and connected again or an Initialise connects again by itself, the lost
// connection's lines, up to its "Closing", stay in "<file>.1" beside the new session's.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/Files.h"
#include "tests/support/RecordFile.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using test_support::ReadFile;
using test_support::WaitUntil;

class LostTrayTrace : public AstrolabeDriverFixture {
 protected:
  void SetUp() override {
    AstrolabeDriverFixture::SetUp();
    m_logfile = (Root() / "tray-trace.txt").string();
  }

  // Ends the tray (the fixture's tray names tracker "Tauro_123") and waits until the
  // driver's client has seen its connection go for good (its transport found nobody to
  // connect to again) and the driver has reported the loss as its error.
  void LoseTheTray() {
    m_tray->End();
    ASSERT_TRUE(WaitUntil([&] { return !driver->GetToolTrayClient()->IsConnected(); }));
    ASSERT_TRUE(WaitUntil([&] { return driver->GetState() == MDeviceDriver::kError; }));
  }
  // A tray on the same port again, naming another tracker, so that the new session's
  // lines can be told from the lost one's.
  void StartAnotherTray() {
    m_tray = std::make_unique<test_support::StandInTray>(
        std::vector<std::string>{"--port", std::to_string(m_port), "--tracker", "Tauro_456", "--pose-rate", "0"},
        m_trayProgram.string(), test_support::StandInTray::Port::AsTold);
  }

  // The lost session in "<file>.1", from its "Opening" to its "Closing"; the new one in
  // "<file>", still open.
  void ExpectTheLostSessionKeptBesideTheNewOne() const {
    const std::regex opening(R"(^ *\d+\.\d{6} < Opening\n)");
    const std::string kept = ReadFile(m_logfile + ".1");
    EXPECT_TRUE(std::regex_search(kept, opening)) << kept;
    EXPECT_NE(kept.find("< NDI 7100 Tauro_123\n"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("Tauro_456"), std::string::npos) << kept;
    EXPECT_TRUE(std::regex_search(kept, std::regex(R"(\d < Closing\n$)"))) << kept;

    const std::string current = ReadFile(m_logfile);
    EXPECT_TRUE(std::regex_search(current, opening)) << current;
    EXPECT_NE(current.find("< NDI 7100 Tauro_456\n"), std::string::npos) << current;
    EXPECT_EQ(current.find("Tauro_123"), std::string::npos) << current;
    EXPECT_EQ(current.find("Closing"), std::string::npos) << current;
  }
};

// The application answers the reported loss by disconnecting and connecting again.
TEST_F(LostTrayTrace, DisconnectAndConnectKeepTheLostConnectionsTrace) {
  MakeDriver();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  LoseTheTray();
  EXPECT_EQ(driver->Disconnect(), 0u);
  StartAnotherTray();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  ExpectTheLostSessionKeptBesideTheNewOne();
}

// Once the application resumes from the reported loss, the next Initialise finds the
// client disconnected and connects it again by itself.
TEST_F(LostTrayTrace, InitialisesOwnReconnectKeepsTheLostConnectionsTrace) {
  MakeDriver();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  LoseTheTray();
  StartAnotherTray();
  ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(false, false, 100.0), 0u) << LastErrorCode();
  ExpectTheLostSessionKeptBesideTheNewOne();
}

}  // namespace
