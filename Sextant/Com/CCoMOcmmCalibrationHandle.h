#pragma once
// Sextant's calibration handle: what a client holds while it has exclusive use of the
// driver, handed out only by a driver object (the class is never registered). It has
// only the handle operations every driver's handle has.
#include "LocaliserShell/ComCalibrationHandle.h"
#include "Sextant/Com/OcmmComInterfaces.h"

class CCoMOcmmCalibrationHandle final
    : public ShellCalibrationHandle<CCoMOcmmCalibrationHandle, IOcmmCalibrationHandle, IOcmmCalibration> {
 private:
  friend class ShellCalibrationHandle<CCoMOcmmCalibrationHandle, IOcmmCalibrationHandle, IOcmmCalibration>;
  CCoMOcmmCalibrationHandle() : ShellCalibrationHandle(kSextantIdentity) {}
  ~CCoMOcmmCalibrationHandle() = default;
};
