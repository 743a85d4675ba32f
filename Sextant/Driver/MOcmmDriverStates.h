/*
 * Pairs each framework state used by the driver with a small mixin that remembers the concrete
 * driver, so a state can reach Sextant's own methods without a cast. The driver's constructor
 * creates one object per slot and hands it over with SetStateObject.
 */
#pragma once
// Sextant's state objects: the framework's states unchanged. Measuring (slot 5) is never
// entered, so it has no Sextant state.
#include "DeviceDriver/MDeviceDriverState.h"
#include "ThreadLib/NonCopyable.h"

class MOcmmDriver;

class MOcmmDriverState : private Orvane::Utilities::NonCopyable {
 public:
  explicit MOcmmDriverState(MOcmmDriver* driver) : m_ocmm(driver) {}

 protected:
  // Reachable only from the state classes, which inherit this mixin privately.
  MOcmmDriver* Ocmm() const { return m_ocmm; }

 private:
  // Not owned: the driver holds the states, so it must outlive them.
  MOcmmDriver* m_ocmm;
};

class MOcmmDriverStateDisconnected : public MDeviceDriverStateDisconnected, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateDisconnected(MOcmmDriver* driver);
};

class MOcmmDriverStateIdle : public MDeviceDriverStateIdle, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateIdle(MOcmmDriver* driver);
};

class MOcmmDriverStateBusy : public MDeviceDriverStateBusy, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateBusy(MOcmmDriver* driver);
};

class MOcmmDriverStateRunning : public MDeviceDriverStateRunning, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateRunning(MOcmmDriver* driver);
};

class MOcmmDriverStateInterrupted : public MDeviceDriverStateInterrupted, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateInterrupted(MOcmmDriver* driver);
};

class MOcmmDriverStateError : public MDeviceDriverStateError, private MOcmmDriverState {
 public:
  explicit MOcmmDriverStateError(MOcmmDriver* driver);
};
