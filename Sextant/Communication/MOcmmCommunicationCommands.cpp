/*
 * Turns the engine's queued commands into state changes. Execute bodies run on the communication
 * thread, so the state read at the top of a command cannot be changed by another command before
 * ChangeState acts on it. Commands that depend on the current state check it first and either
 * raise "Precondition", return quietly or go on to ChangeState, whose hooks do the real work. The
 * event pass is the exception: it calls the engine directly and requests no state itself.
 */
#include "Sextant/Communication/MOcmmCommunicationCommands.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Sextant/Communication/MOcmmCommunication.h"

namespace {

constexpr char kConnectClass[] = "MOcmmCommunicationCommandConnect";
constexpr char kDisconnectClass[] = "MOcmmCommunicationCommandDisconnect";
constexpr char kStartClass[] = "MOcmmCommunicationCommandStartMeasurement";
constexpr char kStopClass[] = "MOcmmCommunicationCommandStopMeasurement";
constexpr char kFailClass[] = "MOcmmCommunicationCommandFail";
constexpr char kAsynchronousFailClass[] = "MOcmmCommunicationCommandAsynchronousFail";
constexpr char kHandleEventsClass[] = "MOcmmCommunicationCommandHandleEvents";
// The bool exists only so that the lambda runs during static initialization; a new command class
// has to be added to this list too.
[[maybe_unused]] const bool g_classNamesRegistered = [] {
  for (const char* name : {kConnectClass, kDisconnectClass, kStartClass, kStopClass, kFailClass,
                           kAsynchronousFailClass, kHandleEventsClass})
    RegisterClassName(name);
  return true;
}();

using Machine = IOcmmCommunicationStateMachine;

}  // namespace

void MOcmmCommunicationCommandConnect::Execute() {
  static MDiagnosticsLocation location(kConnectClass, "Execute");
  RunCommandBody(location, this, [this] {
    const uint32_t state = m_machine.GetCurrentState();
    // Inactive is accepted, so a second Connect re-enters Inactive with the new parameters. From
    // ActiveTactile it raises before ChangeState, leaving the measurement's exit hook unrun at
    // this point.
    if (state != Machine::kDisconnected && state != Machine::kInactive && state != Machine::kError)
      RaiseRootError(location, this, __LINE__, u"Precondition");
    m_machine.ChangeState(Machine::kInactive, &m_parameters);
  });
}

void MOcmmCommunicationCommandDisconnect::Execute() {
  static MDiagnosticsLocation location(kDisconnectClass, "Execute");
  RunCommandBody(location, this, [this] {
    const uint32_t state = m_machine.GetCurrentState();
    // Disconnecting twice succeeds without running the hooks again.
    if (state == Machine::kDisconnected) return;
    // A running measurement has to be stopped first; Error is let through, which gives a failed
    // engine a way back to Disconnected.
    if (state == Machine::kActiveTactile || state == Machine::kActiveScanning)
      RaiseRootError(location, this, __LINE__, u"Precondition");
    m_machine.ChangeState(Machine::kDisconnected, nullptr);
  });
}

void MOcmmCommunicationCommandStartMeasurement::Execute() {
  static MDiagnosticsLocation location(kStartClass, "Execute");
  RunCommandBody(location, this, [this] {
    const uint32_t state = m_machine.GetCurrentState();
    // Both active states are accepted, so a measurement can follow another without a stop:
    // ActiveTactile to ActiveScanning is one ChangeState.
    if (state != Machine::kInactive && state != Machine::kActiveTactile && state != Machine::kActiveScanning)
      RaiseRootError(location, this, __LINE__, u"Precondition");
    uint32_t target = Machine::kActiveTactile;
    ICorvexSettingsConfigurator* configurator = nullptr;
    m_machine.SelectMeasurementState(m_settings, target, configurator);
    // Lives on this stack frame, so the hooks may use its address only until ChangeState returns.
    MOcmmCommunicationMeasurementParameters parameters(m_settings, configurator, m_clientSink, m_driverSink);
    m_machine.ChangeState(target, &parameters);
  });
}

void MOcmmCommunicationCommandStopMeasurement::Execute() {
  static MDiagnosticsLocation location(kStopClass, "Execute");
  RunCommandBody(location, this, [this] {
    const uint32_t state = m_machine.GetCurrentState();
    // In Disconnected, Inactive or Error this is a successful no-op, so a stop after a failure
    // does not raise and the engine stays in Error.
    if (state == Machine::kActiveTactile || state == Machine::kActiveScanning)
      m_machine.ChangeState(Machine::kInactive, nullptr);
  });
}

void MOcmmCommunicationCommandFail::Execute() {
  static MDiagnosticsLocation location(kFailClass, "Execute");
  // Unlike the asynchronous variant, this has no check for Error, so a failed operation in Error
  // enters Error again.
  RunCommandBody(location, this, [this] { m_machine.ChangeState(Machine::kError, nullptr); });
}

void MOcmmCommunicationCommandAsynchronousFail::Execute() {
  static MDiagnosticsLocation location(kAsynchronousFailClass, "Execute");
  RunCommandBody(location, this, [this] {
    // Already in Error (a failure found while it was): the engine is where the failure
    // would take it, and Error's entry work (a round trip of the server's settings) is
    // not done again for it.
    if (m_machine.GetCurrentState() == Machine::kError) return;
    m_machine.ChangeState(Machine::kError, nullptr);
  });
}

void MOcmmCommunicationCommandHandleEvents::Execute() {
  static MDiagnosticsLocation location(kHandleEventsClass, "Execute");
  // A failure here reaches the waiting caller, whereas one in a pump pass goes to the recoverable
  // error handler.
  RunCommandBody(location, this, [this] { m_engine.HandleEvents(); });
}
