/*
 * Decides which state changes are allowed and which device hook each one runs. The target's
 * EnterFrom calls TransitionTo on the current state with itself as argument, so the pair of both
 * types selects the code. The base class refuses the targets below with "Forbidden", and a state
 * overrides just those it permits, with an empty body where the device has nothing to do. Hooks go
 * through the base to the driver, and their exceptions pass straight out. No code here stores the
 * new state number.
 */
#include "DeviceDriver/MDeviceDriverState.h"

#include <initializer_list>

#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kClassName[] = "MDeviceDriverState";
// The concrete states trace nothing of their own; their names serve the dump all the same.
[[maybe_unused]] const bool g_classNamesRegistered = [] {
  for (const char* name : {kClassName, "MDeviceDriverStateBusy", "MDeviceDriverStateDisconnected",
                           "MDeviceDriverStateError", "MDeviceDriverStateIdle", "MDeviceDriverStateInterrupted",
                           "MDeviceDriverStateRunning"})
    RegisterClassName(name);
  return true;
}();

}  // namespace

// Takes the "from" name from the driver's state number, not from the object's class. For example,
// Busy asked to enter Running raises "Forbidden" with from "Busy" and to "Measuring".
void MDeviceDriverState::RaiseForbidden(const char16_t* to) const {
  static MDiagnosticsLocation location(kClassName, "TransitionTo");
  RaiseRootError(location, this, __LINE__, u"Forbidden",
                 {{u"from", MString(MDeviceDriver::GetStateName(m_driver->GetState()))},
                  {u"to", MString(to)}});
}

// The driver's hooks are protected and its friend is this base class alone. Friendship is not
// inherited, so the concrete states can reach the hooks only through these forwarders.
void MDeviceDriverState::ConnectToDevice(IStateChangeParameters* parameters) { m_driver->ConnectToDevice(parameters); }
void MDeviceDriverState::DisconnectFromDevice() { m_driver->DisconnectFromDevice(); }
void MDeviceDriverState::InitialiseDevice(IStateChangeParameters* parameters) { m_driver->InitialiseDevice(parameters); }
void MDeviceDriverState::ReinitialiseDevice(IStateChangeParameters* parameters) {
  m_driver->ReinitialiseDevice(parameters);
}
void MDeviceDriverState::DisableDevice() { m_driver->DisableDevice(); }

// Running serves Ready, but its refusal names the target "Measuring", as state 5 does.
void MDeviceDriverState::TransitionTo(MDeviceDriverStateInterrupted&, IStateChangeParameters*) {
  // Only Running overrides this, so Interrupted can be entered from nowhere else, not even from
  // itself.
  RaiseForbidden(u"Interrupted");
}
void MDeviceDriverState::TransitionTo(MDeviceDriverStateRunning&, IStateChangeParameters*) {
  RaiseForbidden(u"Measuring");
}
// Only Idle overrides this; a second block is already refused by the block command.
void MDeviceDriverState::TransitionTo(MDeviceDriverStateBusy&, IStateChangeParameters*) { RaiseForbidden(u"Busy"); }
// Interrupted is the one state that keeps this refusal: it has to go back to Running or be
// disconnected.
void MDeviceDriverState::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters*) { RaiseForbidden(u"Idle"); }
void MDeviceDriverState::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  RaiseForbidden(u"Disconnected");
}

// ---- Disconnected ----

void MDeviceDriverStateDisconnected::EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) {
  // The same line is repeated in each state on purpose: the static type of *this picks the
  // overload, so a shared version in the base class would not find the right one.
  current.TransitionTo(*this, parameters);
}
void MDeviceDriverStateDisconnected::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
void MDeviceDriverStateDisconnected::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters* parameters) {
  // A connect command passes null parameters, so the hook must not rely on them.
  ConnectToDevice(parameters);
}
void MDeviceDriverStateDisconnected::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {}

// ---- Idle ----

void MDeviceDriverStateIdle::EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) {
  current.TransitionTo(*this, parameters);
}
void MDeviceDriverStateIdle::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
void MDeviceDriverStateIdle::TransitionTo(MDeviceDriverStateRunning&, IStateChangeParameters* parameters) {
  // Gets the measurement parameters that the initialise command built.
  InitialiseDevice(parameters);
}
void MDeviceDriverStateIdle::TransitionTo(MDeviceDriverStateBusy&, IStateChangeParameters*) {}
void MDeviceDriverStateIdle::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters*) {}
void MDeviceDriverStateIdle::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  DisconnectFromDevice();
}

// ---- Busy ----

void MDeviceDriverStateBusy::EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) {
  current.TransitionTo(*this, parameters);
}
void MDeviceDriverStateBusy::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
// Unblocking needs no hook, since blocking did nothing to the device either.
void MDeviceDriverStateBusy::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters*) {}
void MDeviceDriverStateBusy::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  // A blocked device can be released directly, without unblocking it first.
  DisconnectFromDevice();
}

// ---- Running (Ready) ----

void MDeviceDriverStateRunning::EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) {
  current.TransitionTo(*this, parameters);
}
void MDeviceDriverStateRunning::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
void MDeviceDriverStateRunning::TransitionTo(MDeviceDriverStateInterrupted&, IStateChangeParameters*) {}
void MDeviceDriverStateRunning::TransitionTo(MDeviceDriverStateRunning&, IStateChangeParameters* parameters) {
  // New settings while Ready: by default the driver disables the device and then initialises it
  // with the same parameters.
  ReinitialiseDevice(parameters);
}
void MDeviceDriverStateRunning::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters*) { DisableDevice(); }
void MDeviceDriverStateRunning::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  // DisableDevice is not called on this path, so DisconnectFromDevice must cope with a device that
  // is still initialised.
  DisconnectFromDevice();
}

// ---- Interrupted ----

void MDeviceDriverStateInterrupted::EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) {
  current.TransitionTo(*this, parameters);
}
void MDeviceDriverStateInterrupted::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
// Returns to Ready without initialising again; the earlier settings stay in force and any
// parameters are ignored.
void MDeviceDriverStateInterrupted::TransitionTo(MDeviceDriverStateRunning&, IStateChangeParameters*) {}
void MDeviceDriverStateInterrupted::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  DisconnectFromDevice();
}

// ---- Error ----

// No Error transition uses parameters.
void MDeviceDriverStateError::EnterFrom(MDeviceDriverState& current, IStateChangeParameters*) {
  current.TransitionTo(*this, nullptr);
}
// A further failure while in Error is accepted, so a fail command does not itself fail there.
void MDeviceDriverStateError::TransitionTo(MDeviceDriverStateError&, IStateChangeParameters*) {}
void MDeviceDriverStateError::TransitionTo(MDeviceDriverStateIdle&, IStateChangeParameters* parameters) {
  // Entering Error ran no hook, so ConnectToDevice may meet a device that was never released after
  // the failure.
  ConnectToDevice(parameters);
}
void MDeviceDriverStateError::TransitionTo(MDeviceDriverStateDisconnected&, IStateChangeParameters*) {
  // Error can also be entered from Disconnected, so this hook may run for a device that was never
  // connected.
  DisconnectFromDevice();
}
