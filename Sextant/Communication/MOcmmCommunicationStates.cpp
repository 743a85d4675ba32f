/*
 * Each state maps the target of a change to at most one engine hook, so the edges of the state
 * graph are spread over the overrides of the class being left. Connecting runs on the way into
 * Inactive from Disconnected or Error, a measurement starts from Inactive, and returning to
 * Inactive stops it. Pairs that no class overrides fall through to the base and raise. Nothing
 * here records the new current state; a hook that fails leaves by exception, except on the way to
 * Error, where failures are swallowed. Apart from transitions, a state also fills in the server
 * settings that suit it.
 */
#include "Sextant/Communication/MOcmmCommunicationStates.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Sextant/Communication/MOcmmCommunication.h"
#include "Sextant/ServerSettings/MCorvexSettingsHandle.h"

namespace {

constexpr char kStateClass[] = "MOcmmCommunicationState";
constexpr char kActiveTactileClass[] = "MOcmmCommunicationStateActiveTactile";
constexpr char kActiveScanningClass[] = "MOcmmCommunicationStateActiveScanning";
// Shared by both measuring states for the move to Error, so that log entry does not tell tactile
// from scanning.
constexpr char kActiveClass[] = "MOcmmCommunicationStateActive";
constexpr char kErrorClass[] = "MOcmmCommunicationStateError";
// The initialiser runs for its side effect during static initialisation; nothing reads the flag.
[[maybe_unused]] const bool g_classNamesRegistered = RegisterClassName(kStateClass) &&
                                                     RegisterClassName(kActiveTactileClass) &&
                                                     RegisterClassName(kActiveScanningClass) &&
                                                     RegisterClassName(kActiveClass) && RegisterClassName(kErrorClass);

using Machine = IOcmmCommunicationStateMachine;

}  // namespace

// ---- the base: everything forbidden ----

bool MOcmmCommunicationState::ConfigureCorvexSettings(const MOcmmMeasurementSettings*, CorvexSettings&) {
  // Reached in Disconnected and Error, the two states that do not override this.
  static MDiagnosticsLocation location(kStateClass, "ConfigureCorvexSettings");
  RaiseRootError(location, this, __LINE__, u"NotSupported");
}

// Transitions are called on the state being left, so m_index is the origin. Going from tactile to
// scanning ends here with m_index 2 and target 3.
void MOcmmCommunicationState::RaiseForbidden(uint32_t target) const {
  static MDiagnosticsLocation location(kStateClass, "TransitionTo");
  const MString from(MOcmmCommunication::StateName(m_index));
  const MString to(MOcmmCommunication::StateName(target));
  RaiseRootError(location, this, __LINE__, u"Forbidden", {MRaiseParameter(u"from", from), MRaiseParameter(u"to", to)});
}

// All five states override this, so Error can be entered from each of them. The default only
// catches a newly added state that lacks its own version.
void MOcmmCommunicationState::TransitionTo_Error() { RaiseForbidden(Machine::kError); }
// Raised from Disconnected, ActiveTactile and Error: scanning starts from Inactive or restarts
// from itself.
void MOcmmCommunicationState::TransitionTo_ActiveScanning(MOcmmCommunicationState&,
                                                          IOcmmCommunicationStateChangeParameters*) {
  RaiseForbidden(Machine::kActiveScanning);
}
// The mirror case, raised from Disconnected, ActiveScanning and Error. Switching between the
// measuring states therefore has to pass through Inactive, which stops the running measurement
// first.
void MOcmmCommunicationState::TransitionTo_ActiveTactile(MOcmmCommunicationState&,
                                                         IOcmmCommunicationStateChangeParameters*) {
  RaiseForbidden(Machine::kActiveTactile);
}
void MOcmmCommunicationState::TransitionTo_Inactive(MOcmmCommunicationState&, IOcmmCommunicationStateChangeParameters*) {
  RaiseForbidden(Machine::kInactive);
}
// Only the measuring states end up here. They must go to Inactive first, so that StopMeasurement
// has run before DisconnectFromHardware.
void MOcmmCommunicationState::TransitionTo_Disconnected(MOcmmCommunicationState&,
                                                        IOcmmCommunicationStateChangeParameters*) {
  RaiseForbidden(Machine::kDisconnected);
}

// ---- Disconnected ----

MOcmmCommunicationStateDisconnected::MOcmmCommunicationStateDisconnected(MOcmmCommunication& engine)
    : MOcmmCommunicationState(engine, Machine::kDisconnected) {}

void MOcmmCommunicationStateDisconnected::EnterFrom(MOcmmCommunicationState& previous,
                                                    IOcmmCommunicationStateChangeParameters* parameters) {
  previous.TransitionTo_Disconnected(*this, parameters);
}

// The parameters are forwarded without a check; the hook expects
// MOcmmCommunicationConnectionParameters. If it raises, the engine stays Disconnected.
void MOcmmCommunicationStateDisconnected::TransitionTo_Inactive(MOcmmCommunicationState&,
                                                                IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().ConnectToHardware(parameters);
}

// ---- Inactive ----

MOcmmCommunicationStateInactive::MOcmmCommunicationStateInactive(MOcmmCommunication& engine)
    : MOcmmCommunicationState(engine, Machine::kInactive) {}

void MOcmmCommunicationStateInactive::EnterFrom(MOcmmCommunicationState& previous,
                                                IOcmmCommunicationStateChangeParameters* parameters) {
  previous.TransitionTo_Inactive(*this, parameters);
}

// The idle settings depend on nothing but the settings object passed in, so a null measurement is
// fine here.
bool MOcmmCommunicationStateInactive::ConfigureCorvexSettings(const MOcmmMeasurementSettings*,
                                                              CorvexSettings& settings) {
  return ConfigureInactiveCorvexSettings(settings);
}

// Runs the same hook as the tactile start. The target state is not passed on; what differs travels
// in the parameters, which carry the measurement settings and the configurator of the chosen
// state.
void MOcmmCommunicationStateInactive::TransitionTo_ActiveScanning(MOcmmCommunicationState&,
                                                                  IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().StartMeasurement(parameters);
}

void MOcmmCommunicationStateInactive::TransitionTo_ActiveTactile(MOcmmCommunicationState&,
                                                                 IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().StartMeasurement(parameters);
}

// No measurement can be running in this state, so disconnecting needs no stop beforehand.
void MOcmmCommunicationStateInactive::TransitionTo_Disconnected(MOcmmCommunicationState&,
                                                                IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().DisconnectFromHardware(parameters);
}

// ---- the measuring states ----

void MOcmmCommunicationStateActive::TransitionTo_Error() {
  static MDiagnosticsLocation location(kActiveClass, "TransitionTo_Error");
  // The move to Error must not fail: the measurement is left behind as it is.
  try {
    m_engine.GetHooks().StopMeasurement();
  } catch (const MException& e) {
    // Only MException is dismissed; an exception of another type would still leave this method and
    // break off the move to Error.
    DismissError(location, this, __LINE__, e);
  }
}

// Unlike the move to Error, a failed stop is passed on here, and the engine then remains in its
// measuring state.
void MOcmmCommunicationStateActive::TransitionTo_Inactive(MOcmmCommunicationState&,
                                                          IOcmmCommunicationStateChangeParameters*) {
  m_engine.GetHooks().StopMeasurement();
}

// Starts again without calling StopMeasurement; the StartMeasurement hook is specified to handle a
// restart within the same state.
void MOcmmCommunicationStateActive::Restart(IOcmmCommunicationStateChangeParameters* parameters) {
  if (parameters == nullptr) {
    // One static location per class, so that each raises its own code.
    static MDiagnosticsLocation tactile(kActiveTactileClass, "TransitionTo");
    static MDiagnosticsLocation scanning(kActiveScanningClass, "TransitionTo");
    // Compares addresses, not text. This works because the constructors pass these very arrays as
    // class names; a copy of the string would select the scanning location.
    RaiseRootError(m_className == kActiveTactileClass ? tactile : scanning, this, __LINE__, u"NullPointer");
  }
  m_engine.GetHooks().StartMeasurement(parameters);
}

MOcmmCommunicationStateActiveTactile::MOcmmCommunicationStateActiveTactile(MOcmmCommunication& engine)
    : MOcmmCommunicationStateActive(engine, Machine::kActiveTactile, kActiveTactileClass) {}

// The grouping is read from the engine on each call, so a changed mode takes effect the next time
// the settings are configured. Without an event helper both groupings are used.
bool MOcmmCommunicationStateActiveTactile::ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement,
                                                                   CorvexSettings& settings) {
  MOcmmMeasurementEventHelper* helper = m_engine.GetMeasurementEventHelper();
  const uint32_t grouping = helper != nullptr ? helper->GetGrouping() : kGroupingBoth;
  return m_configurator.Configure(measurement, settings, grouping);
}

void MOcmmCommunicationStateActiveTactile::EnterFrom(MOcmmCommunicationState& previous,
                                                     IOcmmCommunicationStateChangeParameters* parameters) {
  previous.TransitionTo_ActiveTactile(*this, parameters);
}

MOcmmCommunicationStateActiveScanning::MOcmmCommunicationStateActiveScanning(MOcmmCommunication& engine)
    : MOcmmCommunicationStateActive(engine, Machine::kActiveScanning, kActiveScanningClass) {}

bool MOcmmCommunicationStateActiveScanning::ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement,
                                                                    CorvexSettings& settings) {
  return m_configurator.Configure(measurement, settings);
}

void MOcmmCommunicationStateActiveScanning::EnterFrom(MOcmmCommunicationState& previous,
                                                      IOcmmCommunicationStateChangeParameters* parameters) {
  previous.TransitionTo_ActiveScanning(*this, parameters);
}

// ---- Error ----

MOcmmCommunicationStateError::MOcmmCommunicationStateError(MOcmmCommunication& engine)
    : MOcmmCommunicationState(engine, Machine::kError) {}

// The parameters are dropped, since TransitionTo_Error takes none; a caller may pass null for this
// target.
void MOcmmCommunicationStateError::EnterFrom(MOcmmCommunicationState& previous,
                                             IOcmmCommunicationStateChangeParameters*) {
  previous.TransitionTo_Error();
}

void MOcmmCommunicationStateError::OnStateEntry() {
  static MDiagnosticsLocation location(kErrorClass, "OnStateEntry");
  try {
    // The handle is created inside the try block, so an MException while opening the settings over
    // a broken connection is dismissed too.
    MCorvexSettingsHandle handle(&m_engine.GetConnection());
    handle.Get().ToolbarConfiguration.EnableToolbar = false;
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

// Reconnects with the same hook as from Disconnected, but without a DisconnectFromHardware in
// between. The hook may thus meet remains of the earlier session, including a measurement whose
// stop failed on the way into Error.
void MOcmmCommunicationStateError::TransitionTo_Inactive(MOcmmCommunicationState&,
                                                         IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().ConnectToHardware(parameters);
}

// Allowed from Error although forbidden while measuring: the measuring state already tried to stop
// its measurement when it was left.
void MOcmmCommunicationStateError::TransitionTo_Disconnected(MOcmmCommunicationState&,
                                                             IOcmmCommunicationStateChangeParameters* parameters) {
  m_engine.GetHooks().DisconnectFromHardware(parameters);
}
