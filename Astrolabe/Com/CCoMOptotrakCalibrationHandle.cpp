#include "Astrolabe/Com/CCoMOptotrakCalibrationHandle.h"

#include <new>

#include "BasicLib/MDiagnosticsLocation.h"

HRESULT CCoMOptotrakCalibrationHandle::Create(NewCalibrationHandle& made) {
  auto* handle = new (std::nothrow) CCoMOptotrakCalibrationHandle();
  if (handle == nullptr) return E_OUTOFMEMORY;
  made.object.Attach(handle->Self());
  made.core = &handle->m_core;
  return S_OK;
}

HRESULT CCoMOptotrakCalibrationHandle::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IUnknown::kIid || iid == IOptotrakCalibrationHandle::kIid) {
    *out = Self();
  } else if (iid == ISupportErrorInfo::kIid) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else if (iid == ILocaliserCalibrationHandle::kIid) {
    *out = static_cast<ILocaliserCalibrationHandle*>(this);
  } else if (iid == ICalibrationHandleIdentity::kIid) {
    *out = static_cast<ICalibrationHandleIdentity*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CCoMOptotrakCalibrationHandle::AddRef() { return m_refs.Increment(); }

uint32_t CCoMOptotrakCalibrationHandle::Release() {
  const uint32_t left = m_refs.Decrement();
  if (left == 0) delete this;
  return left;
}

HRESULT CCoMOptotrakCalibrationHandle::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IOptotrakCalibrationHandle::kIid || iid == ILocaliserCalibrationHandle::kIid ? S_OK : S_FALSE;
}

HRESULT CCoMOptotrakCalibrationHandle::AcquireHandle() {
  return m_core.AcquireHandle([this](IUnknown* c) { return Calibration(c)->AcquireHandle(this); });
}

HRESULT CCoMOptotrakCalibrationHandle::ReleaseHandle() {
  return m_core.ReleaseHandle([this](IUnknown* c) { return Calibration(c)->ReleaseHandle(this); });
}

HRESULT CCoMOptotrakCalibrationHandle::GetProperties(BSTR* descriptionXml) {
  return m_core.GetProperties(descriptionXml,
                              [](IUnknown* c, BSTR* out) { return Calibration(c)->GetProperties(out); });
}

HRESULT CCoMOptotrakCalibrationHandle::CalibrateActiveProbe(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "CalibrateActiveProbe");
  return m_core.Forward(location, u"CalibrateActiveProbe",
                        [hwndParent](IUnknown* c) { return Calibration(c)->CalibrateActiveProbe(hwndParent); });
}

HRESULT CCoMOptotrakCalibrationHandle::EditProfileSettings(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "EditProfileSettings");
  return m_core.Forward(location, u"EditProfileSettings",
                        [hwndParent](IUnknown* c) { return Calibration(c)->EditProfileSettings(hwndParent); });
}

HRESULT CCoMOptotrakCalibrationHandle::SpecialFunctions(int32_t hwndParent) {
  static MDiagnosticsLocation location(kOptotrakHandleClassName, "SpecialFunctions");
  return m_core.Forward(location, u"SpecialFunctions",
                        [hwndParent](IUnknown* c) { return Calibration(c)->SpecialFunctions(hwndParent); });
}

HRESULT CCoMOptotrakCalibrationHandle::IsValid(int32_t* valid) { return m_core.IsValid(valid); }

HRESULT CCoMOptotrakCalibrationHandle::IsActive(int32_t* active) {
  return m_core.IsActive(active, [this](IUnknown* c, VARIANT_BOOL* out) { return Calibration(c)->IsActive(this, out); });
}

HRESULT CCoMOptotrakCalibrationHandle::GetLocaliserState(int32_t*) { return m_core.GetLocaliserState(); }
