#pragma once
// The three calibration operations Astrolabe's calibration interface adds. They do no
// work of their own: they only tell the client whether the driver could be calibrated
// now, that is whether it is Idle or Busy.
#include <cstdint>

class IDeviceDriverControl;

enum class OptotrakCalibrationOperation : uint8_t { CalibrateActiveProbe, EditProfileSettings, SpecialFunctions };

// The operation's name: "CalibrateActiveProbe", "EditProfileSettings", "SpecialFunctions".
const char* CalibrationOperationName(OptotrakCalibrationOperation operation);

// Raises "MOptotrakDriver.<operation name>:NotAvailableInCurrentState" unless the driver
// is Idle or Busy; changes nothing.
void CheckCalibrationOperationAvailable(IDeviceDriverControl& driver, OptotrakCalibrationOperation operation);
