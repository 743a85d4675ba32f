// Sextant's driver with its production engine against the stand-in measuring server,
// which the driver finds installed and starts itself: connect gathers the driver
// properties, a hardware configuration the server reports becomes a device change, and
// a tactile measurement brings cycles to the client and to the latest sample. Runs only
// inside the private network namespace of the test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DeviceDriver/MMeasurementEventSettings.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"
#include "tests/Sextant/Hooks/HooksStandInFixture.h"
#include "tests/support/BuildPaths.h"

namespace {

using ocmm_driver_test::ConsumerRecord;
using ocmm_driver_test::RecordingConsumer;
using test_support::Utf8;

constexpr int32_t kDriverIdle = 1;
constexpr int32_t kDriverError = 6;

class OcmmDriverAgainstStandIn : public hooks_test::HooksAgainstStandIn {
 protected:
  void TearDown() override {
    driver.reset();
    HooksAgainstStandIn::TearDown();
  }

  // The stand-in is installed with its options, and the static settings file written;
  // the driver reads it when it is made.
  void MakeDriver(const std::vector<std::string>& options) {
    PlaceSeed();
    Settings(options).WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
    driver = std::make_unique<MOcmmDriver>(&sender, std::make_shared<DriverTest::CountingDisconnector>(), nullptr);
  }
  std::string LastErrorCode() {
    const auto errors = sender.Errors();
    return errors.empty() ? std::string("<none>") : Utf8(MString(DriverTest::RootCode(errors.back())));
  }

  DriverTest::RecordingSender sender;
  std::shared_ptr<ocmm_driver_test::CallLog> log = std::make_shared<ocmm_driver_test::CallLog>();
  std::unique_ptr<MOcmmDriver> driver;
};

TEST_F(OcmmDriverAgainstStandIn, ConnectGathersTheDriverPropertiesAndAConfigurationIsADeviceChange) {
  MakeDriver({"--device-change", std::string(LOCALISER_FIXTURES) + "/CorvexHardwareConfiguration.xml"});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  auto common = driver->GetDriverProperties();
  EXPECT_EQ(Utf8(static_cast<MOcmmDriverProperties*>(common.get())->DriverVersion), "3.1.4.15");

  ASSERT_TRUE(DriverTest::Eventually([&] { return sender.DeviceChangeCount() >= 1; }));
  const auto change = sender.DeviceChanges()[0];
  EXPECT_EQ(Utf8(MString(change.first)), "Default OCMM device");
  EXPECT_NE(Utf8(MString(change.second)).find("S-10423"), std::string::npos) << Utf8(MString(change.second));

  EXPECT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
  EXPECT_FALSE(driver->HoldsDriverLock());
  EXPECT_TRUE(sender.Errors().empty()) << LastErrorCode();
}

TEST_F(OcmmDriverAgainstStandIn, ATactileMeasurementFeedsTheClientAndTheLatestSample) {
  // The server's command line is split at blanks: the cycle stream goes in a script.
  const std::filesystem::path script = folder.Path() / "cycles.txt";
  std::ofstream(script) << "cycles rate 100\n";
  MakeDriver({"--script", script.string()});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  auto record = std::make_shared<ConsumerRecord>();
  MTriggerProperties granted;
  ASSERT_EQ(driver->Initialise(ocmm_driver_test::MeasurementSettings(false, false),
                               ocmm_driver_test::EventSettings("Both"), 0.0, granted,
                               std::make_unique<RecordingConsumer>("client", record, log)),
            0u)
      << LastErrorCode();
  EXPECT_TRUE(DriverTest::Eventually([&] { return record->Count() >= 5; }));
  EXPECT_TRUE(DriverTest::Eventually([&] { return driver->GetLatestSample().ToolFrame.Status == 0u; }));
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  EXPECT_EQ(record->ends.load(), 1);
  EXPECT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
  EXPECT_TRUE(sender.Errors().empty()) << LastErrorCode();
}

// The grouping of an Initialise reaches the server only with the next start: the first
// triggered tactile start asks for the default grouping's button mode (0), the next one
// for that of "Scanning" (3).
TEST_F(OcmmDriverAgainstStandIn, TheFirstTriggeredTactileStartSendsTheDefaultGroupingsButtonMode) {
  MakeDriver({});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  auto initialise = [&] {
    return driver->Initialise(ocmm_driver_test::MeasurementSettings(false, true),
                              ocmm_driver_test::EventSettings("Scanning"), 30.0, granted, nullptr);
  };
  ASSERT_EQ(initialise(), 0u) << LastErrorCode();
  EXPECT_NE(LastReceivedSettings().find("<ScanButtonMode>0</ScanButtonMode>"), std::string::npos);
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  EXPECT_NE(LastReceivedSettings().find("<ScanButtonMode>3</ScanButtonMode>"), std::string::npos) << "idle again";
  ASSERT_EQ(initialise(), 0u) << LastErrorCode();
  EXPECT_NE(LastReceivedSettings().find("<ScanButtonMode>3</ScanButtonMode>"), std::string::npos);
  EXPECT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
}

// The server says it disconnects while the client measures, and keeps its sockets open:
// the client gets one coded error, as for a lost connection, the driver goes to Error,
// and a Disconnect then a Connect bring it back.
TEST_F(OcmmDriverAgainstStandIn, AServersDisconnectMidMeasurementIsOneErrorAndDisconnectThenConnectRecover) {
  MakeDriver({"--disconnect-keeps-open", "--disconnect-after", "1564:500"});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(driver->Initialise(ocmm_driver_test::MeasurementSettings(false, false),
                               ocmm_driver_test::EventSettings("Both"), 0.0, granted, nullptr),
            0u)
      << LastErrorCode();
  ASSERT_TRUE(DriverTest::Eventually([&] { return driver->GetState() == kDriverError; }));
  // The server closed nothing; the client closed both connections.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    size_t closed = 0;
    for (const auto& entry : Entries()) closed += entry.kind == "closed" ? 1 : 0;
    return closed >= 2;
  }));
  for (const auto& entry : Entries()) EXPECT_NE(entry.kind, "closed-by-server");
  EXPECT_EQ(LastErrorCode(), "VelaErrorCode.2111");

  EXPECT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), kDriverIdle);
  EXPECT_EQ(driver->Disconnect(), 0u) << LastErrorCode();
  EXPECT_EQ(sender.Errors().size(), 1u) << LastErrorCode();
}

// A server that sends the same error again and again: the client hears of it once, and
// the move to Error fetches and writes the server's settings once (the connect's own
// exchange is the other).
TEST_F(OcmmDriverAgainstStandIn, AServerErrorOnEveryPassReachesTheClientOnceAndErrorIsEnteredOnce) {
  MakeDriver({"--error-every", "1500"});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  ASSERT_TRUE(test_support::WaitUntil([&] { return Sent(1551).size() >= 3; }));
  ASSERT_TRUE(DriverTest::Eventually([&] { return driver->GetState() == kDriverError; }));
  EXPECT_EQ(sender.Errors().size(), 1u) << LastErrorCode();
  EXPECT_EQ(LastErrorCode(), "VelaErrorCode.158128");
  EXPECT_EQ(Received(1568).size(), 2u);
  EXPECT_EQ(Received(1569).size(), 2u);
}

}  // namespace
