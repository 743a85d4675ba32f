/*
 * Answers a calibration request from the driver's state alone: Idle and Busy let the call return,
 * and every other state raises an error located by the operation's name.
 */
#include "Astrolabe/Com/OptotrakCalibrationOperations.h"

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"

const char* CalibrationOperationName(OptotrakCalibrationOperation operation) {
  switch (operation) {
    case OptotrakCalibrationOperation::CalibrateActiveProbe: return "CalibrateActiveProbe";
    case OptotrakCalibrationOperation::EditProfileSettings: return "EditProfileSettings";
    case OptotrakCalibrationOperation::SpecialFunctions: return "SpecialFunctions";
  }
  return "";
}

void CheckCalibrationOperationAvailable(IDeviceDriverControl& driver, OptotrakCalibrationOperation operation) {
  // The enum value is the index, so the rows must keep the enumerators' order: SpecialFunctions,
  // value 2, picks the third row.
  static MDiagnosticsLocation locations[] = {
      {MOptotrakDriver::kClassName, "CalibrateActiveProbe"},
      {MOptotrakDriver::kClassName, "EditProfileSettings"},
      {MOptotrakDriver::kClassName, "SpecialFunctions"},
  };
  const int32_t state = driver.GetState();
  if (state == MDeviceDriver::kIdle || state == MDeviceDriver::kBusy) return;
  RaiseRootError(locations[static_cast<uint8_t>(operation)], &driver, __LINE__, u"NotAvailableInCurrentState");
}
