#pragma once
// Sextant's calibration handle: what a client holds while it has exclusive use of the
// driver, handed out only by a driver object (the class is never registered).
#include <cstdint>

#include "LocaliserShell/CalibrationShell.h"
#include "Sextant/Com/OcmmComInterfaces.h"

class CCoMOcmmCalibrationHandle final : public IOcmmCalibrationHandle,
                                        public ISupportErrorInfo,
                                        public ILocaliserCalibrationHandle,
                                        public ICalibrationHandleIdentity {
 public:
  // The driver object's factory: a new, unbound handle.
  static HRESULT Create(NewCalibrationHandle& made);

  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // S_OK for IOcmmCalibrationHandle and ILocaliserCalibrationHandle.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  HRESULT AcquireHandle() override;
  HRESULT ReleaseHandle() override;
  HRESULT GetProperties(BSTR* descriptionXml) override;

  HRESULT IsValid(int32_t* valid) override;
  HRESULT IsActive(int32_t* active) override;
  HRESULT GetLocaliserState(int32_t* state) override;

  uint64_t HandleIdentity() override { return m_core.Identity(); }

 private:
  CCoMOcmmCalibrationHandle() = default;
  ~CCoMOcmmCalibrationHandle() = default;
  IOcmmCalibrationHandle* Self() { return static_cast<IOcmmCalibrationHandle*>(this); }
  static IOcmmCalibration* Calibration(IUnknown* calibration) { return static_cast<IOcmmCalibration*>(calibration); }

  ComRefCount m_refs;
  CalibrationHandleCore m_core{kSextantIdentity, Self()};
};
