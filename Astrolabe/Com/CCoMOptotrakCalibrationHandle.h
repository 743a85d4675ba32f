#pragma once
// Astrolabe's calibration handle: what a client holds while it has exclusive use of the
// driver, handed out only by a driver object (the class is never registered). Besides
// the shared handle operations it forwards the three extra calibration operations to
// the bound driver.
#include <cstdint>

#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "LocaliserShell/ComCalibrationHandle.h"

class CCoMOptotrakCalibrationHandle final
    : public ShellCalibrationHandle<CCoMOptotrakCalibrationHandle, IOptotrakCalibrationHandle, IOptotrakCalibration> {
 public:
  // Unbound: "HandleInvalid". Else the driver's operation of the same name; its failure
  // raises the operation's name as key with the driver's error as cause.
  HRESULT CalibrateActiveProbe(int32_t hwndParent) override;
  HRESULT EditProfileSettings(int32_t hwndParent) override;
  HRESULT SpecialFunctions(int32_t hwndParent) override;

 private:
  friend class ShellCalibrationHandle<CCoMOptotrakCalibrationHandle, IOptotrakCalibrationHandle, IOptotrakCalibration>;
  CCoMOptotrakCalibrationHandle() : ShellCalibrationHandle(kAstrolabeIdentity) {}
  ~CCoMOptotrakCalibrationHandle() = default;
};
