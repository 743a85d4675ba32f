/*
 * Decides whether one driver state may follow another and which device work that takes. EnterFrom
 * has to be implemented in each concrete class, because only there does the target have its own
 * static type, and that type picks the TransitionTo overload on the current state. The set of
 * overrides in a class is therefore its row of the transition table: a target without an override
 * falls back to the base refusal. The states hold no progress of their own here, only a pointer to
 * the driver they share, through which the hooks work.
 */
#pragma once
// The driver's state objects. A transition is decided by double dispatch: the target
// state's EnterFrom calls the current state's TransitionTo overload for the target's
// class, which either raises Forbidden, does nothing, or runs the device hook that
// belongs to the transition. A concrete driver may subclass these to add work on
// entering or leaving a state.
#include "ThreadLib/NonCopyable.h"

class IStateChangeParameters;
class MDeviceDriver;
// The TransitionTo overloads name all six state classes before any of them is defined, so these
// declarations must come ahead of the base class.
class MDeviceDriverStateDisconnected;
class MDeviceDriverStateIdle;
class MDeviceDriverStateBusy;
class MDeviceDriverStateRunning;
class MDeviceDriverStateInterrupted;
class MDeviceDriverStateError;

class MDeviceDriverState : private Orvane::Utilities::NonCopyable {
 public:
  // Only the pointer is stored and nothing here deletes it, so the driver must outlive its state
  // objects.
  explicit MDeviceDriverState(MDeviceDriver* driver) : m_driver(driver) {}
  virtual ~MDeviceDriverState() = default;

  // Called on the target state with the current one.
  virtual void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) = 0;

  // Called on the current state. The base raises Forbidden for every target but Error.
  virtual void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) = 0;
  // These five have a base body, so a concrete state overrides just the targets it treats
  // differently. The Error overload above is pure instead: every state has to say how it fails. A
  // new state class needs an overload here as well, or it cannot be a target.
  virtual void TransitionTo(MDeviceDriverStateInterrupted& target, IStateChangeParameters* parameters);
  virtual void TransitionTo(MDeviceDriverStateRunning& target, IStateChangeParameters* parameters);
  virtual void TransitionTo(MDeviceDriverStateBusy& target, IStateChangeParameters* parameters);
  virtual void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters);
  virtual void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters);

  // Pure in the base and empty in the six classes below, so a driver's subclass can override
  // either one without having to call an inherited body.
  virtual void OnStateEntry() = 0;
  virtual void OnStateExit() = 0;

 protected:
  MDeviceDriver* GetDriver() const { return m_driver; }

  // The driver's device hooks, for the transitions.
  void ConnectToDevice(IStateChangeParameters* parameters);
  // Takes no parameters, like DisableDevice, whereas connecting, initialising and reinitialising
  // are handed the parameters of the state change.
  void DisconnectFromDevice();
  void InitialiseDevice(IStateChangeParameters* parameters);
  void ReinitialiseDevice(IStateChangeParameters* parameters);
  void DisableDevice();

  // "MDeviceDriverState.TransitionTo:Forbidden" with "from" (the name of the driver's
  // current state number) and "to".
  [[noreturn]] void RaiseForbidden(const char16_t* to) const;

 private:
  // Not owned; set once in the constructor and reachable by subclasses only through GetDriver.
  MDeviceDriver* m_driver;
};

// Leaves Running, Busy and Interrupted to the base refusal, so a disconnected driver has to reach
// Idle before it can go on to work. The using-declaration for TransitionTo keeps the inherited
// overloads visible; without it the overrides would hide them from calls made on this type.
class MDeviceDriverStateDisconnected : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

// The state with the widest choice: Interrupted is the one target left to the base refusal, since
// there is no running work to interrupt. It also overrides the transition to itself.
class MDeviceDriverStateIdle : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateRunning& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateBusy& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

// Can be left for Idle, Disconnected or Error. Running, Interrupted and a second Busy are not
// overridden and stay forbidden, so going from Busy to Running takes two steps, by way of Idle.
class MDeviceDriverStateBusy : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

// Serves the state Ready.
class MDeviceDriverStateRunning : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateInterrupted& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateRunning& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

// Entered from Running, the one state that overrides this target. Idle is not overridden here, so
// an interrupted driver cannot go straight to Idle: it returns to Running first, or leaves by
// Disconnected or Error.
class MDeviceDriverStateInterrupted : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateRunning& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};

// Running, Busy and Interrupted stay forbidden from here, so recovery leads through Idle or
// Disconnected. Error to Error has its own override, which the pure overload in the base demands.
class MDeviceDriverStateError : public MDeviceDriverState {
 public:
  using MDeviceDriverState::MDeviceDriverState;
  using MDeviceDriverState::TransitionTo;
  void EnterFrom(MDeviceDriverState& current, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateError& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateIdle& target, IStateChangeParameters* parameters) override;
  void TransitionTo(MDeviceDriverStateDisconnected& target, IStateChangeParameters* parameters) override;
  void OnStateEntry() override {}
  void OnStateExit() override {}
};
