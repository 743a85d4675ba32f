/*
 * Edits a CorvexSettings object to suit the engine's state; nothing here talks to the server, and
 * the returned bool tells the caller whether there is something to send. The idle function
 * overwrites its values outright. The tactile configurator compares first and writes what differs,
 * while the scanning configurator checks its input and computes a trigger period before it
 * overwrites. They share the toolbar preset builder and the helper that writes a value together
 * with its _AL word. Both configurators keep their presets between calls, so an earlier
 * measurement can affect a later one.
 */
#include "Sextant/ServerSettings/StateConfigurations.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"

namespace {

// These names head the error texts that the header documents, so renaming one changes what callers
// see.
constexpr char kTactileClass[] = "MOcmmCommunicationStateActiveTactile";
constexpr char kScanningClass[] = "MOcmmCommunicationStateActiveScanning";
// Runs during static initialisation; the second name is registered only if the first call returns
// true.
[[maybe_unused]] const bool g_classNamesRegistered = RegisterClassName(kTactileClass) &&
                                                     RegisterClassName(kScanningClass);

constexpr double kMicrosecondsPerSecond = 1000000.0;
// The external trigger runs the server's cycle this much faster than the client's
// trigger, so that no trigger finds the cycle still busy.
constexpr double kExternalTriggerMargin = 1.1;

// The server's scan button: 0 sends every scanned point, 3 leaves scanning to the
// client's own trigger.
constexpr int32_t kScanButtonPerPoint = 0;
constexpr int32_t kScanButtonOff = 3;
constexpr uint32_t kActiveProbeStylon = 0;
constexpr uint32_t kActiveProbeLumeda = 1;
constexpr uint32_t kActiveProbeNone = 3;

// MakePreset's callers fill this by position. Twelve neighbours are plain ints, so a field
// inserted in the middle shifts the later values without a compile error. The untriggered scanning
// list, for instance, reads start 1, probeCal 0, veyraReference 1, initMarkers 1, jump 0, and so
// on up to exit 2.
struct ToolbarValues {
  int32_t start, probeCal, veyraReference, initMarkers, jump, preTouch, dynRef, workPiece, imageMode, assistant,
      settings, exit;
  bool toolbar;
};

CToolbarConfig MakePreset(const ToolbarValues& v) {
  CToolbarConfig preset;
  // Pairs each button's field in the local preset with its value, so a new button needs an entry
  // here and one in the _AL list below.
  const std::pair<int32_t*, int32_t> flags[] = {
      {&preset.EnableStart, v.start},         {&preset.EnableProbeCal, v.probeCal},
      {&preset.EnableVeyraReference, v.veyraReference}, {&preset.EnableInitMarkers, v.initMarkers},
      {&preset.EnableJump, v.jump},           {&preset.EnablePreTouch, v.preTouch},
      {&preset.EnableDynRef, v.dynRef},       {&preset.EnableWorkPiece, v.workPiece},
      {&preset.EnableImageMode, v.imageMode}, {&preset.EnableAssistant, v.assistant},
      {&preset.EnableSettings, v.settings},   {&preset.EnableExit, v.exit},
  };
  for (const auto& [flag, value] : flags) *flag = value;
  // Every button word gets 192, even where the button itself is 0: a disabled button is also a
  // value the driver sets.
  for (int32_t* word : {&preset.EnableStart_AL, &preset.EnableProbeCal_AL, &preset.EnableVeyraReference_AL,
                        &preset.EnableInitMarkers_AL, &preset.EnableJump_AL, &preset.EnablePreTouch_AL,
                        &preset.EnableDynRef_AL, &preset.EnableWorkPiece_AL, &preset.EnableImageMode_AL,
                        &preset.EnableAssistant_AL, &preset.EnableSettings_AL, &preset.EnableExit_AL})
    *word = kDriverSetWord;
  preset.EnableToolbar = v.toolbar;
  return preset;
}

// Writes value and word together so that neither is forgotten. Both Value parameters take part in
// deduction, so the constant passed must have exactly the field's type.
template <class Value>
void SetDriven(Value& value, int32_t& word, Value to) {
  value = to;
  word = kDriverSetWord;
}

// Preset A loses its Start button for good once a measurement without trigger found
// fewer than two cameras: the server cannot start a measurement of its own then.
const CToolbarConfig& ChoosePreset(const MOcmmMeasurementSettings& measurement, const CorvexSettings& settings,
                                   CToolbarConfig& presetA, const CToolbarConfig& presetB) {
  // Returns before the cameras are counted, so a triggered measurement never alters either preset.
  if (measurement.Triggering) return presetB;
  if (settings.CameraSetup.GetNumberOfAvailableCameras() < 2) presetA.EnableStart = 0;
  return presetA;
}

// Being noreturn, it lets the period functions carry on after a failed check without a return
// value of their own. There is no object to report, hence the nullptr.
[[noreturn]] void RaiseInvalidTriggerPeriod(double frequency, int32_t greyZoneLength) {
  static MDiagnosticsLocation location(kScanningClass, "ConfigureCorvexSettings");
  MString frequencyText;
  frequencyText.Format(u"%lf", frequency);
  RaiseRootError(location, nullptr, __LINE__, u"InvalidTriggerPeriod",
                 {MRaiseParameter(u"expectedTriggerFrequency", frequencyText),
                  MRaiseParameter(u"greyZoneLength", greyZoneLength)});
}

// A period in µs as the server's int, or nothing when it is not a positive one.
bool ToPeriod(double microseconds, int32_t& period) {
  // The negated comparison also turns away NaN. The upper bound has to be tested before the cast,
  // because converting a double outside the int range is undefined.
  if (!(microseconds >= 0.0) || microseconds >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return false;
  period = static_cast<int32_t>(microseconds);
  return true;
}

int32_t LoadGreyZoneLength() { return LoadExposureCalculatorSettings(std::string()).GreyZoneLength; }

}  // namespace

// Same values as the untriggered tactile preset, so going from idle to such a measurement with two
// or more cameras causes no toolbar change by itself.
CToolbarConfig InactiveToolbarPreset() { return MakePreset({1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, true}); }

// Triggering changes just two things: Start goes to 0 and the toolbar is switched off.
CToolbarConfig ActiveTactileToolbarPreset(bool triggered) {
  return triggered ? MakePreset({0, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, false})
                   : MakePreset({1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, true});
}

// Triggered scanning turns off every button except image mode and exit, which stay at 2 as in the
// other presets.
CToolbarConfig ActiveScanningToolbarPreset(bool triggered) {
  return triggered ? MakePreset({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2, false})
                   : MakePreset({1, 0, 1, 1, 0, 0, 1, 1, 2, 0, 1, 2, true});
}

// Takes the grey zone off the trigger period, then shortens the rest by the margin. At 50 Hz with
// a grey zone of 4000 µs, 20000 - 4000 leaves 16000 µs, or 62.5 Hz; times 1.1 that is 68.75 Hz,
// which gives 14545 µs after truncation.
int32_t ExternalTriggerCyclePeriodUs(double expectedFrequency, int32_t greyZoneLength) {
  // A frequency of 0 would give an infinite period, a grey zone as long as the trigger
  // period a negative one: the server must never get either.
  if (!(expectedFrequency > 0.0)) RaiseInvalidTriggerPeriod(expectedFrequency, greyZoneLength);
  const double period = kMicrosecondsPerSecond / expectedFrequency - static_cast<double>(greyZoneLength);
  // At 50 Hz a grey zone of 20000 µs leaves exactly 0 and is refused here, before the next line
  // divides by the period.
  if (!(period > 0.0)) RaiseInvalidTriggerPeriod(expectedFrequency, greyZoneLength);
  const double cycleFrequency = kMicrosecondsPerSecond / period * kExternalTriggerMargin;
  int32_t result = 0;
  // Catches very low frequencies: 0.0001 Hz gives about 9.09e9 µs, more than an int32_t holds.
  if (!ToPeriod(kMicrosecondsPerSecond / cycleFrequency, result))
    RaiseInvalidTriggerPeriod(expectedFrequency, greyZoneLength);
  return result;
}

int32_t InternalTriggerCyclePeriodUs(double scanningFrequency) {
  static MDiagnosticsLocation location(kScanningClass, "ConfigureCorvexSettings");
  int32_t result = 0;
  // The frequency test comes first and short-circuits, so 0, negative values and NaN never reach
  // the division. The default of 25 Hz gives 40000 µs.
  if (!(scanningFrequency > 0.0) || !ToPeriod(kMicrosecondsPerSecond / scanningFrequency, result)) {
    MString frequencyText;
    frequencyText.Format(u"%lf", scanningFrequency);
    RaiseRootError(location, nullptr, __LINE__, u"InvalidTriggerPeriod", u"scanningFrequency", frequencyText);
  }
  return result;
}

// Leaves AlwaysReuse and AllowActiveProbeSwitching on; a later tactile configuration finds
// switching on and turns it off again.
bool ConfigureInactiveCorvexSettings(CorvexSettings& settings) {
  settings.ToolbarConfiguration = InactiveToolbarPreset();
  KProbeSettings& stylon = settings.Stylon;
  SetDriven(stylon.AllowActiveProbeSwitching, stylon.AllowActiveProbeSwitching_AL, true);
  SetDriven(stylon.AlwaysReuse, stylon.AlwaysReuse_AL, true);
  SetDriven(stylon.ScanButtonMode, stylon.ScanButtonMode_AL, kScanButtonOff);
  SetDriven(stylon.ToAutoSetActiveProbe, stylon.ToAutoSetActiveProbe_AL, false);
  settings.ProbeSelection.SetSelectedActiveProbe(std::string(), kActiveProbeNone);
  return true;
}

// exchange returns the old flag while setting it, so the first call sees false and yields true,
// and later calls yield false. Nothing resets it.
bool MFirstTactileConfiguration::Take() { return !std::exchange(m_taken, true); }

// Configurators built without an argument share this mark, so creating another one does not bring
// the first-time switch back.
MFirstTactileConfiguration& MFirstTactileConfiguration::Process() {
  static MFirstTactileConfiguration mark;
  return mark;
}

// The mark is held by reference and must outlive the configurator. The presets are this object's
// own copies, so a Start button lost here stays on in other instances.
MActiveTactileConfigurator::MActiveTactileConfigurator(MFirstTactileConfiguration& first)
    : m_first(first), m_presetA(ActiveTactileToolbarPreset(false)), m_presetB(ActiveTactileToolbarPreset(true)) {}

bool MActiveTactileConfigurator::Configure(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings,
                                           uint32_t groupingMode) {
  static MDiagnosticsLocation location(kTactileClass, "ConfigureCorvexSettings");
  if (measurement == nullptr) RaiseRootError(location, this, __LINE__, u"ArgumentNull");
  bool changed = false;
  const CToolbarConfig& preset = ChoosePreset(*measurement, settings, m_presetA, m_presetB);
  if (!(settings.ToolbarConfiguration == preset)) {
    settings.ToolbarConfiguration = preset;
    changed = true;
  }
  KProbeSettings& stylon = settings.Stylon;
  if (stylon.AllowActiveProbeSwitching) {
    SetDriven(stylon.AllowActiveProbeSwitching, stylon.AllowActiveProbeSwitching_AL, false);
    changed = true;
  }
  // The process's first tactile measurement must not reuse a tip a previous run left.
  if (m_first.Take() && stylon.AlwaysReuse) {
    stylon.AlwaysReuse = false;
    changed = true;
  }
  // A per-point button stays per point while triggered; only a mode that differs from
  // the target counts as a change, or the start loop would write the settings each pass.
  int32_t scanButtonMode = kScanButtonOff;
  if (measurement->Triggering) {
    const bool perPoint = groupingMode == kGroupingSinglePoint || groupingMode == kGroupingBoth;
    // With neither grouping in force, a triggered measurement keeps mode 0 if the settings have
    // it, and any other mode becomes 3. Untriggered, the target is 3 whatever was set.
    if (perPoint || stylon.ScanButtonMode == kScanButtonPerPoint) scanButtonMode = kScanButtonPerPoint;
  }
  if (stylon.ScanButtonMode != scanButtonMode) {
    SetDriven(stylon.ScanButtonMode, stylon.ScanButtonMode_AL, scanButtonMode);
    changed = true;
  }
  if (stylon.ToAutoSetActiveProbe) {
    SetDriven(stylon.ToAutoSetActiveProbe, stylon.ToAutoSetActiveProbe_AL, false);
    changed = true;
  }
  const std::string serial = settings.ProbeSelection.GetSelectedStylonSerialNumber();
  if (serial.empty()) RaiseRootError(location, this, __LINE__, u"NoStylon");
  // Only the serial number is compared; when it already matches, the selection is left alone and
  // counts as unchanged.
  if (settings.ProbeSelection.GetSelectedActiveProbeSerialNumber() != serial) {
    settings.ProbeSelection.SetSelectedActiveProbe(serial, kActiveProbeStylon);
    changed = true;
  }
  return changed;
}

// An empty source is replaced by the loader, so m_greyZone can be called without a check.
// Construction does not read the grey zone; each triggered Configure asks for it.
MActiveScanningConfigurator::MActiveScanningConfigurator(GreyZoneSource greyZone)
    : m_greyZone(greyZone ? std::move(greyZone) : GreyZoneSource(LoadGreyZoneLength)),
      m_presetA(ActiveScanningToolbarPreset(false)),
      m_presetB(ActiveScanningToolbarPreset(true)) {}

bool MActiveScanningConfigurator::Configure(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) {
  static MDiagnosticsLocation location(kScanningClass, "ConfigureCorvexSettings");
  if (measurement == nullptr) RaiseRootError(location, this, __LINE__, u"ArgumentNull");
  const CToolbarConfig& preset = ChoosePreset(*measurement, settings, m_presetA, m_presetB);
  const std::string lumeda = settings.ProbeSelection.GetSelectedLumedaProbeSerialNumber();
  if (lumeda.empty()) RaiseRootError(location, this, __LINE__, u"NoLumedaProbe");
  // The periods are worked out before anything changes, so a refusal leaves the
  // settings as they were.
  int32_t external = 0;
  int32_t internal = 0;
  // Just one period is computed and the other goes out as 0. Triggered at 50 Hz with a grey zone
  // of 4000 µs, the settings get external 14545, internal 0 and UseInternalTriggers false.
  if (measurement->Triggering)
    external = ExternalTriggerCyclePeriodUs(measurement->ExpectedTriggerFrequency, m_greyZone());
  else
    internal = InternalTriggerCyclePeriodUs(measurement->ScanningFrequency);

  settings.ToolbarConfiguration = preset;
  KProbeSettings& stylon = settings.Stylon;
  SetDriven(stylon.AllowActiveProbeSwitching, stylon.AllowActiveProbeSwitching_AL, false);
  SetDriven(stylon.ScanButtonMode, stylon.ScanButtonMode_AL, kScanButtonOff);
  SetDriven(stylon.ToAutoSetActiveProbe, stylon.ToAutoSetActiveProbe_AL, false);
  settings.ProbeSelection.SetSelectedActiveProbe(lumeda, kActiveProbeLumeda);
  settings.LumedaProbe.ExternalTriggerCyclePeriod_us = external;
  settings.LumedaProbe.InternalTriggerCyclePeriod_us = internal;
  settings.LumedaProbe.UseInternalTriggers = !measurement->Triggering;
  return true;
}
