/*
 * Carries the engine's state changes out against the measuring server. Connect, start and stop
 * share one pattern: a loop pumps events, reads the server's state, acts on it, and pauses through
 * a BoundedWait until the wanted state is reached or the bound raises. The cycle handlers live in
 * the engine's two slots and are registered with the connection by raw pointer, so they are
 * unregistered before they are destroyed. Attach must have run before a hook is called, since the
 * hooks reach the connection, the settings and the handlers through the engine.
 */
#include "Sextant/Hooks/MOcmmCommunicationHooks.h"

#include <cstdint>
#include <memory>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorHandler.h"
#include "ObjectLib/Timing/KStopwatch.h"
#include "Platform/Threads/Thread.h"
#include "Sextant/Communication/MOcmmCommunication.h"
#include "Sextant/Errors/ErrorTextToException.h"
#include "Sextant/ServerSettings/CorvexSettingsFile.h"
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"
#include "Sextant/ServerSettings/ServerSettingsMerge.h"
#include "Sextant/ServerSettings/StateConfigurations.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"

namespace {

constexpr char kClassName[] = "MOcmmCommunication";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// The server's states as the hooks read them.
constexpr uint32_t kServerMeasuring = 1;
constexpr uint32_t kServerReady = 2;
constexpr uint32_t kServerBusyFirst = 3;
constexpr uint32_t kServerBusyLast = 6;
constexpr uint32_t kServerNeedsResume = 7;

// The server's refusals the start and the stop wait out.
constexpr int32_t kServerWrongStateForStart = 158129;
// Both refusals are recognized by the root code of the error chain; a failure with a different
// root code ends the wait with an error.
constexpr int32_t kServerWrongStateForStop = 158130;

// The tip number of a probe without tip.
constexpr int32_t kNoTip = 12;

constexpr uint32_t kConnectPassMs = 100;
constexpr uint32_t kStartStopPassMs = 50;
constexpr uint32_t kStartRefusedMs = 100;

int32_t RootCode() {
  const KErrorHandler* chain = KErrorHandler::GetInstance();
  return chain->GetEntryCount() > 0 ? chain->GetCode(0) : 0;
}

bool IsBusy(uint32_t state) { return state >= kServerBusyFirst && state <= kServerBusyLast; }

// A wait for the server that may not last longer than its bound.
class BoundedWait {
 public:
  // The clock starts here and is not restarted, so one object bounds a whole loop, whatever its
  // passes waited for.
  BoundedWait(MDiagnosticsLocation& location, const void* object, uint32_t boundMs, const char16_t* stateName)
      : m_location(location), m_object(object), m_boundMs(boundMs), m_stateName(stateName) {
    m_watch.Start();
  }
  // Sleeps before the next pass; raises "Timeout" with the last server state once the
  // bound has passed.
  void Pause(uint32_t ms, uint32_t lastState) {
    // Tested before the sleep, so a pass follows each sleep and a late success still counts: at
    // 59990 of 60000 ms a loop with 100 ms pauses sleeps once more, looks again at about 60090 ms,
    // and only then raises.
    if (m_watch.GetElapsedMs() >= static_cast<int64_t>(m_boundMs))
      RaiseRootError(m_location, m_object, __LINE__, u"Timeout", m_stateName, lastState);
    Platform::SleepMs(ms);
  }

 private:
  MDiagnosticsLocation& m_location;
  const void* m_object;
  uint32_t m_boundMs;
  const char16_t* m_stateName;
  KStopwatch m_watch;
};

}  // namespace

MOcmmCommunicationHooks::MOcmmCommunicationHooks(MOcmmCommunicationHookBounds bounds)
    : m_bounds(bounds), m_hardwareApplier(std::make_unique<MHardwareConfigurationApplier>()) {}

// Defaulted here and not in the header, which only forward-declares MHardwareConfigurationApplier;
// unique_ptr needs the complete type to delete it.
MOcmmCommunicationHooks::~MOcmmCommunicationHooks() = default;

int32_t MOcmmCommunicationHooks::GetLastTipNumber() const { return m_hardwareApplier->GetLastTipNumber(); }

MOcmmCommunication& MOcmmCommunicationHooks::Engine() { return *m_engine; }

// ---- connect ----

void MOcmmCommunicationHooks::ConnectToHardware(IOcmmCommunicationStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "ConnectToHardware");
  MOcmmCommunication& engine = Engine();
  MDiagnosticsObjectScope scope(location, &engine);
  // The cast gives null for a null pointer as well as for another parameter type, so one test
  // covers both.
  auto* connection = dynamic_cast<MOcmmCommunicationConnectionParameters*>(parameters);
  if (connection == nullptr) RaiseRootError(location, &engine, __LINE__, u"InvalidParameters");
  if (connection->DeviceEventConsumer == nullptr)
    RaiseRootError(location, &engine, __LINE__, u"MissingDeviceEventConsumer");
  engine.SetDeviceEventConsumer(connection->DeviceEventConsumer);

  // The connect's own copy of the settings. What the engine still holds takes precedence over the
  // file; a completed disconnect makes the engine forget it, so the connect after that reads the
  // file again.
  CorvexSettings local;
  if (const CorvexSettings* held = engine.GetServerSettings()) {
    local = *held;
  } else {
    LoadCorvexSettingsFile(MOcmmStaticSettings::GetCorvexSettingsFilePath(), local);
    (void)ConfigureInactiveCorvexSettings(local);
  }

  // An open connection is reused, and then neither the process nor the address is looked at.
  if (!engine.GetConnection().GetClient().IsConnected()) {
    const MOcmmStaticSettings& settings = connection->StaticSettings;
    if (!engine.CheckCorvexRunning())
      engine.StartCorvex(engine.LookUpCorvexInstallation(), settings.CorvexCommandLineParameters);
    engine.ConnectToCorvex(settings.CorvexIPAddress, settings.ConnectionTimeoutMs);
  }
  WaitUntilReady();
  AdoptServerSettings(engine.GetConnection(), local, engine, m_bounds.settingsBusyMs);
  Settle();
}

// Repeats passes until the server's state reads 2. A stop or resume sent here does not count as
// ready by itself: a server found in state 1 is told to stop, and a later pass must still read 2.
void MOcmmCommunicationHooks::WaitUntilReady() {
  // Named after the hook and not after this helper, so errors raised here read as
  // MOcmmCommunication.ConnectToHardware.
  static MDiagnosticsLocation location(kClassName, "ConnectToHardware");
  MOcmmCommunication& engine = Engine();
  CorvexTCPConnection& connection = engine.GetConnection();
  BoundedWait wait(location, &engine, m_bounds.readyWaitMs, u"state");
  for (;;) {
    if (connection.HandleEvents() != 0) RaiseServerErrorChain(location, &engine, __LINE__, u"HandleEvents");
    const uint32_t state = connection.GetClient().GetServerState();
    bool ready = false;
    if (state == kServerMeasuring) {
      if (connection.StopMeasurement() != 0) RaiseServerErrorChain(location, &engine, __LINE__, u"StopMeasurement");
    } else if (state == kServerReady) {
      ready = true;
    } else if (state == kServerNeedsResume) {
      if (connection.Resume() != 0) RaiseServerErrorChain(location, &engine, __LINE__, u"Resume");
    } else if (state != 0 && !IsBusy(state)) {
      // State 0 and the busy states 3 to 6 pass on to the pause; state 8, for example, raises at
      // once.
      RaiseRootError(location, &engine, __LINE__, u"UnexpectedCorvexState", u"state", state);
    }
    // A configuration can only be applied to settings the engine holds; before the
    // settings exchange it waits for the settle, which applies it.
    if (engine.IsHardwareConfigurationChanged() && engine.GetServerSettings() != nullptr) engine.HandleEvents();
    if (ready) return;
    wait.Pause(kConnectPassMs, state);
  }
}

// Returns once no hardware change has been seen for longer than settleMs. With 250 ms and sleeps
// of 100 ms an undisturbed server is left after the third sleep, at about 300 ms; a change handled
// in the second pass restarts the count and moves that to about 400 ms.
void MOcmmCommunicationHooks::Settle() {
  static MDiagnosticsLocation location(kClassName, "ConnectToHardware");
  MOcmmCommunication& engine = Engine();
  CorvexTCPConnection& connection = engine.GetConnection();
  KStopwatch overall;
  overall.Start();
  KStopwatch quiet;
  quiet.Start();
  for (;;) {
    if (connection.HandleEvents() != 0) RaiseServerErrorChain(location, &engine, __LINE__, u"HandleEvents");
    // A server that keeps changing (or stays busy for a change) restarts the quiet time,
    // but only within the connect's bound; the idle pump takes over after that.
    if (engine.IsHardwareConfigurationChanged()) {
      engine.HandleEvents();
      // Restarted after the change was handled, so the time the handling took does not count as
      // quiet. Past readyWaitMs the watch just runs on, and the loop ends even if changes keep
      // coming.
      if (overall.GetElapsedMs() < static_cast<int64_t>(m_bounds.readyWaitMs)) quiet.Start();
    }
    Platform::SleepMs(kConnectPassMs);
    if (static_cast<uint32_t>(quiet.GetElapsedMs()) > m_bounds.settleMs) return;
  }
}

// ---- disconnect ----

void MOcmmCommunicationHooks::DisconnectFromHardware(IOcmmCommunicationStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "DisconnectFromHardware");
  MOcmmCommunication& engine = Engine();
  MDiagnosticsObjectScope scope(location, &engine);
  if (parameters != nullptr) RaiseRootError(location, &engine, __LINE__, u"InvalidParameters");
  // A failure raises before the process is stopped or the settings are forgotten, so a repeated
  // disconnect still finds both.
  if (engine.GetConnection().Disconnect() != 0) RaiseServerErrorChain(location, &engine, __LINE__, u"Disconnect");
  engine.StopCorvex();
  // The server is gone by now: a settings file that cannot be written must not keep the
  // engine connected to nothing (every later disconnect would fail the same way). The
  // loss goes to the log and, as an error event naming the file, to the clients; the
  // next connect reads the file written last.
  if (CorvexSettings* held = engine.GetServerSettings()) {
    try {
      SaveCorvexSettingsFile(MOcmmStaticSettings::GetCorvexSettingsFilePath(), *held);
    } catch (const MException& e) {
      DismissError(location, &engine, __LINE__, e);
      if (IOcmmDeviceEventConsumer* consumer = engine.GetDeviceEventConsumer()) consumer->OnBenignError(e);
    }
  }
  engine.ForgetServerSettingsAndConfiguration();
}

// ---- start ----

void MOcmmCommunicationHooks::StartMeasurement(IOcmmCommunicationStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "StartMeasurement");
  MOcmmCommunication& engine = Engine();
  MDiagnosticsObjectScope scope(location, &engine);
  auto* measurement = dynamic_cast<MOcmmCommunicationMeasurementParameters*>(parameters);
  if (measurement == nullptr) RaiseRootError(location, &engine, __LINE__, u"InvalidParameters");
  if (MOcmmButtonEventDispatch* dispatch = engine.GetButtonDispatch()) dispatch->EnableAllButtonEvents(true);
  // Old handlers go first: assigning a new one to an engine slot would destroy the old one while
  // the connection may still know its address.
  DropCycleHandlers();
  CreateCycleHandlers(*measurement);
  // Registered before the server is asked to start, so the first cycles already find their
  // handlers.
  RegisterCycleHandlers(measurement->MeasurementSettings.Scanning);
  try {
    StartServerMeasurement(*measurement);
  } catch (const MException&) {
    // The server must not be left measuring into handlers nobody wants.
    try {
      StopMeasurement();
    } catch (const MException& stopFailure) {
      DismissError(location, &engine, __LINE__, stopFailure);
    }
    // Rethrows the start's own exception; a failure of the stop was dismissed in the inner catch
    // and does not replace it.
    throw;
  }
}

// Empties both engine slots and skips a slot that is already empty, so start and stop can both
// call it, also one after the other.
void MOcmmCommunicationHooks::DropCycleHandlers() {
  MOcmmCommunication& engine = Engine();
  for (std::unique_ptr<MOcmmCommunicationCycleHandler>* handler :
       {&engine.SecondaryCycleHandler(), &engine.PrimaryCycleHandler()}) {
    if (!*handler) continue;
    // A handler the connection no longer knows is gone already.
    for (const uint32_t group : (*handler)->TakeGroups()) {
      (void)KTolerated([&] {
        return engine.GetConnection().UnregisterCycleHandler(static_cast<int32_t>(group), handler->get());
      });
    }
    // Destroyed only after its groups are unregistered, since the connection was given the bare
    // pointer.
    handler->reset();
  }
}

// Fills the slots from the sinks: a null sink leaves its slot empty, as DropCycleHandlers left it.
// Scanning uses the Mount handlers and passes them no tip data; otherwise the Tool handlers are
// used and get the tip radius from the hardware configuration.
void MOcmmCommunicationHooks::CreateCycleHandlers(const MOcmmCommunicationMeasurementParameters& parameters) {
  MOcmmCommunication& engine = Engine();
  MOcmmMeasurementEventHelper* helper = engine.GetMeasurementEventHelper();
  if (parameters.MeasurementSettings.Scanning) {
    if (parameters.ClientSink != nullptr)
      engine.PrimaryCycleHandler() = std::make_unique<MOcmmCommunicationCycleHandlerMount>(parameters.ClientSink);
    if (parameters.DriverSink != nullptr)
      engine.SecondaryCycleHandler() = std::make_unique<MOcmmCommunicationCycleHandlerMount>(parameters.DriverSink);
    return;
  }
  double radius = 0.0;
  uint32_t status = 0;
  engine.GetTipRadiusFromHardwareConfiguration(&radius, &status);
  if (parameters.ClientSink != nullptr) {
    engine.PrimaryCycleHandler() =
        std::make_unique<MOcmmCommunicationCycleHandlerTool>(parameters.ClientSink, true, helper);
    // Passed on before the handler is registered, so it has a tip radius when its first cycle
    // arrives.
    engine.PrimaryCycleHandler()->OnTipChange(radius, status);
  }
  if (parameters.DriverSink != nullptr) {
    engine.SecondaryCycleHandler() =
        std::make_unique<MOcmmCommunicationCycleHandlerTool>(parameters.DriverSink, false, helper);
    engine.SecondaryCycleHandler()->OnTipChange(radius, status);
  }
  if (helper != nullptr) helper->InitializeTactileMeasurement(true, &engine);
}

void MOcmmCommunicationHooks::RegisterCycleHandlers(bool scanning) {
  static MDiagnosticsLocation location(kClassName, "StartMeasurement");
  MOcmmCommunication& engine = Engine();
  CorvexTCPConnection& connection = engine.GetConnection();
  MOcmmMeasurementEventHelper* helper = engine.GetMeasurementEventHelper();
  const uint32_t grouping = helper != nullptr ? helper->GetGrouping() : kGroupingBoth;
  auto enrol = [&](MOcmmCommunicationCycleHandler& handler, uint32_t group, const char16_t* codeWord) {
    // Noted before the registration is tried, so DropCycleHandlers also covers a group whose
    // registration failed; unregistering tolerates a handler the connection does not know.
    handler.AddGroup(group);
    if (connection.RegisterCycleHandler(static_cast<int32_t>(group), &handler) != 0)
      RaiseServerErrorChain(location, &engine, __LINE__, codeWord);
  };
  if (MOcmmCommunicationCycleHandler* primary = engine.PrimaryCycleHandler().get()) {
    if (grouping == kGroupingSinglePoint || grouping == kGroupingBoth)
      enrol(*primary, kTriggerCycleGroup, u"RegisterTriggerCycleHandler");
    if ((grouping == kGroupingScanning || grouping == kGroupingBoth) && !scanning)
      enrol(*primary, kTrackingCycleGroup, u"RegisterTriggerCycleHandler");
  }
  if (MOcmmCommunicationCycleHandler* secondary = engine.SecondaryCycleHandler().get())
    enrol(*secondary, kTrackingCycleGroup, u"RegisterTrackingCycleHandler");
}

// Returns when the server is measuring or has accepted the start. One BoundedWait spans the
// passes, so time spent on busy states, on the tip and on refusals adds up against the same
// startWaitMs.
void MOcmmCommunicationHooks::StartServerMeasurement(const MOcmmCommunicationMeasurementParameters& parameters) {
  static MDiagnosticsLocation location(kClassName, "StartMeasurement");
  MOcmmCommunication& engine = Engine();
  CorvexTCPConnection& connection = engine.GetConnection();
  BoundedWait wait(location, &engine, m_bounds.startWaitMs, u"corvexState");
  for (;;) {
    engine.HandleEvents();
    const uint32_t state = connection.GetClient().GetServerState();
    // Stricter than the connect's loop: state 0 raises here, and state 7 raises below instead of
    // being resumed.
    if (state < kServerMeasuring || state > kServerNeedsResume)
      RaiseRootError(location, &engine, __LINE__, u"UnexpectedCorvexState", u"corvexState", state);
    if (state == kServerNeedsResume) RaiseRootError(location, &engine, __LINE__, u"SecondaryError");
    // Settings are not configured while the server is busy or a hardware change is still
    // unhandled; the pass is repeated after 50 ms.
    if (IsBusy(state) || engine.IsHardwareConfigurationChanged()) {
      wait.Pause(kStartStopPassMs, state);
      continue;
    }
    ConfigureForMeasurement(parameters);
    engine.HandleEvents();
    const bool waitsForTip = StartWaitsForTip(engine.GetServerSettings(), engine.GetHardwareConfiguration());
    // A server already measuring gets the new settings but no second start command. The state is
    // still the value read at the top of the pass.
    if (state == kServerMeasuring) return;
    if (waitsForTip) {
      wait.Pause(kStartStopPassMs, state);
      continue;
    }
    // Refused for now: asked again, and the refusal leaves nothing behind.
    const KStepEnd started = KToleratedIf([&connection] { return connection.StartMeasurement(); },
                                          [] { return RootCode() == kServerWrongStateForStart; });
    if (started == KStepEnd::kDone) return;
    if (started == KStepEnd::kFailed) RaiseServerErrorChain(location, &engine, __LINE__, u"StartMeasurement");
    wait.Pause(kStartRefusedMs, state);
  }
}

bool StartWaitsForTip(const CorvexSettings* settings, const CorvexHardwareConfiguration* configuration) {
  if (settings == nullptr || configuration == nullptr) return false;
  const KProbeSelection& selection = settings->ProbeSelection;
  if (selection.ProbeModelType != 0 || selection.ProbeModelsLocation[0] != 1) return false;
  return !(!selection.SelectedStylonSerialNumber.empty() && configuration->ActiveProbeTipNumber == kNoTip);
}

// ---- stop ----

void MOcmmCommunicationHooks::StopMeasurement() {
  static MDiagnosticsLocation location(kClassName, "StopMeasurement");
  MOcmmCommunication& engine = Engine();
  MDiagnosticsObjectScope scope(location, &engine);
  CorvexTCPConnection& connection = engine.GetConnection();
  // Handlers go before the server is told to stop, so cycles still arriving during the wait no
  // longer reach the sinks.
  DropCycleHandlers();
  BoundedWait wait(location, &engine, m_bounds.stopWaitMs, u"corvexState");
  for (;;) {
    engine.HandleEvents();
    const uint32_t state = connection.GetClient().GetServerState();
    if (state < kServerMeasuring || state > kServerNeedsResume)
      RaiseRootError(location, &engine, __LINE__, u"UnexpectedCorvexState", u"corvexState", state);
    if (state == kServerNeedsResume) RaiseRootError(location, &engine, __LINE__, u"SecondaryError");
    if (!IsBusy(state)) {
      // Sent in states 1 and 2 alike. The server's answer decides: the loop ends on an accepted
      // stop, repeats on refusal 158130 and raises on other failures.
      const KStepEnd stopped = KToleratedIf([&connection] { return connection.StopMeasurement(); },
                                            [] { return RootCode() == kServerWrongStateForStop; });
      if (stopped == KStepEnd::kDone) break;
      if (stopped == KStepEnd::kFailed) RaiseServerErrorChain(location, &engine, __LINE__, u"StopMeasurement");
    }
    wait.Pause(kStartStopPassMs, state);
  }
  ConfigureForIdle();
}

// Edits a copy of the held settings first and opens the handle only if the configurator returns
// true, so a repeated pass of the start with nothing to configure writes nothing.
void MOcmmCommunicationHooks::ConfigureForMeasurement(const MOcmmCommunicationMeasurementParameters& parameters) {
  MOcmmCommunication& engine = Engine();
  // A connected engine always holds the server's settings; without them there is
  // nothing to configure from.
  const CorvexSettings* held = engine.GetServerSettings();
  if (held == nullptr || parameters.Configurator == nullptr) return;
  CorvexSettings local = *held;
  if (!parameters.Configurator->ConfigureCorvexSettings(&parameters.MeasurementSettings, local)) return;
  // This fetch has its own bound. The caller's BoundedWait keeps counting meanwhile but is tested
  // only in Pause, so it does not cut the fetch short.
  MCorvexSettingsHandle handle(&engine.GetConnection(), m_bounds.settingsBusyMs);
  handle.Get() = local;
  engine.OnSettingsChange(local);
  handle.Release();
}

// Unlike the start, this edits the settings inside the handle, so it begins from what the handle
// holds and not from the engine's copy. StopMeasurement calls it only after an accepted stop.
void MOcmmCommunicationHooks::ConfigureForIdle() {
  MOcmmCommunication& engine = Engine();
  MCorvexSettingsHandle handle(&engine.GetConnection(), m_bounds.settingsBusyMs);
  (void)ConfigureInactiveCorvexSettings(handle.Get());
  engine.OnSettingsChange(handle.Get());
  handle.Release();
}

// ---- what the engine's passes ask ----

bool MOcmmCommunicationHooks::ApplyHardwareConfiguration(const CorvexHardwareConfiguration& configuration,
                                                         CorvexSettings& serverSettings) {
  return m_hardwareApplier->Apply(Engine().GetConnection(), configuration, serverSettings);
}

void MOcmmCommunicationHooks::GetDeviceProperties(MOcmmDeviceProperties& properties) {
  Engine().GetDeviceProperties(properties);
}
