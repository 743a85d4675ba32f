/*
 * Constructs the driver's state objects, each passing the same driver pointer to its framework
 * base and to MOcmmDriverState.
 */
#include "Sextant/Driver/MOcmmDriverStates.h"

#include "Sextant/Driver/MOcmmDriver.h"

// The constructors are defined here because converting MOcmmDriver* to the framework's driver type
// needs the full class, which the header only declares.
MOcmmDriverStateDisconnected::MOcmmDriverStateDisconnected(MOcmmDriver* driver)
    : MDeviceDriverStateDisconnected(driver), MOcmmDriverState(driver) {}

MOcmmDriverStateIdle::MOcmmDriverStateIdle(MOcmmDriver* driver)
    : MDeviceDriverStateIdle(driver), MOcmmDriverState(driver) {}

MOcmmDriverStateBusy::MOcmmDriverStateBusy(MOcmmDriver* driver)
    : MDeviceDriverStateBusy(driver), MOcmmDriverState(driver) {}

MOcmmDriverStateRunning::MOcmmDriverStateRunning(MOcmmDriver* driver)
    : MDeviceDriverStateRunning(driver), MOcmmDriverState(driver) {}

MOcmmDriverStateInterrupted::MOcmmDriverStateInterrupted(MOcmmDriver* driver)
    : MDeviceDriverStateInterrupted(driver), MOcmmDriverState(driver) {}

MOcmmDriverStateError::MOcmmDriverStateError(MOcmmDriver* driver)
    : MDeviceDriverStateError(driver), MOcmmDriverState(driver) {}
