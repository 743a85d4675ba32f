// Sextant's driver through the driver-control operations, over a test engine: the
// driver lock (one process and two), the client's settings and trigger frequency, the
// granted trigger properties, cycles and the latest sample, restarts, buttons and scan
// lines, device changes and the language switch.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "DeviceDriver/MMeasurementEventSettings.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"

namespace {

using ocmm_driver_test::CallLog;
using ocmm_driver_test::ConsumerRecord;
using ocmm_driver_test::DriverUnderTest;
using ocmm_driver_test::OcmmDriverFixture;
using ocmm_driver_test::PlainConsumer;
using test_support::Utf8;

constexpr char kInUse[] = "MOcmmDriver.ConnectToDevice:DriverInUse";
constexpr char kInUseText[] = "Cannot connect. The driver is in use by another application.";

// Where the driver raised the error: the root of the chain.
std::string Code(const MException& e) { return Utf8(MString(test_support::RootCode(e))); }
std::string RootParameter(const MException& e, const char16_t* name) {
  return Utf8(test_support::Parameter(*e.GetError(0), name));
}

class OcmmDriver : public OcmmDriverFixture {};

// ---- the driver lock ----

TEST_F(OcmmDriver, ASecondDriverInTheProcessFindsTheDriverInUseUntilTheFirstDisconnects) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  DriverUnderTest other;
  // The lock is per driver, not per process: two drivers in one process exclude each other too.
  // Status 4 marks the failed call and 0 success.
  EXPECT_EQ(other.driver->Connect(), 4u);
  ASSERT_EQ(other.sender.Errors().size(), 1u);
  EXPECT_EQ(Code(other.sender.Errors()[0]), kInUse);
  EXPECT_EQ(UserText(other.sender.Errors()[0]), kInUseText);
  EXPECT_EQ(other.log->Calls(), std::vector<std::string>{}) << "the refused driver never reached its engine";

  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_FALSE(Driver().HoldsDriverLock());
  // The refusal left this driver in the error state although it never got the lock, so it is
  // disconnected before it tries again.
  EXPECT_EQ(other.driver->Disconnect(), 0u) << "leaves Error";
  EXPECT_EQ(other.driver->Connect(), 0u) << Code(other.sender.Errors().back());
  EXPECT_TRUE(other.driver->HoldsDriverLock());
}

// The lock is taken before the engine is asked to connect, so a failing engine leaves the driver
// in error but still holding it. A second driver proves that from outside, and only the Disconnect
// below frees it.
TEST_F(OcmmDriver, AFailedConnectKeepsTheLockUntilDisconnect) {
  Engine().failConnect = true;
  EXPECT_EQ(Driver().Connect(), 4u);
  EXPECT_EQ(Driver().GetState(), MDeviceDriver::kError);
  EXPECT_EQ(LastErrorCode(), "FakeCommunication.Operation:Refused");
  EXPECT_TRUE(Driver().HoldsDriverLock());

  DriverUnderTest other;
  EXPECT_EQ(other.driver->Connect(), 4u);
  EXPECT_EQ(Code(other.sender.Errors().back()), kInUse);

  // Resume connects again under the lock it holds.
  Engine().failConnect = false;
  EXPECT_EQ(Driver().Resume(), 0u) << LastErrorCode();
  EXPECT_EQ(Driver().GetState(), MDeviceDriver::kIdle);
  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_EQ(other.driver->Disconnect(), 0u);
  EXPECT_EQ(other.driver->Connect(), 0u);
}

// Disconnect reports the engine's error with status 4, yet the release must not depend on the
// engine, or one failure would lock out other drivers for as long as this one lives.
TEST_F(OcmmDriver, AnEngineThatRefusesTheDisconnectStillLetsTheLockGo) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  Engine().failDisconnect = true;
  EXPECT_EQ(Driver().Disconnect(), 4u);
  EXPECT_EQ(LastErrorCode(), "FakeCommunication.Operation:Refused");
  EXPECT_FALSE(Driver().HoldsDriverLock());

  DriverUnderTest other;
  // The message is evaluated only if the expectation fails, so back() is not called on the empty
  // error list of a successful connect.
  EXPECT_EQ(other.driver->Connect(), 0u) << Code(other.sender.Errors().back());
  EXPECT_TRUE(other.driver->HoldsDriverLock());
}

// A child process holds the lock through a connected driver of its own; it disconnects
// when told ('d'), or is killed.
class OcmmDriverInTwoProcesses : public OcmmDriverFixture {
 protected:
  struct Holder {
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
  };

  // Forks a child that speaks in single bytes: it answers c once connected or f on failure, waits
  // for an order, and after d answers d or f for its Disconnect. The caller must not own a driver
  // at this point, since only the forking thread goes on in the child.
  Holder StartHolder() {
    int down[2];
    int up[2];
    EXPECT_EQ(::pipe(down), 0);
    EXPECT_EQ(::pipe(up), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(down[1]);
      ::close(up[0]);
      int code = 0;
      {
        // The inner block ends the driver's life before _exit, which runs no destructors.
        DriverUnderTest holder;
        char answer = holder.driver->Connect() == 0 ? 'c' : 'f';
        if (::write(up[1], &answer, 1) != 1) ::_exit(3);
        char order = 0;
        // Read returns 0 once the parent has closed its end, so a child without an order leaves
        // this block instead of waiting for ever.
        if (::read(down[0], &order, 1) == 1 && order == 'd') {
          answer = holder.driver->Disconnect() == 0 ? 'd' : 'f';
          if (::write(up[1], &answer, 1) != 1) code = 3;
        }
      }
      ::_exit(code);
    }
    ::close(down[0]);
    ::close(up[1]);
    // The parent has closed the child's ends by now. Without that its own copy of the write end
    // would keep the answer pipe open, and a dead child would never show as end of file.
    return Holder{pid, down[1], up[0]};
  }
  // The child's next answer, or '?' when it gave none within 20 s (a hung child must
  // fail the test, not stall it).
  static char Answer(const Holder& holder) {
    pollfd ready{holder.fromChild, POLLIN, 0};
    // Poll gives 1 for data and also for a hang-up, 0 after the 20000 ms and -1 on an error; only
    // 1 goes on to the read, where a hang-up ends as '?'.
    if (::poll(&ready, 1, 20000) != 1) {
      ADD_FAILURE() << "the holder gave no answer within 20 s";
      return '?';
    }
    char answer = 0;
    return ::read(holder.fromChild, &answer, 1) == 1 ? answer : '?';
  }
  // Ends the child by the signal, or by closing its order pipe when signal is 0. Waitpid returns
  // only when the process is gone, so the caller's next Connect cannot race with its exit.
  static void End(Holder& holder, int signal) {
    // The signal comes before the close, since end of file on the order pipe would let the child
    // finish in an orderly way.
    if (signal != 0) ::kill(holder.pid, signal);
    ::close(holder.toChild);
    int status = 0;
    ::waitpid(holder.pid, &status, 0);
    ::close(holder.fromChild);
  }
};

TEST_F(OcmmDriverInTwoProcesses, AHolderElsewhereRefusesUntilItDisconnectsOrIsKilled) {
  // The parent's driver is made after each fork, so that the child copies no threads.
  under.reset();
  Holder disconnecting = StartHolder();
  ASSERT_EQ(Answer(disconnecting), 'c');
  under = std::make_unique<DriverUnderTest>();
  EXPECT_EQ(Driver().Connect(), 4u);
  EXPECT_EQ(LastErrorCode(), kInUse);
  ASSERT_EQ(::write(disconnecting.toChild, "d", 1), 1);
  EXPECT_EQ(Answer(disconnecting), 'd');
  End(disconnecting, 0);
  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(Driver().Disconnect(), 0u);

  under.reset();
  Holder killed = StartHolder();
  ASSERT_EQ(Answer(killed), 'c');
  under = std::make_unique<DriverUnderTest>();
  EXPECT_EQ(Driver().Connect(), 4u);
  // SIGKILL cannot be handled, so no code of the holder runs any more: the lock has to come free
  // without its help for the Connect below to succeed.
  End(killed, SIGKILL);
  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_EQ(Driver().Connect(), 0u) << LastErrorCode();
}

// ---- connect ----

TEST_F(OcmmDriver, ConnectHandsTheStaticSettingsToTheEngineAndGathersTheDriverProperties) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  auto common = Driver().GetDriverProperties();
  // The getter returns the common base type. The cast holds because this driver makes the Sextant
  // kind, and common must stay alive as long as properties is used.
  auto* properties = static_cast<MOcmmDriverProperties*>(common.get());
  EXPECT_EQ(Utf8(properties->DriverVersion), "3.1.4.15");
  EXPECT_EQ(Utf8(properties->InternalName), "OpticalCmmDriver");
  // Both sides are turned into the interface type before comparing, because a base class pointer
  // need not have the address of the whole object.
  EXPECT_EQ(&Engine().Driver(), static_cast<IOcmmDeviceEventConsumer*>(&Driver()));

  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_EQ(Log().Calls(), (std::vector<std::string>{"engine:Connect", "engine:Disconnect"}));
  EXPECT_EQ(Driver().Disconnect(), 0u);
  EXPECT_EQ(Log().Calls().size(), 2u) << "a driver without the lock has nothing to disconnect";
}

TEST_F(OcmmDriver, SetLocaleAppendsTheServerLanguageForTheNextConnect) {
  // No satellite resources here: the status is the failed loading, the switch is
  // appended all the same, empty for a culture the server does not know.
  EXPECT_EQ(Driver().SetLocale(u"xx-XX"), 4u);
  EXPECT_EQ(Utf8(Driver().GetStaticSettings().CorvexCommandLineParameters), "-nosplash -CTRL=tcpserver -LANG=");
  (void)Driver().SetLocale(u"de-DE");
  EXPECT_NE(Utf8(Driver().GetStaticSettings().CorvexCommandLineParameters).find(" -LANG=Deutsch"), std::string::npos);
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  const std::string line = Engine().connectedCommandLine;
  // The switch with its leading space is 14 characters, 7 up to the equals sign and 7 for the
  // language, so this compares the end of the line.
  EXPECT_EQ(line.substr(line.size() - 14), " -LANG=Deutsch");
}

TEST_F(OcmmDriver, ADeviceChangeReachesTheClientsWithTheDeviceDocument) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  MOcmmDeviceProperties reported;
  reported.ActiveProbeSerial = u"YRD-4711";
  Engine().Driver().OnDeviceChangeEvent(reported);
  ASSERT_TRUE(DriverTest::Eventually([&] { return under->sender.DeviceChangeCount() == 1; }));
  const auto changes = under->sender.DeviceChanges();
  EXPECT_EQ(Utf8(MString(changes[0].first)), "Default OCMM device");
  EXPECT_NE(Utf8(MString(changes[0].second)).find("YRD-4711"), std::string::npos);

  // Disconnect forgets the device.
  EXPECT_EQ(Driver().Disconnect(), 0u);
  auto device = Driver().GetDeviceProperties();
  EXPECT_EQ(Utf8(device->ConfigurationIdentity), "");
}

// ---- the client's settings and trigger frequency ----

struct FrequencyCase {
  const char* name;
  bool scanning;
  bool triggering;
  double expected;
  double serverMaximum;
  bool accepted;
  // The rows that are accepted leave these three at 0, because the test returns before it reads
  // them.
  uint32_t shownExpected;  // the refusal's parameters
  uint32_t shownMinimum;
  uint32_t shownMaximum;
};

const FrequencyCase kFrequencyCases[] = {
    {"atTheStaticMinimum", true, true, 25.0, 120.0, true, 0, 0, 0},
    {"atTheServerMaximum", true, true, 120.0, 120.0, true, 0, 0, 0},
    {"justBelowTheMinimum", true, true, 24.99, 120.0, false, 25, 25, 120},
    {"justAboveTheMaximum", true, true, 120.01, 120.0, false, 120, 25, 120},
    {"beforeAnyConfiguration", true, true, 25.0, 0.0, false, 25, 25, 0},
    {"notANumber", true, true, std::numeric_limits<double>::quiet_NaN(), 120.0, false, 0, 25, 120},
    {"tactileIgnoresTheRange", false, true, 500.0, 120.0, true, 0, 0, 0},
    {"untriggeredScanningIgnoresTheRange", true, false, 3.0, 0.0, true, 0, 0, 0},
};

class OcmmDriverFrequency : public OcmmDriverFixture, public ::testing::WithParamInterface<FrequencyCase> {};

TEST_P(OcmmDriverFrequency, IsCheckedOnlyWhenScanningWithTriggers) {
  const FrequencyCase& c = GetParam();
  Engine().maxScanningFrequency = c.serverMaximum;
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  const uint32_t status = Initialise(c.scanning, c.triggering, c.expected, granted);
  if (c.accepted) {
    ASSERT_EQ(status, 0u) << LastErrorCode();
    ASSERT_NE(Driver().GetMeasurementSettings(), nullptr);
    EXPECT_EQ(Driver().GetMeasurementSettings()->ExpectedTriggerFrequency, c.expected) << "stored as given";
    EXPECT_EQ(Driver().GetMeasurementSettings()->Scanning, c.scanning);
    return;
  }
  EXPECT_EQ(status, 4u);
  ASSERT_FALSE(Errors().empty());
  // A copy, because Errors() returns a temporary vector and its elements go with it.
  const MException refused = Errors().back();
  EXPECT_EQ(Code(refused), "MOcmmDriver.ParseMeasurementSettings:TriggerFrequencyNotSupported");
  EXPECT_EQ(RootParameter(refused, u"expectedTriggerFrequency"), std::to_string(c.shownExpected));
  EXPECT_EQ(RootParameter(refused, u"minimumTriggerFrequency"), std::to_string(c.shownMinimum));
  EXPECT_EQ(RootParameter(refused, u"maximumTriggerFrequency"), std::to_string(c.shownMaximum));
  EXPECT_EQ(UserText(refused), "An unspecified internal error occurred.");
  EXPECT_EQ(Driver().GetMeasurementSettings(), nullptr);
  for (const std::string& call : Log().Calls()) EXPECT_EQ(call.find("engine:Start"), std::string::npos);
}

// The row name becomes the end of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, OcmmDriverFrequency, ::testing::ValuesIn(kFrequencyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OcmmDriver, GrantsTheServerMaximumAndTheStaticLimits) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  // The 50.0 asked for plays no part in the grant: the maximum is the engine's 120.0 and the
  // minimum the 25.0 that the range check uses.
  ASSERT_EQ(Initialise(true, true, 50.0, granted), 0u) << LastErrorCode();
  EXPECT_EQ(granted.MaxTriggerFrequency, 120.0);
  EXPECT_EQ(granted.MinTriggerFrequency, 25.0);
  EXPECT_EQ(granted.MaxReconstructedPositions, 1u);
  EXPECT_EQ(granted.TriggerActiveState, 1u);
  EXPECT_EQ(granted.MinPulseWidth, 4000u);
}

TEST_F(OcmmDriver, UnreadableSettingsAndAConsumerOfAnotherKindAreRefused) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  EXPECT_EQ(Driver().Initialise(ocmm_driver_test::MeasurementSettings(true, false, "AstrolabeMeasurementSettings"),
                                ocmm_driver_test::EventSettings("Both"), 25.0, granted, nullptr),
            4u);
  EXPECT_EQ(LastErrorCode(), "MOcmmDriver.ParseMeasurementSettings:ReadFailed");
  EXPECT_EQ(UserText(Errors().back()),
            "Failed to read measurement settings. Settings may be corrupt or in a newer format than supported.");

  // The refusal left the driver in error, and Resume brings it back so that the second refusal is
  // tested by itself.
  EXPECT_EQ(Driver().Resume(), 0u) << LastErrorCode();
  // PlainConsumer fits the parameter type but lacks ICycleConsumerSamplingTool, so the mismatch
  // can only be found at run time; the driver must not keep such a consumer.
  EXPECT_EQ(Initialise(true, false, 25.0, granted, std::make_unique<PlainConsumer>()), 4u);
  EXPECT_EQ(LastErrorCode(), "MOcmmDriver.ParseMeasurementSettings:BadCycleConsumer");
  EXPECT_FALSE(Driver().HasCycleConsumer());
}

// ---- cycles and the latest sample ----

TEST_F(OcmmDriver, CyclesFeedTheConsumerAndTheLatestSampleUntilDisable) {
  const MCycleSamplingTool before = Driver().GetLatestSample();
  EXPECT_TRUE(std::isnan(before.ToolFrame.Values[0]));
  EXPECT_EQ(before.ToolFrame.Status, 0xF00FFFFFu);

  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  std::shared_ptr<ConsumerRecord> record;
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer("client", record)), 0u) << LastErrorCode();
  MCycleSamplingTool cycle;
  cycle.CycleIndex = 7;
  cycle.ToolFrame.Values[0] = 1.5;
  cycle.ToolFrame.Status = 0;
  // One delivery goes to both sinks: the client's raises the count to 1 and the driver's updates
  // the latest sample to index 7.
  Engine().DeliverCycle(cycle);
  EXPECT_EQ(record->Count(), 1u);
  EXPECT_EQ(Driver().GetLatestSample().CycleIndex, 7u);
  EXPECT_EQ(Driver().GetLatestSample().ToolFrame.Values[0], 1.5);

  Log().Clear();
  ASSERT_EQ(Driver().Disable(), 0u) << LastErrorCode();
  EXPECT_EQ(Log().Calls(), (std::vector<std::string>{"engine:Stop", "client:End", "client:deleted"}))
      << "the consumer hears of the end only once no cycle can reach it";
  cycle.CycleIndex = 8;
  Engine().DeliverCycle(cycle);
  EXPECT_EQ(record->Count(), 1u);
  EXPECT_EQ(Driver().GetLatestSample().CycleIndex, 7u) << "the latest sample keeps its value";
  EXPECT_EQ(Driver().GetMeasurementSettings(), nullptr);
}

TEST_F(OcmmDriver, DisconnectWhileRunningEndsTheMeasurementFirst) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  std::shared_ptr<ConsumerRecord> record;
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(false, false, 0.0, granted, Consumer("client", record)), 0u) << LastErrorCode();
  Log().Clear();
  EXPECT_EQ(Driver().Disconnect(), 0u) << LastErrorCode();
  EXPECT_EQ(Log().Calls(),
            (std::vector<std::string>{"engine:Stop", "client:End", "client:deleted", "engine:Disconnect"}));
  EXPECT_FALSE(Driver().HoldsDriverLock());
}

TEST_F(OcmmDriver, ARestartEndsTheOldConsumerAndStartsTheNewOne) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  std::shared_ptr<ConsumerRecord> first;
  std::shared_ptr<ConsumerRecord> second;
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(false, false, 0.0, granted, Consumer("first", first)), 0u) << LastErrorCode();
  Log().Clear();
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer("second", second)), 0u) << LastErrorCode();
  // A restart has no engine:Stop. The old consumer hears of its end first but is deleted only
  // after the new start, because until then the engine still holds the old sinks.
  EXPECT_EQ(Log().Calls(), (std::vector<std::string>{"first:End", "engine:Start scanning", "second:Start",
                                                     "first:deleted"}));
  EXPECT_EQ(Driver().GetState(), MDeviceDriver::kReady);
  EXPECT_TRUE(Driver().GetMeasurementSettings()->Scanning);
  Engine().DeliverCycle(MCycleSamplingTool());
  EXPECT_EQ(second->Count(), 1u);
  EXPECT_EQ(first->Count(), 0u);
}

// The old measurement is ended before the new settings are read, so a refusal cannot go back to
// it: the engine is stopped and both consumers are deleted, the second without ever hearing Start
// or End.
TEST_F(OcmmDriver, AFailedRestartKeepsTheSettingsButNoConsumerAndStopsTheEngineFeedingIt) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  std::shared_ptr<ConsumerRecord> first;
  std::shared_ptr<ConsumerRecord> second;
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(false, true, 30.0, granted, Consumer("first", first)), 0u) << LastErrorCode();
  Log().Clear();
  EXPECT_EQ(Driver().Initialise(ocmm_driver_test::MeasurementSettings(true, true, "Other"),
                                ocmm_driver_test::EventSettings("Both"), 30.0, granted, Consumer("second", second)),
            4u);
  EXPECT_EQ(LastErrorCode(), "MOcmmDriver.ParseMeasurementSettings:ReadFailed");
  EXPECT_EQ(Log().Calls(), (std::vector<std::string>{"first:End", "engine:Stop", "first:deleted", "second:deleted"}));
  EXPECT_FALSE(Driver().HasCycleConsumer());
  ASSERT_NE(Driver().GetMeasurementSettings(), nullptr) << "the earlier settings stay";
  EXPECT_FALSE(Driver().GetMeasurementSettings()->Scanning);
  EXPECT_EQ(Driver().GetMeasurementSettings()->ExpectedTriggerFrequency, 30.0);
  EXPECT_EQ(Engine().ClientSink(), nullptr);
}

// ---- buttons, scan lines and the grouping ----

TEST_F(OcmmDriver, ButtonsZeroAndOneGoThroughTheHelperTheOthersStraightOn) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  IOcmmDeviceEventConsumer& driver = Engine().Driver();
  // Before a measurement only Down of buttons 0 and 1 passes; 2 and 3 always do.
  driver.OnButtonEvent(0, ButtonEvent::ShortUp, nullptr);
  driver.OnButtonEvent(0, ButtonEvent::Down, nullptr);
  driver.OnButtonEvent(1, ButtonEvent::LongUp, nullptr);
  driver.OnButtonEvent(2, ButtonEvent::ShortUp, nullptr);
  driver.OnButtonEvent(3, ButtonEvent::LongUp, nullptr);
  // Of the five events sent three arrive: ShortUp of button 0 and LongUp of button 1 are held
  // back.
  EXPECT_EQ(under->sender.Buttons(), (std::vector<std::pair<uint8_t, uint32_t>>{
                                         {0, ButtonEvent::Down}, {2, ButtonEvent::ShortUp}, {3, ButtonEvent::LongUp}}));

  // A tactile run with the default grouping: a long press of button 0 is a scan line.
  ASSERT_EQ(Initialise(false, false, 0.0), 0u) << LastErrorCode();
  under->sender.Clear();
  // LongDown opens the line at cycle index 0; three increments later LongUp closes it at 3, which
  // gives the pairs {0, 0} and {1, 3}. Both events are used up by the line, so button 0 does not
  // appear among the buttons.
  driver.OnButtonEvent(0, ButtonEvent::LongDown, nullptr);
  for (int i = 0; i < 3; ++i) (void)Engine().Helper().IncrementCycleIndex();
  driver.OnButtonEvent(0, ButtonEvent::LongUp, nullptr);
  // Passes now, unlike the LongUp before the measurement: the engine's start has enabled all
  // button events.
  driver.OnButtonEvent(1, ButtonEvent::ShortUp, nullptr);
  EXPECT_EQ(under->sender.Measurements(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 3}}));
  EXPECT_EQ(under->sender.Buttons(), (std::vector<std::pair<uint8_t, uint32_t>>{{1, ButtonEvent::ShortUp}}));
}

TEST_F(OcmmDriver, TheEventSettingsOfAnInitialiseReachOnlyTheNextStart) {
  ASSERT_EQ(Driver().Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  // The first start still sees the default Both and only then takes Scanning. The restart runs
  // with Scanning and ignores its own SinglePoint. The start after Disable runs with Scanning once
  // more and then leaves SinglePoint in the helper for the next one.
  ASSERT_EQ(Initialise(false, true, 30.0, granted, nullptr, "Scanning"), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(false, true, 30.0, granted, nullptr, "SinglePoint"), 0u) << "a restart reads none";
  ASSERT_EQ(Driver().Disable(), 0u);
  ASSERT_EQ(Initialise(false, true, 30.0, granted, nullptr, "SinglePoint"), 0u) << LastErrorCode();
  EXPECT_EQ(Engine().groupingAtStart, (std::vector<uint32_t>{kGroupingBoth, kGroupingScanning, kGroupingScanning}));
  EXPECT_EQ(Engine().Helper().GetGrouping(), kGroupingSinglePoint);
}

}  // namespace
