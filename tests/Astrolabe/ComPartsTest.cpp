// Astrolabe's own parts of its COM classes: the supported devices, the state check of
// the three extra calibration operations, and the latest data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "Astrolabe/Com/AstrolabeStartUp.h"
#include "Astrolabe/Com/OptotrakCalibrationOperations.h"
#include "Astrolabe/Com/OptotrakLatestData.h"
#include "BasicLib/MErrorFormatter.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Utf8.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using test_support::Utf8;

// ---- the extra calibration operations over the driver's states ----

struct StateCase {
  const char* name;
  // The driver's own constant, not the COM one: the case named Running expects kReady here.
  int32_t state;
  std::vector<std::string> trayOptions;
  // The cases throw away the results of the calls they make. Whether the state was reached is
  // decided by the check after reach.
  std::function<void(MOptotrakDriver&)> reach;
  bool available;
};

// Works on the driver itself, without a COM object, so a refusal arrives as an exception and not
// as an HRESULT.
class CalibrationOperations : public AstrolabeDriverFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(CalibrationOperations, AnswerOnlyInIdleAndBusyAndChangeNothing) {
  const StateCase& c = GetParam();
  MakeDriver(c.trayOptions);
  c.reach(*driver);
  ASSERT_EQ(driver->GetState(), c.state) << LastErrorCode();
  // Counted once the state is reached, because getting there may report errors of its own, as a
  // refused connection can. Only what the checks add matters.
  const size_t errorsBefore = Errors().size();
  for (const auto operation : {OptotrakCalibrationOperation::CalibrateActiveProbe,
                               OptotrakCalibrationOperation::EditProfileSettings,
                               OptotrakCalibrationOperation::SpecialFunctions}) {
    const std::string name = CalibrationOperationName(operation);
    if (c.available) {
      EXPECT_NO_THROW(CheckCalibrationOperationAvailable(*driver, operation)) << name;
    } else {
      // Caught by hand because the error code has to be examined as well as the fact that
      // something was thrown. ADD_FAILURE does not end the test, so the remaining operations are
      // still tried.
      try {
        CheckCalibrationOperationAvailable(*driver, operation);
        ADD_FAILURE() << name << " passed";
      } catch (const MException& refused) {
        // The operation's name is part of the code, so SpecialFunctions must give
        // "MOptotrakDriver.SpecialFunctions:NotAvailableInCurrentState".
        EXPECT_EQ(Utf8(refused.GetError(0)->GetCode()), "MOptotrakDriver." + name + ":NotAvailableInCurrentState");
      }
    }
    // Checked after each operation, so a change of state is tied to the one that caused it.
    EXPECT_EQ(driver->GetState(), c.state);
  }
  EXPECT_EQ(Errors().size(), errorsBefore) << "nothing reaches the clients";
}

// Shared by the cases other than Error, which needs a tray that refuses the connection.
const std::vector<std::string> kTray = {"--on-connect NDI 7003 Multi-Sided Probe"};

INSTANTIATE_TEST_SUITE_P(
    States, CalibrationOperations,
    ::testing::Values(
        StateCase{"Disconnected", MDeviceDriver::kDisconnected, kTray, [](MOptotrakDriver&) {}, false},
        StateCase{"Idle", MDeviceDriver::kIdle, kTray, [](MOptotrakDriver& d) { (void)d.Connect(); }, true},
        StateCase{"Busy", MDeviceDriver::kBusy, kTray,
                  [](MOptotrakDriver& d) {
                    (void)d.Connect();
                    (void)d.Block();
                  },
                  true},
        StateCase{"Running", MDeviceDriver::kReady, kTray,
                  [](MOptotrakDriver& d) {
                    (void)d.Connect();
                    MTriggerProperties granted;
                    (void)d.Initialise(test_support::AstrolabeMeasurementSettings(false, false),
                                       test_support::AstrolabeMeasurementEventSettings("Both"), 0.0, granted, nullptr);
                  },
                  false},
        StateCase{"Error", MDeviceDriver::kError, {"--refuse"}, [](MOptotrakDriver& d) { (void)d.Connect(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- latest data ----

class LatestData : public AstrolabeDriverFixture {};

TEST_F(LatestData, ANullOutputIsAnInvalidArgumentAndNothingIsWritten) {
  MakeDriver();
  MSampledFrame frame1{};
  MSampledValue value{};
  MSampledFrame frame2{};
  // 77 serves as a mark. Each call has two usable outputs beside the null one, so the marks
  // survive only if the three pointers are checked before anything is copied.
  frame1.Status = frame2.Status = value.Status = 77;
  EXPECT_EQ(CopyOptotrakLatestData(*driver, nullptr, &value, &frame2), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyOptotrakLatestData(*driver, &frame1, nullptr, &frame2), DRIVER_E_INVALIDARG);
  EXPECT_EQ(CopyOptotrakLatestData(*driver, &frame1, &value, nullptr), DRIVER_E_INVALIDARG);
  EXPECT_EQ(frame1.Status, 77u);
  EXPECT_EQ(value.Status, 77u);
  EXPECT_EQ(frame2.Status, 77u);
}

TEST_F(LatestData, ProbeFrameTipRadiusAndScannerFrameOfTheLatestSample) {
  MakeDriver();
  MSampledFrame frame1;
  MSampledValue value;
  MSampledFrame frame2;
  // Before any sample: nothing measured.
  ASSERT_EQ(CopyOptotrakLatestData(*driver, &frame1, &value, &frame2), S_OK);
  // Without a sample the call still succeeds. The caller has to tell from the status, or from the
  // NaN values, that there is no measurement.
  EXPECT_TRUE(std::isnan(frame1.Values[0]));
  EXPECT_EQ(frame1.Status, kStatusNeverMeasured);
  EXPECT_EQ(value.Status, kStatusNeverMeasured);
  EXPECT_EQ(frame2.Status, kStatusNeverMeasured);

  MCycleSamplingTool sample;
  // Every element gets its own value and the two frames opposite signs, so a shifted index or
  // swapped frames would show: Values[3] must be 4.0 in frame1 and -4.0 in frame2.
  for (int i = 0; i < 12; ++i) {
    sample.ToolFrame.Values[i] = i + 1.0;
    sample.MountFrame.Values[i] = -(i + 1.0);
  }
  sample.ToolFrame.Status = 0;
  sample.MountFrame.Status = 0xF00B0000u;
  sample.TipRadius = {1.5, 0};
  driver->OnCycleSamplingTool(sample);
  // The second copy goes into a record full of 0xAB, so bytes the copy leaves out keep that value.
  // Copying member by member would not be sure to clear the padding.
  std::memset(&frame1, 0xAB, sizeof frame1);
  ASSERT_EQ(CopyOptotrakLatestData(*driver, &frame1, &value, &frame2), S_OK);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(frame1.Values[i], i + 1.0);
    EXPECT_EQ(frame2.Values[i], -(i + 1.0));
  }
  EXPECT_EQ(frame1.Status, 0u);
  EXPECT_EQ(frame2.Status, 0xF00B0000u);
  EXPECT_EQ(value.Value, 1.5);
  EXPECT_EQ(value.Status, 0u);
  // No stale bytes in the padding behind the status word.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&frame1);
  // Starts just behind Status and runs to the end of the record. With twelve doubles in front,
  // Status lies at offset 96 and the bytes checked are 100 to 103.
  for (size_t i = offsetof(MSampledFrame, Status) + sizeof(uint32_t); i < sizeof frame1; ++i) EXPECT_EQ(bytes[i], 0);
}

// ---- start-up ----

TEST(AstrolabeStartUp, UserTextsOfTheMappedErrorsAndTheDefault) {
  // Registered twice on purpose: a repeated start-up must neither fail nor alter the texts.
  RegisterAstrolabeStartUp();
  RegisterAstrolabeStartUp();
  const struct {
    const char16_t* code;
    // Values the text takes in by name; fixed texts have none. With 300, 1 and 55 the frequency
    // text reads "300Hz is not supported" and "between 1 and 55Hz".
    std::vector<std::pair<const char16_t*, MString>> parameters;
    const char* text;
  } cases[] = {
      {u"MOptotrakDriver.ParseMeasurementSettings:ReadFailed", {},
       "Failed to read measurement settings. Settings may be corrupt or in a newer format than supported."},
      {u"MOptotrakDriver.ConnectToDevice:DriverInUse", {},
       "Cannot connect to the system. The driver is in use by another application."},
      {u"MOptotrakDriver.ParseMeasurementSettings:TriggerFrequencyNotSupported",
       {{u"expectedTriggerFrequency", u"300"}, {u"minimumTriggerFrequency", u"1"}, {u"maximumTriggerFrequency", u"55"}},
       "Trigger frequency of 300Hz is not supported. The frequency should be between 1 and 55Hz."},
      {u"MOptotrakDriver.ConnectToDevice:NoToolTray", {{u"errorCode", u"no tray"}},
       "The following error occurred: no tray."},
      {u"CToolTrayClient.ProcessIncoming:ConfigurationChangedReevaluateFrequency", {},
       "A hardware configuration change was detected resulting in a possible frame rate mismatch.\nTo rematch frame "
       "rates, please stop the current scan and then resume the scan."},
      {u"MOptotrakAcquisitionThread.ThreadFunction:SelectMSPFailure", {},
       "Cannot connect to the Multi-Sided Probe.\nPlease check hardware connections."},
      {u"CToolTrayClient.CheckConnection:TcpErrorOccured", {}, "Ethernet socket error. Unable to connect to ToolTray."},
      {u"MOptotrakDriver.ConnectToDevice:Unknown", {}, "An unspecified internal error occurred."},
      {u"MOptotrakDriver.CalibrateActiveProbe:NotAvailableInCurrentState", {}, "An unspecified internal error occurred."},
  };
  // The last two codes have no text of their own and get the default. One of them is the state
  // refusal of a calibration operation, so a user shown that error sees the general message, while
  // the code itself stays in the error.
  for (const auto& c : cases) {
    MError error(c.code);
    for (const auto& [name, value] : c.parameters) error.AddParameter(name, value);
    EXPECT_EQ(Utf8(MErrorFormatter::GetInstance().Format(MException(error))), c.text) << Utf8(MString(c.code));
  }
}

}  // namespace
