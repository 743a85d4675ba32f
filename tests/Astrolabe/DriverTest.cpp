// Astrolabe's driver through the driver-control operations, against the stand-in tray
// it starts itself: connect and the property documents, the driver lock, the
// button-event handler, buttons, frequencies, runs and their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "Astrolabe/Acquisition/MOptotrakAcquisitionThread.h"
#include "Astrolabe/Driver/MOptotrakDriverStates.h"
#include "Platform/Files/FileIo.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "tests/Astrolabe/AstrolabeDriverFixture.h"
#include "tests/support/Exceptions.h"

namespace {

using astrolabe_test::AstrolabeDriverFixture;
using astrolabe_test::kProbeActive;
using astrolabe_test::With;
using astrolabe_test::PlainConsumer;
using test_support::ButtonHandlerDouble;
using test_support::Utf8;
using test_support::WaitUntil;

// Not-a-number compares false with every bound, so a range check has to refuse it on purpose. The
// frequency test sends it as a requested rate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


// Adds to the fixture a typed view of the device's properties and a wait for a state. Both are
// needed because a run works on a thread of its own: what Initialise sets going often shows only
// after the call has returned.
class AstrolabeDriver : public AstrolabeDriverFixture {
 protected:
  // Asks the driver anew on each call, so a caller that polls sees later changes of the probe.
  // Ownership moves from the base pointer to the derived one without a copy. The static_cast is
  // unchecked: it holds only while the driver's property object really is an
  // MOptotrakDeviceProperties.
  std::unique_ptr<MOptotrakDeviceProperties> Device() {
    std::unique_ptr<MCommonDeviceProperties> common = driver->GetDeviceProperties();
    return std::unique_ptr<MOptotrakDeviceProperties>(static_cast<MOptotrakDeviceProperties*>(common.release()));
  }
  // Polls, so it suits a state the driver stays in; one it merely passes through can be missed
  // between two looks. The result says whether the state was seen, and a test that goes on
  // regardless would fail later for an unclear reason.
  bool WaitForState(int32_t state) {
    return WaitUntil([&] { return driver->GetState() == state; });
  }
};

TEST_F(AstrolabeDriver, ConnectFillsThePropertyDocumentsAndRegistersTheHandler) {
  MakeDriver(kProbeActive);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);

  // The cast pointer only borrows; the object lives as long as `common` does.
  auto common = driver->GetDriverProperties();
  auto* properties = static_cast<MOptotrakDriverProperties*>(common.get());
  EXPECT_EQ(Utf8(properties->InternalName), "OptotrakDriver");
  EXPECT_EQ(Utf8(properties->DisplayName), "Zelto Metrology driver for Corvex localizers");
  EXPECT_EQ(Utf8(properties->DriverVersion), "2.5.0.7");
  EXPECT_EQ(Utf8(properties->OptotrakUsbDriverVersion), "1.2.3.4");
  ASSERT_EQ(properties->SupportedDevices.size(), 1u);
  EXPECT_EQ(Utf8(properties->SupportedDevices[0]), "Proseries");

  auto device = Device();
  // The tray's tracker name "Tauro_123" turns up in three shapes: both parts on two lines as the
  // serial number, the first part alone as the display name, and that part joined by an underscore
  // to the probe's name as the configuration identity.
  EXPECT_EQ(Utf8(device->OptotrakInfo.SerialNumber), "Tauro\r\n123");
  EXPECT_TRUE(device->OptotrakInfo.InfoValid);
  EXPECT_EQ(Utf8(device->InternalName), "Proseries");
  EXPECT_EQ(Utf8(device->DisplayName), "Tauro");
  EXPECT_EQ(Utf8(device->ConfigurationIdentity), "Tauro_Multi-Sided Probe");
  EXPECT_EQ(device->ToolStatus, 0u);
  ASSERT_TRUE(device->Buttons);
  ASSERT_EQ(device->Buttons->size(), 4u);
  // The position in this table is the ButtonID that clients receive with a click, so the order
  // counts: button 1 is the "Lumeda function Button".
  const char* expected[4][2] = {{"Lumeda trigger Button", "#FF0000"},
                                {"Lumeda function Button", "#C0C0C0"},
                                {"MSP trigger Button", "#000000"},
                                {"MSP function Button", "#C0C0C0"}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ((*device->Buttons)[i].ButtonID, i);
    EXPECT_EQ(Utf8((*device->Buttons)[i].DisplayName), expected[i][0]);
    EXPECT_EQ(Utf8((*device->Buttons)[i].Colour), expected[i][1]);
  }
  MString document;
  EXPECT_EQ(driver->GetProperties(*driver, document), 0u);
  // The tag is looked for without its closing bracket, so that attributes may follow the name.
  EXPECT_NE(Utf8(document).find("<SerialNumber"), std::string::npos) << Utf8(document);

  // One registration and a cookie other than kSinkNotAdvised show that the handler was both
  // registered and advised. Disconnect has to undo this: the driver then holds no handler, and the
  // count of live handler objects is back at 0, so no reference has leaked.
  EXPECT_EQ(ButtonHandlerDouble::Told().registered.load(), 1);
  EXPECT_NE(driver->GetHandlerCookie(), MOptotrakDriver::kSinkNotAdvised);
  EXPECT_EQ(driver->Disconnect(), 0u);
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kDisconnected);
  EXPECT_FALSE(driver->HasButtonEventHandler());
  EXPECT_EQ(ButtonHandlerDouble::Told().live.load(), 0);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

// With ND_DIR unset the driver falls back to a fixed folder. The variable is cleared before the
// driver is made, so that a setting on the machine running the test cannot reach it.
TEST_F(AstrolabeDriver, TheScannersTipIsADashAndAMissingTipFileLeavesNoCalibration) {
  test_support::ScopedEnv noNdDir("ND_DIR", std::nullopt);
  MakeDriver(kProbeActive);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(Utf8(driver->GetNdDir()), "C:\\NDigital");
  ASSERT_EQ(Initialise(true, false, 25.0), 0u) << LastErrorCode();
  // Initialise returns before the run has switched to the scanner, so the probe's type is polled.
  // Until then the properties can still describe the probe found by Connect, whose radius is 1.5
  // and not 2.0.
  ASSERT_TRUE(WaitUntil([&] { return Utf8(Device()->ProbeInfo.Type) == "ScanTRAKII"; }));
  const auto device = Device();
  EXPECT_EQ(Utf8(device->ProbeInfo.ProbeName), "ScanTRAKII");
  EXPECT_EQ(Utf8(device->ProbeInfo.TipName), "-");
  EXPECT_EQ(Utf8(device->ProbeInfo.LastCalibration), "-");
  EXPECT_EQ(device->ProbeInfo.Radius, 2.0);
  EXPECT_TRUE(device->ProbeInfo.InfoValid);
}

TEST_F(AstrolabeDriver, ATipFileBelowNdDirGivesTheCalibrationTime) {
  const std::filesystem::path ndDir = Root() / "NDigital";
  std::filesystem::create_directories(ndDir / "rigid");
  // The tip file's name is the probe's name, an underscore and the tip's name: "Multi-Sided Probe"
  // and "Multi-Sided Probe Tip" here. The file has to exist before Connect, since the properties
  // are read straight after it.
  const std::string tip = (ndDir / "rigid" / "Multi-Sided Probe_Multi-Sided Probe Tip.tip").string();
  test_support::WriteFile(tip, "tip");
  std::string expected;
  // The expected text comes from the same formatting function, because "%x %X" depends on the
  // locale and a literal would fit one machine only.
  ASSERT_TRUE(Platform::FormatFileModificationTime(tip, "%x %X", 500, expected));
  test_support::ScopedEnv env("ND_DIR", ndDir.string());
  MakeDriver(kProbeActive);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  const auto device = Device();
  EXPECT_EQ(Utf8(device->ProbeInfo.TipName), "Multi-Sided Probe Tip");
  EXPECT_EQ(Utf8(device->ProbeInfo.LastCalibration), expected);
  EXPECT_EQ(device->ProbeInfo.Radius, 1.5);
}

TEST_F(AstrolabeDriver, TrayNamesThatWouldLeaveTheRigidFolderFindNoTipFile) {
  const std::filesystem::path ndDir = Root() / "NDigital";
  std::filesystem::create_directories(ndDir / "rigid");
  // "<ND_DIR>/rigid/../outside_T.tip" exists, but the tray's names are no file names.
  test_support::WriteFile(ndDir / "outside_T.tip", "tip");
  test_support::ScopedEnv env("ND_DIR", ndDir.string());
  // The second message supplies the probe's name, which is reported without its parentheses but
  // otherwise unchanged. Joined with tip "T" it would lead out of "rigid" to the file written
  // above. As that file exists, a calibration of "-" shows that the name was refused and not that
  // a file was missing.
  MakeDriver({"--on-connect NDI 7001 T", "--on-connect NDI 7002 (../outside)", "--on-connect NDI 7003 Probe"});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  const auto device = Device();
  EXPECT_EQ(Utf8(device->ProbeInfo.ProbeName), "../outside");
  EXPECT_EQ(Utf8(device->ProbeInfo.LastCalibration), "-");
}

TEST_F(AstrolabeDriver, ASecondDriverFindsTheDriverInUse) {
  MakeDriver(kProbeActive);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // The second driver reports to a sender of its own, so its refusal is not mixed with the errors
  // of the driver that holds the connection.
  DriverTest::RecordingSender otherSender;
  {
    // The inner scope destroys the refused driver before the holder disconnects and connects
    // again, so the holder's second Connect also shows that the refused one left no claim behind.
    MOptotrakDriver other(&otherSender, std::make_shared<DriverTest::CountingDisconnector>(), nullptr);
    EXPECT_EQ(other.Connect(), 4u);
    ASSERT_EQ(otherSender.Errors().size(), 1u);
    const MException refused = otherSender.Errors()[0];
    EXPECT_TRUE(HasCode(refused, "MOptotrakDriver.ConnectToDevice:DriverInUse"));
    EXPECT_EQ(UserText(refused), "Cannot connect to the system. The driver is in use by another application.");
  }
  // The holder keeps its connection and may connect again.
  EXPECT_EQ(driver->Disconnect(), 0u);
  EXPECT_EQ(driver->Connect(), 0u) << LastErrorCode();
}

// A failed Connect has the driver in kError by the time it returns, so the state is read without a
// wait. The failures of a run, which come from its thread, need WaitForState.
TEST_F(AstrolabeDriver, ARefusingTrayIsNoToolTray) {
  MakeDriver({"--refuse"});
  EXPECT_EQ(driver->Connect(), 4u);
  ASSERT_FALSE(Errors().empty());
  EXPECT_TRUE(LastErrorHas("MOptotrakDriver.ConnectToDevice:NoToolTray")) << LastErrorCode();
  EXPECT_EQ(UserText(Errors().back()), "The following error occurred: Communication with Tooltray could not be opened.");
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kError);
}

TEST_F(AstrolabeDriver, AVersionsFileWithoutTauroKeepsItsCauseBelowTheStartFailure) {
  MakeDriver(kProbeActive);
  // Removed after the driver is made and before Connect, so that the failure arises inside
  // Connect.
  std::filesystem::remove(Platform::Utf16ToUtf8(QVOptotrakVersionSettings::GetDefaultFilePath().Str()));
  EXPECT_EQ(driver->Connect(), 4u);
  ASSERT_FALSE(Errors().empty());
  // Errors form a chain: the last code names the step of Connect that failed, the code below it
  // the cause. Replacing the caught error instead of adding to it would lose the cause.
  const std::string below =
      CodeBelow(Errors().back(), "MOptotrakDriver.ConnectToDevice:UnknownExceptionOccurredStartingTooltray");
  EXPECT_EQ(below, "MStaticSettingsBase.ReadFromFile:OpenFile") << "the caught chain stays below";
}

// One way the handler's setup can go, as the results its three steps return, and what Connect
// makes of it. `name` becomes part of the test's name, so it has to be unique and made of letters
// and digits.
struct HandlerCase {
  const char* name;
  // False takes the handler's class away altogether, so that creation fails for want of a class
  // and not through the result in `create`.
  bool registered;
  HRESULT create;
  HRESULT advise;
  HRESULT registerResult;
  uint32_t status;
  const char* lastCode;   // null: no error
  const char* belowCode;  // the code below the last one
  // Whether the driver still has the handler after Connect. This does not follow from `status`:
  // Connect can succeed without one and fail with one.
  bool handlerHeld;
};

class ButtonEventHandler : public AstrolabeDriver, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(ButtonEventHandler, IsCreatedAdvisedAndRegistered) {
  const HandlerCase& c = GetParam();
  // The class and the results are set before Connect, because Connect is what creates, advises and
  // registers the handler.
  if (!c.registered) ButtonHandlerDouble::RevokeClass();
  ButtonHandlerDouble::Told().create = c.create;
  ButtonHandlerDouble::Told().advise = c.advise;
  ButtonHandlerDouble::Told().registerResult = c.registerResult;
  MakeDriver(kProbeActive);
  EXPECT_EQ(driver->Connect(), c.status);
  EXPECT_EQ(driver->HasButtonEventHandler(), c.handlerHeld);
  // The successful cases leave here. Their belowCode is null as well and must not reach the string
  // comparison at the end.
  if (c.lastCode == nullptr) {
    EXPECT_TRUE(Errors().empty()) << LastErrorCode();
    return;
  }
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(CodeBelow(Errors().back(), c.lastCode), c.belowCode);
}

// The steps differ in weight. A handler that cannot be created fails Connect with status 4,
// whether its class is missing or refuses. A refused advise is no error: Connect returns 0 and the
// handler is dropped. A refused registration fails Connect, yet the handler, by then created and
// advised, is still held.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonEventHandler,
    ::testing::Values(
        HandlerCase{"Registered", true, S_OK, S_OK, S_OK, 0, nullptr, nullptr, true},
        HandlerCase{"NotCreatable", true, E_FAIL, S_OK, S_OK, 4, "MOptotrakDriver.ConnectToDevice:InternalButtonEventConnectFailed",
                    "MOptotrakDriver.ConnectToDevice:CoCreateInstance", false},
        HandlerCase{"NoSuchClass", false, S_OK, S_OK, S_OK, 4, "MOptotrakDriver.ConnectToDevice:InternalButtonEventConnectFailed",
                    "MOptotrakDriver.ConnectToDevice:CoCreateInstance", false},
        HandlerCase{"AdviseRefused", true, S_OK, E_FAIL, S_OK, 0, nullptr, nullptr, false},
        HandlerCase{"RegisterRefused", true, S_OK, S_OK, E_FAIL, 4, "MOptotrakDriver.ConnectToDevice:Register", "MErrorCom.MErrorCom:", true}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

TEST_F(AstrolabeDriver, ButtonsFromTheTrayAndTheHandlerReachTheClients) {
  MakeDriver(With(kProbeActive, {"--after SetProbeMode( CONTINUOUS )=NDI 5002 2 4"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(true, false, 25.0), 0u) << LastErrorCode();
  // Tray button 4 with action 2: button 1, ShortUp.
  ASSERT_TRUE(WaitUntil([&] { return !sender.Buttons().empty(); }));
  EXPECT_EQ(sender.Buttons()[0], (std::pair<uint8_t, uint32_t>(1, 1)));

  // The tray's click has been waited for first, so it is entry 0 and the two clicks fired here are
  // entries 1 and 2.
  ButtonHandlerDouble* handler = ButtonHandlerDouble::Told().last.load();
  ASSERT_NE(handler, nullptr);
  // The action is translated on its way: 6 arrives as 0, while 3 below stays 3. The button number
  // is narrowed to eight bits, so 300 arrives as 300 - 256 = 44.
  EXPECT_EQ(handler->Fire(2, 6), 1u);
  EXPECT_EQ(handler->Fire(300, 3), 1u);
  const auto buttons = sender.Buttons();
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[1], (std::pair<uint8_t, uint32_t>(2, 0)));
  EXPECT_EQ(buttons[2], (std::pair<uint8_t, uint32_t>(44, 3)));
}

TEST_F(AstrolabeDriver, AnExternallyTriggeredTactileRunDropsTheTriggerButtonsClick) {
  // The click to be dropped, button 1, is sent before the one to be kept, button 4. Had it been
  // let through, it would stand first in the list.
  MakeDriver(With(kProbeActive, {"--after SetProbeMode( SINGLE )=NDI 5002 2 1",
                                 "--after SetProbeMode( SINGLE )=NDI 5002 2 4"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(false, true, 21.0, granted, nullptr, "Both"), 0u) << LastErrorCode();
  ASSERT_TRUE(WaitUntil([&] { return !sender.Buttons().empty(); }));
  // That a click does not come cannot be waited for, so the test leaves a late one 100 ms to
  // arrive before it counts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto buttons = sender.Buttons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0], (std::pair<uint8_t, uint32_t>(1, 1)));
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 21.0);
}

TEST_F(AstrolabeDriver, FrequenciesAreCheckedAndCached) {
  MakeDriver(With(kProbeActive, {"--max-rate 60"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();

  // A tactile run does not use the requested rate: 100 is above the tray's 60, yet Initialise
  // succeeds and 21 is cached.
  ASSERT_EQ(Initialise(false, false, 100.0), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 21.0) << "tactile";
  ASSERT_EQ(driver->Disable(), 0u);

  MTriggerProperties granted;
  // With the internal clock 100 is not refused either. The run caches the tray's maximum of 60 and
  // keeps 21 as its own rate; the granted properties pass the 60 on to the caller.
  ASSERT_EQ(Initialise(true, false, 100.0, granted), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMaximumFrequency(), 60.0);
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 21.0);
  EXPECT_EQ(granted.MaxTriggerFrequency, 60.0);
  EXPECT_EQ(granted.MinTriggerFrequency, 0.0);
  EXPECT_EQ(granted.MinPulseWidth, 1000u);
  EXPECT_EQ(granted.MaxReconstructedPositions, 1u);
  EXPECT_EQ(granted.TriggerActiveState, 0u);
  ASSERT_EQ(driver->Disable(), 0u);

  // A requested rate and the whole number the error reports for it. The finite values fit adding a
  // half and cutting off the fraction: 100 gives 100.5 and so 100, -5 gives -4.5 and so -4.
  // Not-a-number is reported as 0.
  struct Refused {
    double expected;
    int32_t parameter;
  };
  // Only the external clock has its rate checked against the range. Each round clears the sender,
  // so that exactly one error belongs to it, and ends with Resume, because the refusal leaves the
  // driver in kError and the next Initialise has to start from a state that accepts it.
  for (const Refused& r : {Refused{100.0, 100}, Refused{kNaN, 0}, Refused{0.0, 0}, Refused{-5.0, -4}}) {
    SCOPED_TRACE(r.expected);
    sender.Clear();
    EXPECT_EQ(Initialise(true, true, r.expected), 4u);
    ASSERT_EQ(Errors().size(), 1u);
    const MException refused = Errors()[0];
    ASSERT_TRUE(HasCode(refused, "MOptotrakDriver.ParseMeasurementSettings:TriggerFrequencyNotSupported"));
    EXPECT_EQ(Utf8(test_support::Parameter(*refused.GetError(0), u"expectedTriggerFrequency")), std::to_string(r.parameter));
    if (r.expected == 100.0) {
      EXPECT_EQ(UserText(refused),
                "Trigger frequency of 100Hz is not supported. The frequency should be between 21 and 60Hz.");
    }
    ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
    ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  }
  // After four refusals a rate inside 21 to 60 is accepted and cached as asked, so nothing of the
  // refused values lingers.
  ASSERT_EQ(Initialise(true, true, 50.0), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 50.0);
}

// No internally clocked run has gone before, so no maximum is cached from one: the limit of 60 has
// to be fetched during this first check. The last call shows that the limit itself is allowed.
TEST_F(AstrolabeDriver, AnExternalClockFirstIsCheckedAgainstTheTraysMaximum) {
  MakeDriver(With(kProbeActive, {"--max-rate 60"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(Initialise(true, true, 100.0), 4u);
  ASSERT_FALSE(Errors().empty());
  EXPECT_EQ(UserText(Errors().back()),
            "Trigger frequency of 100Hz is not supported. The frequency should be between 21 and 60Hz.");
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  ASSERT_EQ(driver->Resume(), 0u) << LastErrorCode();
  EXPECT_EQ(Initialise(true, true, 60.0), 0u) << LastErrorCode();
}

TEST_F(AstrolabeDriver, AnExternalClockNeedsTheTrayInTheBackgroundModeItWasAskedFor) {
  // The tray acknowledges the mode it is asked for but stays in its own.
  MakeDriver(With(kProbeActive, {"--background-locked"}), 3);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(TrayCount("SetBackgroundMode(3)"), 1u);
  EXPECT_EQ(Initialise(true, true, 25.0), 4u);
  EXPECT_TRUE(LastErrorHas("MOptotrakDriver.ParseMeasurementSettings:ThisIsNotExpected")) << LastErrorCode();
}

// The static background mode and the mode the tray is set to: 1 is asked for as 2.
struct BackgroundModeCase {
  uint32_t staticMode;
  // The exact command the tray has to receive, compared as a whole line.
  const char* setLine;
};

// GoogleTest finds this by the type's namespace. Without it a failing case would be printed as raw
// bytes, which include a pointer and so change from run to run.
void PrintTo(const BackgroundModeCase& c, std::ostream* out) { *out << "static mode " << c.staticMode; }

class BackgroundMode : public AstrolabeDriverFixture, public ::testing::WithParamInterface<BackgroundModeCase> {};

// Connect sets the tray's mode once; every initialisation after it finds the tray in the
// mode it was asked for: the external clock runs, and nothing sets the mode again.
TEST_P(BackgroundMode, IsSetOnceAndKeptByEveryInitialisation) {
  MakeDriver(With(kProbeActive, {"--pose-rate 100"}), GetParam().staticMode);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(TrayCount(GetParam().setLine), 1u);

  MTriggerProperties granted;
  // The order external, internal, external matters: the internally clocked run in between must not
  // leave the tray in a mode that the next external one would have to change.
  ASSERT_EQ(Initialise(true, true, 40.0, granted, Consumer()), 0u) << LastErrorCode();
  EXPECT_TRUE(WaitUntil([&] { return log->Count() >= 5; })) << "no externally clocked poses";
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(true, false, 25.0), 0u) << LastErrorCode();
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(true, true, 40.0), 0u) << LastErrorCode();
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();

  size_t sets = 0;
  // rfind with position 0 matches at the start of the line only, so this counts the command
  // whatever mode number it carries.
  for (const std::string& line : TrayLines()) sets += line.rfind("SetBackgroundMode(", 0) == 0 ? 1 : 0;
  EXPECT_EQ(sets, 1u);
  // Asked once by Connect, once by each initialisation, and once more by the internally
  // clocked run for its maximum rate: never again to set it.
  EXPECT_EQ(TrayCount("GetMode(BACKGROUND)"), 5u);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

INSTANTIATE_TEST_SUITE_P(StaticModes, BackgroundMode,
                         ::testing::Values(BackgroundModeCase{1, "SetBackgroundMode(2)"},
                                           BackgroundModeCase{3, "SetBackgroundMode(3)"}),
                         [](const ::testing::TestParamInfo<BackgroundModeCase>& info) {
                           return "Mode" + std::to_string(info.param.staticMode);
                         });

TEST_F(AstrolabeDriver, UnreadableSettingsAndAConsumerWithoutTheSamplingInterfaceAreRefused) {
  MakeDriver(kProbeActive);
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  // Well-formed settings whose version is 2. They are refused as a whole, with a text that allows
  // for a newer format, and not read as far as they can be understood.
  const MString otherVersion(u"<MFilerTaggedXml><AstrolabeMeasurementSettings><Version type=\"uint\">2</Version>"
                             u"<Scanning type=\"bool\">1</Scanning><Triggering type=\"bool\">0</Triggering>"
                             u"</AstrolabeMeasurementSettings></MFilerTaggedXml>");
  EXPECT_EQ(driver->Initialise(otherVersion, MString(), 25.0, granted, nullptr), 4u);
  EXPECT_TRUE(LastErrorHas("MOptotrakDriver.ParseMeasurementSettings:ReadFailed")) << LastErrorCode();
  EXPECT_EQ(UserText(Errors().back()),
            "Failed to read measurement settings. Settings may be corrupt or in a newer format than supported.");
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  ASSERT_EQ(driver->Resume(), 0u);
  // The settings are readable this time, so the consumer is the only thing left to refuse.
  EXPECT_EQ(Initialise(true, false, 25.0, granted, std::make_unique<PlainConsumer>()), 4u);
  EXPECT_TRUE(LastErrorHas("MOptotrakDriver.ParseMeasurementSettings:BadCycleConsumer")) << LastErrorCode();
}

TEST_F(AstrolabeDriver, AScannerThatCannotBeSelectedEntersRunningThenError) {
  MakeDriver({"--no-tools"});
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // The scanner is selected by the run's thread, after Running has been entered. Initialise can
  // therefore report success for a run that fails a moment later, and callers learn of it through
  // the state and the error.
  EXPECT_EQ(Initialise(true, false, 25.0), 0u) << "Running is entered";
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  EXPECT_TRUE(LastErrorHas("MOptotrakAcquisitionThread.ThreadFunction:SelectLumedaFailure")) << LastErrorCode();
  const auto states = sender.StateChanges();
  // Guards the index size() - 2 below, which would wrap round with fewer than two changes. Only
  // the last two are compared, since earlier ones belong to Connect and Initialise.
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[states.size() - 2], 3u);
  EXPECT_EQ(states.back(), 5u);
}

TEST_F(AstrolabeDriver, RunningWithoutMeasurementSettingsIsRefused) {
  MakeDriver();
  // The state is built by hand on a driver that was never initialised, which is the only way here
  // to enter it without settings. It throws instead of reporting to the sender.
  MOptotrakDriverStateRunning running(driver.get());
  const MException e = test_support::CaughtFrom([&] { running.OnStateEntry(); });
  EXPECT_EQ(DriverTest::LastCode(e), u"MOptotrakDriverStateRunning.OnStateEntry:NoMeasurementSettings");
}

TEST_F(AstrolabeDriver, ATrayMaximumBelowTheCachedRateLowersTheRateAndTheRunGoesOn) {
  // The repeated option gives the tray's successive answers: 80 for the external run, 40 by the
  // time the internal run asks.
  MakeDriver(With(kProbeActive, {"--max-rate 80", "--max-rate 80", "--max-rate 40", "--pose-rate 50"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  ASSERT_EQ(Initialise(true, true, 60.0), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMaximumFrequency(), 80.0);
  ASSERT_EQ(driver->Disable(), 0u) << LastErrorCode();
  // The external run ends with the LEDs off, then the clock stopped.
  const std::vector<std::string> lines = TrayLines();
  // Searched from the back, as the last stop is the one that ended this run.
  const auto stop = std::find(lines.rbegin(), lines.rend(), "ExternalClockStop");
  ASSERT_NE(stop, lines.rend());
  // Turns the reverse iterator into a forward index: with ten lines and the stop in the last, rend
  // - stop is 10 and the index 9. The check for at least 4 keeps the range of four lines before it
  // inside the vector.
  const size_t at = static_cast<size_t>(lines.rend() - stop) - 1;
  ASSERT_GE(at, 4u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(at) - 4, lines.begin() + static_cast<long>(at)),
            (std::vector<std::string>{"SetVLED(2,0)", "SetVLED(4,0)", "SetVLED(3,0)", "SetVLED(5,0)"}));

  ASSERT_EQ(Initialise(true, false, 60.0), 0u) << LastErrorCode();
  EXPECT_EQ(driver->GetCachedMeasurementFrequency(), 60.0);
  // The run's thread sends the lower of the cached 60 and the tray's 40. Lowering the rate is not
  // an error: the driver is still in kReady afterwards, with nothing reported.
  ASSERT_TRUE(WaitUntil([&] { return TrayCount("SetProbeRate( 40.000000 )") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kReady);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

TEST_F(AstrolabeDriver, InvalidPosesSwitchTheLedsOnceAndGiveAnInvalidLatestSample) {
  MakeDriver(With(kProbeActive, {"--pose-kind invalid", "--pose-rate 100"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // The preview (Idle) samples the latest pose.
  ASSERT_TRUE(WaitUntil([&] { return TrayCount("SetVLED(5,1)") == 1; }));
  // At 100 poses a second some twenty more invalid poses arrive in this time. Each finds the LEDs
  // already in the right state and must not send the commands again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(TrayCount("SetVLED(5,1)"), 1u) << "state 3, once";
  EXPECT_EQ(TrayCount("SetVLED(3,1)"), 1u);
  const MCycleSamplingTool latest = driver->GetLatestSample();
  EXPECT_EQ(latest.MountFrame.Status, 0xF00FFFFFu);
  EXPECT_TRUE(std::isnan(latest.MountFrame.Values[9]));

  // The consumer makes this run deliver its cycles to the log. The trigger properties are a
  // temporary that lives to the end of the statement, enough for a caller that does not read them.
  ASSERT_EQ(Initialise(true, true, 50.0, *std::make_unique<MTriggerProperties>(), Consumer()), 0u) << LastErrorCode();
  ASSERT_TRUE(WaitUntil([&] { return TrayCount("SetVLED(5,2)") == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(TrayCount("SetVLED(5,2)"), 1u) << "state 6, once";
  // An assertion and not an expectation, because back() on an empty list is undefined.
  ASSERT_GT(log->Count(), 0u);
  EXPECT_EQ(log->Cycles().back().MountFrame.Status, 0xF00FFFFFu);
}

TEST_F(AstrolabeDriver, ARunTellsItsConsumerOfItsStartAndEndOnce) {
  MakeDriver(With(kProbeActive, {"--pose-rate 100"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer()), 0u) << LastErrorCode();
  ASSERT_TRUE(WaitUntil([&] { return log->Count() >= 5; }));
  // The end must have been told by the time Disable returns, as the counters are read without a
  // wait. Counts of exactly 1 also rule out a second telling from another path.
  ASSERT_EQ(driver->Disable(), 0u);
  EXPECT_EQ(log->starts.load(), 1);
  EXPECT_EQ(log->ends.load(), 1);
  // Scanning cycles carry the tray's frame numbers, one after the other.
  const auto cycles = log->Cycles();
  // Neighbours are compared and not absolute numbers, since a run may begin at any frame. A
  // dropped, doubled or reordered cycle breaks the chain.
  for (size_t i = 1; i < cycles.size(); ++i) EXPECT_EQ(cycles[i].CycleIndex, cycles[i - 1].CycleIndex + 1);
  EXPECT_EQ(cycles[0].MountFrame.Status, 0u);
  EXPECT_EQ(cycles[0].ToolFrame.Status, 0xF00B0000u);
}

TEST_F(AstrolabeDriver, APreviewWithoutConsumerKeepsNoBacklog) {
  MakeDriver(With(kProbeActive, {"--pose-rate 400"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // A run leaves the tray in continuous mode: its poses are queued from then on.
  ASSERT_EQ(Initialise(true, false, 25.0), 0u) << LastErrorCode();
  ASSERT_EQ(driver->Disable(), 0u);
  // 400 poses a second for 1.5 seconds make 600. A preview that took one pose per look and left
  // the others queued would end far above the limit of 100.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Losing the tray ends the preview at once, without waiting for replies that would
  // queue more poses: what is left is what the preview left.
  EndTrays();
  ASSERT_TRUE(WaitUntil([&] { return driver->GetState() == MDeviceDriver::kError; }));
  EXPECT_LT(driver->GetToolTrayClient()->GetQueuedPoseCount(), 100u) << "600 poses came in during the preview";
}

}  // namespace

namespace {

// A consumer that fails the way no driver code expects.
class ThrowingConsumer : public ICycleConsumerSamplingTool {
 public:
  // The start and end calls do nothing, so the run begins normally and breaks at its first cycle,
  // inside the acquisition thread.
  void OnMeasurementStart() override {}
  void OnMeasurementEnd() override {}
  void ProgressiveSamplingManifoldPush() override {}
  void ProgressiveSamplingManifoldPop() override {}
  // A standard exception and not an MException, so a handler for the driver's own errors alone
  // would not catch it.
  void OnCycleSamplingTool(const MCycleSamplingTool&) override { throw std::runtime_error("consumer broke"); }
};

TEST_F(AstrolabeDriver, AnUnexpectedExceptionEndsTheRunAsAnErrorOfTheThread) {
  MakeDriver(With(kProbeActive, {"--pose-rate 100"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, std::make_unique<ThrowingConsumer>()), 0u) << LastErrorCode();
  // An exception that left the thread's function would end the whole process. It has to be turned
  // into an error and the state kError, from which Resume then succeeds.
  ASSERT_TRUE(WaitForState(MDeviceDriver::kError));
  EXPECT_TRUE(LastErrorHas("MOptotrakAcquisitionThread.ThreadFunction:UnexpectedException")) << LastErrorCode();
  EXPECT_EQ(driver->Resume(), 0u) << LastErrorCode();
}

TEST_F(AstrolabeDriver, APriorityThatCannotBeSetIsLoggedAndTheRunGoesOn) {
  MakeDriver(With(kProbeActive, {"--pose-rate 100"}));
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  // The 150 is the thread priority that cannot be set. The driver is called directly because the
  // settings have to be built with that value. Cycles still reach the consumer, and no error is
  // sent to the client.
  ASSERT_EQ(driver->Initialise(test_support::AstrolabeMeasurementSettings(true, false, 150),
                               test_support::AstrolabeMeasurementEventSettings("Both"), 25.0, granted, Consumer()),
            0u)
      << LastErrorCode();
  ASSERT_TRUE(WaitUntil([&] { return log->Count() >= 5; }));
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kReady);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

}  // namespace
