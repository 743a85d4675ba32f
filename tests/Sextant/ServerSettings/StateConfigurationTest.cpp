// What each engine state asks of the server's settings, the trigger periods, and the
// settings file kept between sessions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "Sextant/ServerSettings/CorvexSettingsFile.h"
#include "Sextant/ServerSettings/StateConfigurations.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"
#include "tests/support/Exceptions.h"
#include "tests/support/TempRoot.h"

namespace server_settings_test {
namespace {

using test_support::CaughtFrom;
using test_support::LastParameter;
using test_support::RootCode;

// Both period functions refuse with this code, the external one and the internal one, and so does
// the scanning configurator when it passes the refusal on.
constexpr char16_t kInvalidPeriod[] = u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:InvalidTriggerPeriod";

// The two frequencies keep their defaults; tests that depend on a trigger or scanning frequency
// set it themselves.
MOcmmMeasurementSettings Measurement(bool scanning, bool triggering) {
  MOcmmMeasurementSettings measurement;
  measurement.Scanning = scanning;
  measurement.Triggering = triggering;
  return measurement;
}

// Settings as a server with a Stylon, a Lumeda probe and `cameras` available cameras
// sends them.
CorvexSettings ServerSettings(int cameras) {
  CorvexSettings settings;
  settings.ProbeSelection.SelectedStylonSerialNumber = "S-1";
  settings.ProbeSelection.SelectedLumedaProbeSerialNumber = "L-1";
  // Every camera gets its own serial number, C0, C1 and so on, so ServerSettings(3) really holds
  // three cameras, as the settings file test counts them.
  for (int i = 0; i < cameras; ++i) {
    ZEzavidSpecificSettings camera;
    camera.CameraSerialNumber = "C" + std::to_string(i);
    camera.IsAvailable = true;
    settings.CameraSetup.SetCameraSpecificSettings(camera);
  }
  return settings;
}

// GoogleTest builds a new fixture for each test, so `first` starts fresh every time. Configurators
// made within one test share it, which is how a test can imitate several configurators in one
// process.
class StateConfiguration : public testing::Test {
 protected:
  StateConfiguration() { RegisterCorvexLibClasses(); }
  MFirstTactileConfiguration first;
};

// ---- Inactive ----

TEST_F(StateConfiguration, InactiveShowsTheWholeToolbarAndLetsTheServerSwitchProbes) {
  CorvexSettings settings = ServerSettings(2);
  // Starts from the opposite value, so the check for true below proves that the call wrote the
  // flag.
  settings.ToolbarConfiguration.EnableToolbar = false;
  EXPECT_TRUE(ConfigureInactiveCorvexSettings(settings));
  const CToolbarConfig& toolbar = settings.ToolbarConfiguration;
  for (const int32_t flag : {toolbar.EnableStart, toolbar.EnableProbeCal, toolbar.EnableVeyraReference,
                             toolbar.EnableInitMarkers, toolbar.EnableJump, toolbar.EnablePreTouch, toolbar.EnableDynRef,
                             toolbar.EnableWorkPiece, toolbar.EnableAssistant, toolbar.EnableSettings})
    EXPECT_EQ(flag, 1);
  // Image mode and exit take 2 where the other buttons take 1, so they cannot join the loop above.
  EXPECT_EQ(toolbar.EnableImageMode, 2);
  EXPECT_EQ(toolbar.EnableExit, 2);
  EXPECT_TRUE(toolbar.EnableToolbar);
  for (const int32_t word : {toolbar.EnableStart_AL, toolbar.EnableProbeCal_AL, toolbar.EnableVeyraReference_AL,
                             toolbar.EnableInitMarkers_AL, toolbar.EnableJump_AL, toolbar.EnablePreTouch_AL,
                             toolbar.EnableDynRef_AL, toolbar.EnableWorkPiece_AL, toolbar.EnableImageMode_AL,
                             toolbar.EnableAssistant_AL, toolbar.EnableSettings_AL, toolbar.EnableExit_AL})
    EXPECT_EQ(word, 192);
  const KProbeSettings& stylon = settings.Stylon;
  EXPECT_TRUE(stylon.AllowActiveProbeSwitching);
  EXPECT_TRUE(stylon.AlwaysReuse);
  EXPECT_EQ(stylon.ScanButtonMode, 3);
  EXPECT_FALSE(stylon.ToAutoSetActiveProbe);
  for (const int32_t word : {stylon.AllowActiveProbeSwitching_AL, stylon.AlwaysReuse_AL, stylon.ScanButtonMode_AL,
                             stylon.ToAutoSetActiveProbe_AL})
    EXPECT_EQ(word, 192);
  // No probe is preselected here, although the settings name both a Stylon and a Lumeda probe. The
  // tactile state selects "S-1" with type 0 and the scanning state "L-1" with type 1.
  EXPECT_EQ(settings.ProbeSelection.SelectedActiveProbeSerialNumber, "");
  EXPECT_EQ(settings.ProbeSelection.ProbeModelType, 3);
}

// ---- ActiveTactile ----

TEST_F(StateConfiguration, TactilePresetFollowsTheTriggerAndLosesStartForGoodWithOneCamera) {
  MActiveTactileConfigurator tactile(first);
  CorvexSettings settings = ServerSettings(2);
  const MOcmmMeasurementSettings triggered = Measurement(false, true);
  const MOcmmMeasurementSettings untriggered = Measurement(false, false);
  tactile.Configure(&triggered, settings, kGroupingBoth);
  // The whole toolbar is compared with the preset, so a field the configurator forgets to set
  // shows up here too.
  EXPECT_EQ(settings.ToolbarConfiguration, ActiveTactileToolbarPreset(true));
  tactile.Configure(&untriggered, settings, kGroupingBoth);
  EXPECT_EQ(settings.ToolbarConfiguration, ActiveTactileToolbarPreset(false));
  // With two cameras the start button stays on. This is the reference for the loss checked below.
  EXPECT_EQ(settings.ToolbarConfiguration.EnableStart, 1);

  CorvexSettings oneCamera = ServerSettings(1);
  // One available camera is too few for the start button. The call also leaves a mark outside
  // `oneCamera`: the next call gets the two-camera settings again and still ends with EnableStart
  // at 0.
  tactile.Configure(&untriggered, oneCamera, kGroupingBoth);
  EXPECT_EQ(oneCamera.ToolbarConfiguration.EnableStart, 0);
  // A second camera later does not bring the button back.
  tactile.Configure(&untriggered, settings, kGroupingBoth);
  EXPECT_EQ(settings.ToolbarConfiguration.EnableStart, 0);
  // Just the start button is lost; the toolbar as a whole stays enabled.
  EXPECT_TRUE(settings.ToolbarConfiguration.EnableToolbar);
}

TEST_F(StateConfiguration, TactileSwitchesReuseOffAtTheProcessesFirstCallOnly) {
  MActiveTactileConfigurator tactile(first);
  // `later` shares `first` with `tactile`. Once one of them has made the first call, the other
  // counts as a later caller, even though it has never configured anything itself.
  MActiveTactileConfigurator later(first);
  const MOcmmMeasurementSettings measurement = Measurement(false, false);
  CorvexSettings settings = ServerSettings(2);
  settings.Stylon.AlwaysReuse = true;
  // An arbitrary marker: switching reuse off must change the flag and leave its _AL companion at
  // 7.
  settings.Stylon.AlwaysReuse_AL = 7;
  tactile.Configure(&measurement, settings, kGroupingBoth);
  EXPECT_FALSE(settings.Stylon.AlwaysReuse);
  EXPECT_EQ(settings.Stylon.AlwaysReuse_AL, 7);
  // Reuse is switched on again before each call. Neither the configurator that made the first call
  // nor the one that has not been used yet may switch it off a second time.
  for (MActiveTactileConfigurator* configurator : {&tactile, &later}) {
    settings.Stylon.AlwaysReuse = true;
    configurator->Configure(&measurement, settings, kGroupingBoth);
    EXPECT_TRUE(settings.Stylon.AlwaysReuse);
  }
}

TEST_F(StateConfiguration, TactileScanButtonFollowsTriggerAndGrouping) {
  struct Case {
    bool triggered;
    uint32_t grouping;
    int32_t before;
    int32_t after;
  };
  // Without a trigger the mode becomes 3. With a trigger, single point and both give 0, while
  // scanning turns any other value into 3 but leaves 0 alone: 1 becomes 3, and 0 stays 0.
  const Case cases[] = {
      {true, kGroupingSinglePoint, 3, 0}, {true, kGroupingBoth, 3, 0}, {true, kGroupingScanning, 3, 3},
      {true, kGroupingScanning, 1, 3},    {true, kGroupingScanning, 0, 0}, {false, kGroupingBoth, 0, 3},
      {false, kGroupingSinglePoint, 3, 3},
  };
  MActiveTactileConfigurator tactile(first);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.triggered << " " << c.grouping << " " << c.before);
    const MOcmmMeasurementSettings measurement = Measurement(false, c.triggered);
    CorvexSettings settings = ServerSettings(2);
    // Set after ServerSettings has built the object, because the result for triggered scanning
    // depends on the mode found on entry.
    settings.Stylon.ScanButtonMode = c.before;
    // The result is not checked here, since other fields such as the toolbar and the probe
    // selection also count as changes. The second call below is the one that has to report false.
    tactile.Configure(&measurement, settings, c.grouping);
    EXPECT_EQ(settings.Stylon.ScanButtonMode, c.after);
    // Settings already configured: nothing to send again.
    EXPECT_FALSE(tactile.Configure(&measurement, settings, c.grouping));
    EXPECT_EQ(settings.Stylon.ScanButtonMode, c.after);
  }
}

TEST_F(StateConfiguration, TactileReportsNoChangeWhenTheServerAlreadyMatches) {
  MActiveTactileConfigurator tactile(first);
  const MOcmmMeasurementSettings measurement = Measurement(false, true);
  CorvexSettings settings = ServerSettings(2);
  // Both flags start opposite to what the tactile state wants, so the first call has something to
  // change and has to return true.
  settings.Stylon.AllowActiveProbeSwitching = true;
  settings.Stylon.ToAutoSetActiveProbe = true;
  EXPECT_TRUE(tactile.Configure(&measurement, settings, kGroupingBoth));
  EXPECT_FALSE(settings.Stylon.AllowActiveProbeSwitching);
  EXPECT_FALSE(settings.Stylon.ToAutoSetActiveProbe);
  EXPECT_EQ(settings.ProbeSelection.SelectedActiveProbeSerialNumber, "S-1");
  EXPECT_EQ(settings.ProbeSelection.ProbeModelType, 0);
  // The return value tells the caller whether anything needs sending. An unchanged second call has
  // to give false, or the same settings would be sent over and over.
  EXPECT_FALSE(tactile.Configure(&measurement, settings, kGroupingBoth));
}

TEST_F(StateConfiguration, TactileNeedsAStylonAndMeasurementSettings) {
  MActiveTactileConfigurator tactile(first);
  const MOcmmMeasurementSettings measurement = Measurement(false, false);
  // Default settings carry no Stylon serial number, which is what triggers the NoStylon refusal.
  CorvexSettings settings;
  EXPECT_EQ(RootCode(CaughtFrom([&] { tactile.Configure(&measurement, settings, kGroupingBoth); })),
            u"MOcmmCommunicationStateActiveTactile.ConfigureCorvexSettings:NoStylon");
  // These settings still lack a Stylon, yet the code is ArgumentNull: the null check comes before
  // the probe check.
  EXPECT_EQ(RootCode(CaughtFrom([&] { tactile.Configure(nullptr, settings, kGroupingBoth); })),
            u"MOcmmCommunicationStateActiveTactile.ConfigureCorvexSettings:ArgumentNull");
}

// ---- ActiveScanning ----

TEST_F(StateConfiguration, ExternalTriggerPeriodLeavesRoomForTheGreyZone) {
  struct Case {
    double frequency;
    int32_t greyZone;
    int32_t period;
  };
  // P = 1e6 / f - G, then 1e6 / (1e6 / P * 1.1), truncated.
  const Case cases[] = {{100.0, 1000, 8181}, {100.0, 0, 9090}, {25.0, 1000, 35454}, {78.0, 1000, 10745}};
  // Traced for 100 Hz and a grey zone of 1000: 1e6 / 100 - 1000 = 9000, and 9000 / 1.1 = 8181.8,
  // truncated to 8181. For 78 Hz it is 12820.5 - 1000 = 11820.5, then 10745.9, which gives 10745.
  // Rounding instead of truncating would fail both.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frequency);
    EXPECT_EQ(ExternalTriggerCyclePeriodUs(c.frequency, c.greyZone), c.period);
  }
  // Refused are a zero and a negative frequency, and grey zones that use up the period: at 100 Hz
  // the period is 10000, so a grey zone of 10000 leaves 0 and 20000 leaves -10000. The first
  // element names std::pair so that the type of the list can be deduced.
  for (const auto& row : {std::pair{0.0, 1000}, {-5.0, 0}, {100.0, 10000}, {100.0, 20000}}) {
    // Plain variables instead of structured bindings, which a lambda cannot capture before C++20.
    const double frequency = row.first;
    const int32_t greyZone = row.second;
    SCOPED_TRACE(frequency);
    const MException e = CaughtFrom([&] { ExternalTriggerCyclePeriodUs(frequency, greyZone); });
    EXPECT_EQ(RootCode(e), kInvalidPeriod);
    // The exception carries the grey zone as decimal text, also when the frequency is the cause,
    // as in the first two rows.
    EXPECT_EQ(LastParameter(e, u"greyZoneLength"), MString(std::to_string(greyZone).c_str()));
  }
  // The internal period is simply 1e6 / f, with no grey zone and no 1.1 factor: 1e6 / 25 = 40000,
  // and 1e6 / 30 = 33333.3 is cut to 33333.
  EXPECT_EQ(InternalTriggerCyclePeriodUs(25.0), 40000);
  EXPECT_EQ(InternalTriggerCyclePeriodUs(30.0), 33333);
  EXPECT_EQ(RootCode(CaughtFrom([] { InternalTriggerCyclePeriodUs(0.0); })), kInvalidPeriod);
}

TEST_F(StateConfiguration, ScanningSetsTheLumedaProbeAndItsTriggers) {
  // The grey zone comes from a callable handed to the constructor and is not part of the settings.
  // Here it is fixed at 1000, so 100 Hz gives the 8181 worked out in the period test.
  MActiveScanningConfigurator scanning([] { return 1000; });
  MOcmmMeasurementSettings triggered = Measurement(true, true);
  triggered.ExpectedTriggerFrequency = 100.0;
  CorvexSettings settings = ServerSettings(2);
  settings.Stylon.AllowActiveProbeSwitching = true;
  // Leftovers of an internally triggered scan. The configurator has to clear both, otherwise
  // internal and external triggering would be set at the same time.
  settings.LumedaProbe.InternalTriggerCyclePeriod_us = 5;
  settings.LumedaProbe.UseInternalTriggers = true;
  EXPECT_TRUE(scanning.Configure(&triggered, settings));
  EXPECT_EQ(settings.ToolbarConfiguration, ActiveScanningToolbarPreset(true));
  EXPECT_FALSE(settings.Stylon.AllowActiveProbeSwitching);
  EXPECT_EQ(settings.Stylon.ScanButtonMode, 3);
  EXPECT_EQ(settings.ProbeSelection.SelectedActiveProbeSerialNumber, "L-1");
  EXPECT_EQ(settings.ProbeSelection.ProbeModelType, 1);
  EXPECT_EQ(settings.LumedaProbe.ExternalTriggerCyclePeriod_us, 8181);
  EXPECT_EQ(settings.LumedaProbe.InternalTriggerCyclePeriod_us, 0);
  EXPECT_FALSE(settings.LumedaProbe.UseInternalTriggers);
  // The fixture never sets this field, so equality with a default object shows that the
  // configurator changed the period but left its _AL companion alone.
  EXPECT_EQ(settings.LumedaProbe.ExternalTriggerCyclePeriod_us_AL, LumedaProbeSettings().ExternalTriggerCyclePeriod_us_AL);

  // The same settings object goes on from the triggered setup, so the external period has to fall
  // from 8181 to 0. The second round moves the internal period from 40000 to 33333, which is why
  // both calls report a change.
  for (const auto& [frequency, period] : {std::pair{25.0, 40000}, {30.0, 33333}}) {
    MOcmmMeasurementSettings untriggered = Measurement(true, false);
    untriggered.ScanningFrequency = frequency;
    EXPECT_TRUE(scanning.Configure(&untriggered, settings));
    EXPECT_EQ(settings.ToolbarConfiguration, ActiveScanningToolbarPreset(false));
    EXPECT_EQ(settings.LumedaProbe.InternalTriggerCyclePeriod_us, period);
    EXPECT_EQ(settings.LumedaProbe.ExternalTriggerCyclePeriod_us, 0);
    EXPECT_TRUE(settings.LumedaProbe.UseInternalTriggers);
  }
}

TEST_F(StateConfiguration, ScanningRefusalsLeaveTheSettingsAsTheyWere) {
  // At 100 Hz the period is 10000 microseconds, so this grey zone leaves 0 and the external period
  // is refused.
  MActiveScanningConfigurator scanning([] { return 10000; });
  MOcmmMeasurementSettings triggered = Measurement(true, true);
  triggered.ExpectedTriggerFrequency = 100.0;
  CorvexSettings settings = ServerSettings(2);
  // A successful call would set 3. Finding 1 afterwards, and still no selected probe, shows that
  // the period is worked out before anything is written to the settings.
  settings.Stylon.ScanButtonMode = 1;
  const MException e = CaughtFrom([&] { scanning.Configure(&triggered, settings); });
  EXPECT_EQ(RootCode(e), kInvalidPeriod);
  EXPECT_EQ(LastParameter(e, u"greyZoneLength"), MString(u"10000"));
  EXPECT_EQ(settings.Stylon.ScanButtonMode, 1);
  EXPECT_EQ(settings.ProbeSelection.SelectedActiveProbeSerialNumber, "");

  CorvexSettings noLumeda;
  // The grey zone of 10000 would be refused here as well, but the code reported is NoLumedaProbe:
  // the probe is checked before the period is worked out.
  EXPECT_EQ(RootCode(CaughtFrom([&] { scanning.Configure(&triggered, noLumeda); })),
            u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:NoLumedaProbe");
  EXPECT_EQ(RootCode(CaughtFrom([&] { scanning.Configure(nullptr, settings); })),
            u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:ArgumentNull");
}

// ---- the settings file ----

class SettingsFile : public StateConfiguration {
 protected:
  // Some calls need std::string and others MString, so the path is built once here and converted
  // in Path. Neither creates the file or any folder.
  std::string PathText(const char* name) const { return (std::filesystem::path(folder.Path()) / name).string(); }
  MString Path(const char* name) const { return MString(PathText(name).c_str()); }
  test_support::TempFolder folder;
};

TEST_F(SettingsFile, WhatADisconnectWritesTheNextConnectReads) {
  CorvexSettings written = ServerSettings(3);
  written.Stylon.ScanButtonMode = 2;
  written.NexboxIpAddress = "10.0.0.7";
  // Saving and loading are a pair that must agree on the file's form. The values checked below
  // come from three places: a probe, a plain member and the camera list.
  SaveCorvexSettingsFile(Path("CorvexSettings.xml"), written);
  CorvexSettings read;
  LoadCorvexSettingsFile(Path("CorvexSettings.xml"), read);
  EXPECT_EQ(read.Stylon.ScanButtonMode, 2);
  EXPECT_EQ(read.NexboxIpAddress, "10.0.0.7");
  EXPECT_EQ(read.CameraSetup.GetCameraCount(), 3u);

  // A second write replaces the first.
  written.Stylon.ScanButtonMode = 1;
  // Goes to the same path on purpose. If saving appended to the file or kept an existing one, the
  // mode read back would not be 1.
  SaveCorvexSettingsFile(Path("CorvexSettings.xml"), written);
  LoadCorvexSettingsFile(Path("CorvexSettings.xml"), read);
  EXPECT_EQ(read.Stylon.ScanButtonMode, 1);
}

TEST_F(SettingsFile, MissingOrForeignFilesFailTheConnectAndUnwritableOnesTheDisconnect) {
  CorvexSettings settings;
  EXPECT_EQ(test_support::LastCode(CaughtFrom([&] { LoadCorvexSettingsFile(Path("missing.xml"), settings); })),
            u"MOcmmCommunication.ConnectToHardware:Open");
  // The temporary stream closes at the end of this statement, so the cut-off tag is on disk before
  // it is loaded. Text that is not well-formed already fails with the Open code and never gets as
  // far as Read.
  std::ofstream(PathText("broken.xml")) << "<KArchiveXML";
  EXPECT_EQ(test_support::LastCode(CaughtFrom([&] { LoadCorvexSettingsFile(Path("broken.xml"), settings); })),
            u"MOcmmCommunication.ConnectToHardware:Open");
  // The full form, as sent to the server, is not the file's form.
  KArchiveXML full(PathText("full.xml"), "");
  // Opened for writing here. The file has to be closed before the load below, so that a complete
  // and well-formed document is refused for its form and not for being cut short.
  ASSERT_EQ(full.Open(false), 0);
  ASSERT_EQ(settings.WriteObject(&full), 0);
  ASSERT_EQ(full.Close(), 0);
  // This file opens without trouble, unlike the two above, and fails one step later with the Read
  // code.
  EXPECT_EQ(test_support::LastCode(CaughtFrom([&] { LoadCorvexSettingsFile(Path("full.xml"), settings); })),
            u"MOcmmCommunication.ConnectToHardware:Read");

  // Saving does not create missing parent folders. The failure is reported under
  // DisconnectFromHardware, the counterpart of the ConnectToHardware codes used when loading.
  EXPECT_EQ(test_support::LastCode(
                CaughtFrom([&] { SaveCorvexSettingsFile(Path("no-such-folder/CorvexSettings.xml"), settings); })),
            u"MOcmmCommunication.DisconnectFromHardware:Open");
}

}  // namespace
}  // namespace server_settings_test
