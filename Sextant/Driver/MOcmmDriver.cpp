/*
 * Turns the framework's device hooks into calls on one communication engine, and the engine's
 * callbacks into client events. A connect claims the machine-wide lock and hands the engine a copy
 * of the static settings; a start first parses the client's parameters into the stored settings
 * and cycle consumer, then lets the engine measure. Ending runs the other way: the engine stops,
 * the consumer it fed is destroyed, the engine disconnects and the lock is released. The engine is
 * given the consumer only as a raw pointer, so these orders must be kept.
 */
#include "Sextant/Driver/MOcmmDriver.h"

#include <cmath>
#include <limits>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MMutexGuard.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MResourceLocale.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "Sextant/Driver/MOcmmDriverStates.h"
#include "Sextant/Errors/SextantUserTexts.h"

namespace {

// Runs the registrations while this file's statics are initialised. The && chain stops at the
// first call that returns false.
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(MOcmmDriver::kClassName) && RegisterClassName("MOcmmDriverStateDisconnected") &&
    RegisterClassName("MOcmmDriverStateIdle") && RegisterClassName("MOcmmDriverStateBusy") &&
    RegisterClassName("MOcmmDriverStateRunning") && RegisterClassName("MOcmmDriverStateInterrupted") &&
    RegisterClassName("MOcmmDriverStateError");

// A frequency as the refusal shows it: rounded half up and cut to a u32. Values no u32
// holds (negative, too large, not a number) show as its nearest end, 0 for NaN.
uint32_t FrequencyParameter(double frequency) {
  // Adding a half before the cut does the rounding: 59.5 becomes 60.0 and gives 60, 1000.4 becomes
  // 1000.9 and gives 1000.
  const double rounded = frequency + 0.5;
  // The negated test also catches NaN, for which >= is false. Both range tests must precede the
  // cast, since converting a double outside the u32 range is undefined.
  if (!(rounded >= 0.0)) return 0;
  if (rounded >= static_cast<double>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(rounded);
}

}  // namespace

MOcmmDriver::MOcmmDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                         ::IThreadErrorHandler* finalErrorHandler, const MOcmmCommunicationFactory& communication)
    : MDeviceDriver(sender, std::move(disconnector), finalErrorHandler), m_lock(MString(u"MOcmmDriver")) {
  static MDiagnosticsLocation location(kClassName, "MOcmmDriver");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogConstruction();
  // Must precede LoadStringResource, which asks for a text id from the table registered here.
  RegisterSextantUserTexts();
  m_deviceDisplayName = MResourceLocale::LoadStringResource(kSextantDeviceDisplayNameText);

  SetStateObject(kDisconnected, std::make_unique<MOcmmDriverStateDisconnected>(this));
  SetStateObject(kIdle, std::make_unique<MOcmmDriverStateIdle>(this));
  SetStateObject(kBusy, std::make_unique<MOcmmDriverStateBusy>(this));
  // The framework's Ready slot is filled by the Running state; both names mean the same state.
  SetStateObject(kReady, std::make_unique<MOcmmDriverStateRunning>(this));
  SetStateObject(kInterrupted, std::make_unique<MOcmmDriverStateInterrupted>(this));
  SetStateObject(kError, std::make_unique<MOcmmDriverStateError>(this));

  // The helper is wired up before the engine is made, because the factory receives it as one of
  // the engine's report targets.
  m_helper.SetButtonEventConsumer(this);
  m_helper.SetButtonStateHelper(&m_buttonDispatch);
  m_helper.AddMeasurementEventConsumer(this);
  m_communication = communication(MOcmmCommunicationWiring{&GetThreadErrorHandler(), &GetRecoverableErrorHandler(),
                                                           &m_helper, &m_buttonDispatch});
  if (!m_communication) RaiseRootError(location, this, __LINE__, u"NoCommunication");

  auto settings = std::make_unique<MOcmmStaticSettings>();
  settings->ReadOrGenerateFileWithDefaultsIfNotExist(MOcmmStaticSettings::GetDefaultFilePath(), settings.get());
  m_staticSettings = std::move(settings);
}

// Abort comes first, but the engine is destroyed only after Shutdown: a hook that still runs uses
// m_communication without a null check. An exception leaving a destructor would end the process,
// so a failed removal of the consumer is dismissed.
MOcmmDriver::~MOcmmDriver() {
  static MDiagnosticsLocation location(kClassName, "~MOcmmDriver");
  if (m_communication) m_communication->Abort();
  // m_buttonDispatch is declared after m_helper and so is destroyed before it; the helper must not
  // keep a pointer to it.
  m_helper.SetButtonStateHelper(nullptr);
  try {
    m_helper.RemoveMeasurementEventConsumer(this);
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  Shutdown(true);
  m_lock.Release();
  // The engine's thread feeds the consumer and the latest sample: it goes first.
  m_communication.reset();
  m_measurementSettings.reset();
  m_cycleConsumer = nullptr;
  m_cycleConsumerOwner.reset();
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
}

uint32_t MOcmmDriver::SetLocale(const MString& culture) {
  {
    // The braces end the guard before the base class is called. The change reaches the engine with
    // the copy the next ConnectToDevice takes.
    MMutexGuard guard(m_staticSettingsMutex);
    if (m_staticSettings) m_staticSettings->SetLocale(culture);
  }
  return MDeviceDriver::SetLocale(culture);
}

MOcmmStaticSettings MOcmmDriver::GetStaticSettings() {
  MMutexGuard guard(m_staticSettingsMutex);
  // The returned copy is built before the guard is destroyed, so it is made under the mutex.
  // Without settings the caller gets a default-constructed object.
  return m_staticSettings ? *m_staticSettings : MOcmmStaticSettings();
}

// ---- device hooks ----

void MOcmmDriver::ConnectToDevice(IStateChangeParameters* /*parameters*/) {
  static MDiagnosticsLocation location(kClassName, "ConnectToDevice");
  MDiagnosticsObjectScope scope(location, this);
  m_lock.Claim(location, this);
  // The copy lets Connect run with no mutex held, while SetLocale on another thread changes the
  // original.
  std::unique_ptr<MOcmmStaticSettings> settings;
  {
    MMutexGuard guard(m_staticSettingsMutex);
    if (m_staticSettings) settings = std::make_unique<MOcmmStaticSettings>(*m_staticSettings);
  }
  if (!settings) RaiseRootError(location, this, __LINE__, u"NoStaticSettings");
  // A failure from here on keeps the lock: a Resume connects again under it, and only
  // Disconnect lets it go.
  m_communication->Connect(*settings, this);
  m_properties.GatherDriverProperties();
}

void MOcmmDriver::DisconnectFromDevice() {
  static MDiagnosticsLocation location(kClassName, "DisconnectFromDevice");
  MDiagnosticsObjectScope scope(location, this);
  // The lock doubles as the mark of a connect: not owned means there is nothing to undo, so a
  // repeated call returns here.
  if (!m_lock.IsOwned()) return;
  m_properties.DropDeviceProperties();
  // The framework disconnects from Ready without disabling first, and the engine
  // disconnects only while it does not measure: end the measurement here. A stop the
  // engine refuses (it stopped already, or failed) leaves the disconnect to decide.
  if (m_measurementSettings || m_cycleConsumerOwner) {
    try {
      DisableDevice();
    } catch (const MException& e) {
      DismissError(location, this, __LINE__, e);
    }
  }
  // An engine that refuses the disconnect (aborted for good after a failure) must not
  // keep the machine-wide lock: no application could connect until this object dies.
  try {
    m_communication->Disconnect();
  } catch (...) {
    m_lock.Release();
    throw;
  }
  m_lock.Release();
}

void MOcmmDriver::InitialiseDevice(IStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "InitialiseDevice");
  MDiagnosticsObjectScope scope(location, this);
  // The cast gives null both for a null pointer and for parameters of another type, so one check
  // refuses both.
  auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
  if (measurement == nullptr) RaiseRootError(location, this, __LINE__, u"InvalidParameters");
  ParseMeasurementSettings(*measurement);
  // The consumer hears of the start before the engine can feed it a cycle. It is null when the
  // client supplied none.
  if (m_cycleConsumerOwner) m_cycleConsumerOwner->OnMeasurementStart();
  m_communication->StartMeasurement(*m_measurementSettings, m_cycleConsumer, this);
  // After the start: the grouping of this call reaches the server with the next start.
  m_helper.SetSettings(measurement->GetMeasurementEventSettings());
}

void MOcmmDriver::ReinitialiseDevice(IStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "ReinitialiseDevice");
  MDiagnosticsObjectScope scope(location, this);
  // The local keeps the old consumer alive until this method ends, because the engine may go on
  // feeding it through its raw pointer until the restart replaces that pointer.
  std::unique_ptr<ICycleConsumer> previous = std::move(m_cycleConsumerOwner);
  m_cycleConsumer = nullptr;
  if (previous) previous->OnMeasurementEnd();
  try {
    auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
    if (measurement == nullptr) RaiseRootError(location, this, __LINE__, u"InvalidParameters");
    ParseMeasurementSettings(*measurement);
    m_communication->StartMeasurement(*m_measurementSettings, m_cycleConsumer, this);
  } catch (const MException&) {
    // Runs while `previous` still exists; the rethrow then destroys it. Without an old consumer
    // nothing is left dangling, and the engine is not stopped here.
    if (previous) StopAfterFailedRestart();
    throw;
  }
  if (m_cycleConsumerOwner) m_cycleConsumerOwner->OnMeasurementStart();
}

void MOcmmDriver::StopAfterFailedRestart() {
  // Carries the hook's name, so a dismissed stop is logged under ReinitialiseDevice. The dismissal
  // lets the caller rethrow the restart's own failure.
  static MDiagnosticsLocation location(kClassName, "ReinitialiseDevice");
  try {
    m_communication->StopMeasurement();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

void MOcmmDriver::DisableDevice() {
  static MDiagnosticsLocation location(kClassName, "DisableDevice");
  MDiagnosticsObjectScope scope(location, this);
  // The engine must stop before its consumer is destroyed. If the stop throws, settings and
  // consumer stay stored, and DisconnectFromDevice can still see that a measurement was set up.
  m_communication->StopMeasurement();
  if (m_cycleConsumerOwner) {
    // A consumer that fails here is dismissed, so that the fields below are cleared all the same.
    try {
      m_cycleConsumerOwner->OnMeasurementEnd();
    } catch (const MException& e) {
      DismissError(location, this, __LINE__, e);
    }
  }
  m_measurementSettings.reset();
  m_cycleConsumer = nullptr;
  m_cycleConsumerOwner.reset();
}

void MOcmmDriver::ParseMeasurementSettings(MDeviceDriverMeasurementParameters& parameters) {
  static MDiagnosticsLocation location(kClassName, "ParseMeasurementSettings");
  // Everything is built in locals and stored in the last three lines, so a refusal leaves the
  // fields as they were.
  auto settings = std::make_unique<MOcmmMeasurementSettings>();
  if (!settings->ReadFromText(parameters.GetMeasurementSettings())) {
    RaiseRootError(location, this, __LINE__, u"ReadFailed");
  }

  MOcmmTriggeringSettings triggering;
  {
    MMutexGuard guard(m_staticSettingsMutex);
    if (m_staticSettings) triggering = m_staticSettings->Triggering;
  }
  const double expected = parameters.GetExpectedTriggerFrequency();
  // The range is checked only when scanning and triggering are both on. With a maximum of 1000, an
  // expected 1000.4 is refused, though the rounded parameters show 1000 for both.
  if (settings->Scanning && settings->Triggering) {
    const double minimum = triggering.MinTriggerFrequency;
    const double maximum = m_communication->GetMaxScanningFrequency();
    // Both ends belong to the range; a frequency that is no number is outside it.
    if (!(minimum <= expected && expected <= maximum)) {
      RaiseRootError(location, this, __LINE__, u"TriggerFrequencyNotSupported",
                     {MRaiseParameter(u"expectedTriggerFrequency", FrequencyParameter(expected)),
                      MRaiseParameter(u"minimumTriggerFrequency", FrequencyParameter(minimum)),
                      MRaiseParameter(u"maximumTriggerFrequency", FrequencyParameter(maximum))});
    }
  }

  // Ownership leaves the parameters here: a consumer refused below is destroyed with this local.
  // No consumer at all is accepted, one without the sampling interface is not.
  std::unique_ptr<ICycleConsumer> consumer = parameters.ReleaseCycleConsumer();
  ICycleConsumerSamplingTool* samplingConsumer = nullptr;
  if (consumer) {
    samplingConsumer = dynamic_cast<ICycleConsumerSamplingTool*>(consumer.get());
    if (samplingConsumer == nullptr) RaiseRootError(location, this, __LINE__, u"BadCycleConsumer");
  }
  settings->ExpectedTriggerFrequency = expected;

  // Filled in after the checks, so refused parameters get no grant; it is given for measurements
  // without triggering too.
  MTriggerProperties granted;
  granted.SetMaxTriggerFrequency(m_communication->GetMaxScanningFrequency());
  granted.SetMinTriggerFrequency(triggering.MinTriggerFrequency);
  granted.SetMaxReconstructedPositions(1);
  granted.SetTriggerActiveState(triggering.TriggerActiveState ? 1u : 0u);
  granted.SetMinPulseWidth(triggering.MinAssertTime_us);
  parameters.SetTriggerProperties(granted);

  m_measurementSettings = std::move(settings);
  m_cycleConsumerOwner = std::move(consumer);
  // Still valid after the move above, which hands over the object without changing its address.
  m_cycleConsumer = samplingConsumer;
}

// ---- properties ----

std::unique_ptr<MCommonDriverProperties> MOcmmDriver::GetDriverProperties() { return m_properties.GetDriverProperties(); }

std::unique_ptr<MCommonDeviceProperties> MOcmmDriver::GetDeviceProperties() { return m_properties.GetDeviceProperties(); }

// ---- the engine's reports ----

void MOcmmDriver::OnButtonEvent(uint8_t buttonId, uint32_t buttonEvent, void* cycle) {
  // The dispatcher receives the cycle too and can answer through the other overload; the direct
  // route below passes on only button and event.
  if (buttonId < MOcmmButtonEventDispatch::kButtonCount) {
    m_buttonDispatch.OnButtonEvent(MButtonEvent<void*>{static_cast<int32_t>(buttonEvent), cycle, buttonId});
    return;
  }
  SendButtonEvent(buttonId, buttonEvent);
}

void MOcmmDriver::OnButtonEvent(const MButtonEvent<void*>& event) {
  // Undoes the cast to int32_t made for the dispatcher: 0xFFFFFFFF travels as -1 and comes out as
  // 0xFFFFFFFF.
  SendButtonEvent(event.ButtonId, static_cast<uint32_t>(event.Event));
}

// The first argument tells a start (0) from a stop (1); the cycle index comes from the helper.
void MOcmmDriver::OnStartTactileScanning() { SendMeasurementEvent(0, m_helper.GetCycleIndex()); }

void MOcmmDriver::OnStopTactileScanning() { SendMeasurementEvent(1, m_helper.GetCycleIndex()); }

void MOcmmDriver::OnDeviceChangeEvent(const MOcmmDeviceProperties& properties) {
  // Stored before the change is posted, so that whoever reads the properties on that event finds
  // the new record.
  m_properties.SetDeviceProperties(properties);
  PostDeviceChange(m_deviceDisplayName, *this);
}

void MOcmmDriver::OnBenignError(const MException& exception) { SendError(exception); }

void MOcmmDriver::OnCycleSamplingTool(const MCycleSamplingTool& cycle) {
  // Each cycle overwrites the one before; the mutex keeps GetLatestSample from copying a
  // half-written sample.
  MMutexGuard guard(m_latestSampleMutex);
  m_latestSample = cycle;
}

MCycleSamplingTool MOcmmDriver::GetLatestSample() {
  MMutexGuard guard(m_latestSampleMutex);
  return m_latestSample;
}
