#pragma once
// Astrolabe's calibration handle: what a client holds while it has exclusive use of the
// driver, handed out only by a driver object (the class is never registered). Besides
// the shared handle operations it forwards the three extra calibration operations to
// the bound driver.
#include <cstdint>

#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "LocaliserShell/CalibrationShell.h"

class CCoMOptotrakCalibrationHandle final : public IOptotrakCalibrationHandle,
                                            public ISupportErrorInfo,
                                            public ILocaliserCalibrationHandle,
                                            public ICalibrationHandleIdentity {
 public:
  // The driver object's factory: a new, unbound handle.
  static HRESULT Create(NewCalibrationHandle& made);

  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // S_OK for IOptotrakCalibrationHandle and ILocaliserCalibrationHandle.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  HRESULT AcquireHandle() override;
  HRESULT ReleaseHandle() override;
  HRESULT GetProperties(BSTR* descriptionXml) override;
  // Unbound: "HandleInvalid". Else the driver's operation of the same name; its failure
  // raises the operation's name as key with the driver's error as cause.
  HRESULT CalibrateActiveProbe(int32_t hwndParent) override;
  HRESULT EditProfileSettings(int32_t hwndParent) override;
  HRESULT SpecialFunctions(int32_t hwndParent) override;

  HRESULT IsValid(int32_t* valid) override;
  HRESULT IsActive(int32_t* active) override;
  HRESULT GetLocaliserState(int32_t* state) override;

  uint64_t HandleIdentity() override { return m_core.Identity(); }

 private:
  CCoMOptotrakCalibrationHandle() = default;
  ~CCoMOptotrakCalibrationHandle() = default;
  IOptotrakCalibrationHandle* Self() { return static_cast<IOptotrakCalibrationHandle*>(this); }
  static IOptotrakCalibration* Calibration(IUnknown* calibration) {
    return static_cast<IOptotrakCalibration*>(calibration);
  }

  ComRefCount m_refs;
  CalibrationHandleCore m_core{kAstrolabeIdentity, Self()};
};
