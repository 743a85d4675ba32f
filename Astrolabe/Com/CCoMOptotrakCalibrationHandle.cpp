/*
 * Passes three calibration calls on to the driver behind the handle. Each method gives the shared
 * Forward its diagnostics location, the operation's name and a lambda; Forward supplies the
 * interface pointer, which Bound converts before the call.
 */
#include "Astrolabe/Com/CCoMOptotrakCalibrationHandle.h"

#include "BasicLib/MDiagnosticsLocation.h"

HRESULT CCoMOptotrakCalibrationHandle::CalibrateActiveProbe(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "CalibrateActiveProbe");
  // The name must match the operation, since it becomes the error key on failure.
  return Core().Forward(location, u"CalibrateActiveProbe",
                        [hwndParent](IUnknown* c) { return Bound(c)->CalibrateActiveProbe(hwndParent); });
}

HRESULT CCoMOptotrakCalibrationHandle::EditProfileSettings(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "EditProfileSettings");
  return Core().Forward(location, u"EditProfileSettings",
                        [hwndParent](IUnknown* c) { return Bound(c)->EditProfileSettings(hwndParent); });
}

HRESULT CCoMOptotrakCalibrationHandle::SpecialFunctions(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "SpecialFunctions");
  return Core().Forward(location, u"SpecialFunctions",
                        [hwndParent](IUnknown* c) { return Bound(c)->SpecialFunctions(hwndParent); });
}
