// Start and stop of a measurement by the production engine against the stand-in server.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/Sextant/Hooks/HooksStandInFixture.h"
#include "tests/support/Exceptions.h"

namespace hooks_test {
namespace {

using test_support::CaughtFrom;

// Keeps the index of every cycle it is handed.
class CountingSink : public ICycleSinkSamplingTool {
 public:
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_indexes.push_back(cycle.CycleIndex);
  }
  int Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_indexes.size());
  }
  std::vector<uint32_t> Indexes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_indexes;
  }

 private:
  std::mutex m_mutex;
  std::vector<uint32_t> m_indexes;
};

class HooksAgainstStandInMeasurement : public HooksAgainstStandIn {
 protected:
  void SetUp() override {
    HooksAgainstStandIn::SetUp();
    if (IsSkipped()) return;
    PlaceSeed();
  }

  void StartTactile(ICycleSinkSamplingTool* clientSink, ICycleSinkSamplingTool* driverSink) {
    MOcmmMeasurementSettings measurement;
    measurement.Scanning = false;
    measurement.Triggering = false;
    Communication().StartMeasurement(measurement, clientSink, driverSink);
  }

  void StartScanning(double expectedTriggerFrequency) {
    MOcmmMeasurementSettings measurement;
    measurement.Scanning = true;
    measurement.Triggering = true;
    measurement.ExpectedTriggerFrequency = expectedTriggerFrequency;
    Communication().StartMeasurement(measurement, &clientSink, &driverSink);
  }

  CountingSink clientSink;
  CountingSink driverSink;
};

// A start loop that passes again (here: the server refuses the start twice) sends the
// settings once: on later passes they already match. Triggered with grouping "Scanning"
// keeps the scan button off, which is no change the second time.
TEST_F(HooksAgainstStandInMeasurement, AStartThatPassesAgainSendsTheSettingsOnce) {
  helper.GetGrouping() = kGroupingScanning;
  Connect({"--busy-times", "1564:158129:2"});
  const size_t before = Received(1569).size();
  MOcmmMeasurementSettings measurement;
  measurement.Triggering = true;
  Communication().StartMeasurement(measurement, &clientSink, &driverSink);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kActiveTactile);
  EXPECT_EQ(Received(1564).size(), 3u);
  EXPECT_EQ(Received(1569).size(), before + 1);
  EXPECT_NE(LastReceivedSettings().find("<ScanButtonMode>3</ScanButtonMode>"), std::string::npos);
}

// An expected trigger frequency of 0 has no trigger period: the start fails before any
// settings reach the server; only the stop that follows sends the idle ones.
TEST_F(HooksAgainstStandInMeasurement, ScanningStartWithoutTriggerFrequencySendsNoSettings) {
  Connect();
  const size_t afterConnect = ReceivedClasses().size();
  const MException e = CaughtFrom([&] { StartScanning(0.0); });
  EXPECT_TRUE(HasCode(e, u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:InvalidTriggerPeriod"));
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
  EXPECT_TRUE(Received(1564).empty());
  EXPECT_LT(IndexOf(1566, afterConnect), IndexOf(1569, afterConnect)) << "settings sent before the stop";
}

// The period the server gets for triggered scanning: 1000000 / f less the grey zone of
// the exposure settings, with the server's margin (10 %) on the cycle rate.
TEST_F(HooksAgainstStandInMeasurement, TriggeredScanningStartSendsTheExternalTriggerPeriod) {
  ASSERT_EQ(LoadExposureCalculatorSettings(std::string()).GreyZoneLength, 100) << "the default grey zone";
  Connect({"--on-request", "1564:1"});
  StartScanning(100.0);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kActiveScanning);
  CorvexSettings sent;
  ASSERT_EQ(settings_texts::ReadFrom(LastReceivedSettings(), sent), 0);
  EXPECT_EQ(sent.LumedaProbe.ExternalTriggerCyclePeriod_us, 9000);  // (10000 - 100) / 1.1
  EXPECT_EQ(sent.LumedaProbe.InternalTriggerCyclePeriod_us, 0);
  EXPECT_FALSE(sent.LumedaProbe.UseInternalTriggers);
  EXPECT_EQ(sent.ProbeSelection.SelectedActiveProbeSerialNumber, "L-30117");
}

TEST_F(HooksAgainstStandInMeasurement, FirstTactileStartSubscribesBothGroupsThenStartsTheReadyServer) {
  Connect({"--on-request", "1564:1", "--on-request", "1566:2"});
  const size_t afterConnect = ReceivedClasses().size();
  StartTactile(&clientSink, &driverSink);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kActiveTactile);
  EXPECT_EQ(Subscriptions(), (std::vector<Subscription>{{0, 1}, {2, 1}, {2, 1}}));
  // The subscriptions come first, then the start request, once.
  const size_t lastSubscription = IndexOf(1564, afterConnect);
  EXPECT_EQ(Received(1564).size(), 1u);
  for (size_t i = afterConnect; i < lastSubscription; ++i) EXPECT_NE(ReceivedClasses()[i], 1564);
  EXPECT_LT(IndexOf(1570, afterConnect), lastSubscription);

  // Stop: each group unsubscribed, the stop request, then the idle server's settings.
  Communication().StopMeasurement();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  const std::vector<Subscription> subscriptions = Subscriptions();
  ASSERT_GE(subscriptions.size(), 5u);
  EXPECT_EQ(std::vector<Subscription>(subscriptions.begin() + 3, subscriptions.end()),
            (std::vector<Subscription>{{0, 0}, {2, 0}}));
  EXPECT_EQ(Received(1566).size(), 1u);
  const std::string idle = LastReceivedSettings();
  EXPECT_NE(idle.find("<EnableToolbar>true</EnableToolbar>"), std::string::npos);
  EXPECT_LT(IndexOf(1566), IndexOf(1569, IndexOf(1566)));
}

TEST_F(HooksAgainstStandInMeasurement, AServerAlreadyMeasuringGetsNoStartRequest) {
  // Every settings write leaves the server measuring.
  Connect({"--on-request", "1569:1"});
  StartTactile(&clientSink, &driverSink);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kActiveTactile);
  EXPECT_TRUE(Received(1564).empty());
}

TEST_F(HooksAgainstStandInMeasurement, AStartRefusedForTheWrongStateIsRetriedUntilAccepted) {
  Connect({"--busy-times", "1564:158129:2"});
  StartTactile(&clientSink, &driverSink);
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kActiveTactile);
  EXPECT_EQ(Received(1564).size(), 3u);
}

TEST_F(HooksAgainstStandInMeasurement, TrackingOnlyWithoutClientSinkRegistersTheSecondaryHandler) {
  helper.GetGrouping() = kGroupingScanning;
  Connect(Script("cycles group 2 rate 100\n"));
  StartTactile(nullptr, &driverSink);
  EXPECT_EQ(Subscriptions(), (std::vector<Subscription>{{2, 1}}));
}

// Tracking cycles always reach the driver; the client gets them, numbered from 1, only
// once a long press of the probe's first button began a scan line.
TEST_F(HooksAgainstStandInMeasurement, TrackingCyclesReachTheClientOnlyInAScanLine) {
  // Server code 6: the Stylon's first button held long.
  Connect(Script("cycles group 2 rate 100\nafter 1500 push 1553 6\n"));
  StartTactile(&clientSink, &driverSink);
  ASSERT_TRUE(test_support::WaitUntil([&] { return clientSink.Count() >= 3; }));
  EXPECT_FALSE(driver.Buttons().empty());
  const std::vector<uint32_t> indexes = clientSink.Indexes();
  EXPECT_EQ(std::vector<uint32_t>(indexes.begin(), indexes.begin() + 3), (std::vector<uint32_t>{1, 2, 3}));
  // The driver had cycles long before the scan line began.
  EXPECT_GT(driverSink.Count(), clientSink.Count() + 5);
}

// Server states that end a start: each runs the stop hook (its unsubscriptions reach
// the server) before the failure reaches the driver.
TEST_F(HooksAgainstStandInMeasurement, StartFailsOnServerStatesItCannotStartFrom) {
  struct Row {
    const char* state;
    std::u16string code;
    const char16_t* parameter;  // null: none expected
  };
  const std::vector<Row> rows = {
      {"7", u"MOcmmCommunication.StartMeasurement:SecondaryError", nullptr},
      {"0", u"MOcmmCommunication.StartMeasurement:UnexpectedCorvexState", u"0"},
      {"8", u"MOcmmCommunication.StartMeasurement:UnexpectedCorvexState", u"8"},
      {"4", u"MOcmmCommunication.StartMeasurement:Timeout", u"4"},
  };
  bounds.startWaitMs = 300;
  bounds.stopWaitMs = 300;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    std::filesystem::remove(RecordPath());
    // Once the connect wrote the settings the server goes to that state.
    Connect({"--on-request", std::string("1569:") + row.state});
    const MException e = CaughtFrom([&] { StartTactile(&clientSink, &driverSink); });
    EXPECT_TRUE(HasCode(e, row.code)) << test_support::Utf8(MString(row.code.c_str()));
    if (row.parameter != nullptr) {
      EXPECT_EQ(ParameterOf(e, row.code, u"corvexState"), MString(row.parameter));
    }
    EXPECT_EQ(test_support::LastCode(e), u"MOcmmCommunication.StartMeasurement:CommandStartMeasurement");
    EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
    const std::vector<Subscription> subscriptions = Subscriptions();
    ASSERT_EQ(subscriptions.size(), 5u);
    EXPECT_EQ(subscriptions[3].flag, 0);
    EXPECT_EQ(subscriptions[4].flag, 0);
    EXPECT_TRUE(Received(1564).empty());
    Communication().Disconnect();
  }
}

TEST_F(HooksAgainstStandInMeasurement, StopRefusedForTheWrongStateIsSentAgain) {
  Connect({"--on-request", "1564:1", "--busy-times", "1566:158130:1", "--on-request", "1566:2"});
  StartTactile(&clientSink, &driverSink);
  Communication().StopMeasurement();
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kInactive);
  EXPECT_EQ(Received(1566).size(), 2u);
}

TEST_F(HooksAgainstStandInMeasurement, StopOfAServerThatNeedsResumingFailsAndTheEngineGoesToError) {
  Connect({"--on-request", "1564:1,7@100"});
  StartTactile(&clientSink, &driverSink);
  // The server sent state 7 (the client's view of it is the communication thread's).
  ASSERT_TRUE(test_support::WaitUntil([&] {
    const auto states = Sent(1550);
    return !states.empty() && states.back().body == std::vector<uint8_t>{7, 0};
  }));
  const size_t writes = SettingsKept();
  const MException e = CaughtFrom([&] { Communication().StopMeasurement(); });
  EXPECT_TRUE(HasCode(e, u"MOcmmCommunication.StopMeasurement:SecondaryError"));
  EXPECT_EQ(Engine().GetCurrentState(), Machine::kError);
  // Entering Error hid the server's toolbar.
  ASSERT_TRUE(test_support::WaitUntil([&] { return SettingsKept() == writes + 1; }));
  EXPECT_NE(LastReceivedSettings().find("<EnableToolbar>false</EnableToolbar>"), std::string::npos);
}

}  // namespace
}  // namespace hooks_test
