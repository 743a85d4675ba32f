/*
 * Gives the calibration handle its COM side: reference counting and interface lookup are done
 * here, while each handle operation goes to m_core, in most cases with a callback that makes the
 * matching call on the calibration object. The callbacks receive that object as IUnknown, so
 * Calibration() turns it into the typed interface first.
 */
#include "Sextant/Com/CCoMOcmmCalibrationHandle.h"

#include <new>

HRESULT CCoMOcmmCalibrationHandle::Create(NewCalibrationHandle& made) {
  // A failed allocation gives null here and becomes a result code instead of an exception.
  auto* handle = new (std::nothrow) CCoMOcmmCalibrationHandle();
  if (handle == nullptr) return E_OUTOFMEMORY;
  made.object.Attach(handle->Self());
  // This points into the handle itself, so it may be used only while a reference keeps the handle
  // alive.
  made.core = &handle->m_core;
  return S_OK;
}

HRESULT CCoMOcmmCalibrationHandle::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Both identifiers get the same pointer, which COM clients rely on when they compare object
  // identity.
  if (iid == IUnknown::kIid || iid == IOcmmCalibrationHandle::kIid) {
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

uint32_t CCoMOcmmCalibrationHandle::AddRef() { return m_refs.Increment(); }

uint32_t CCoMOcmmCalibrationHandle::Release() {
  const uint32_t left = m_refs.Decrement();
  if (left == 0) delete this;
  return left;
}

HRESULT CCoMOcmmCalibrationHandle::InterfaceSupportsErrorInfo(const IID& iid) {
  // S_FALSE passes a SUCCEEDED test, so callers must compare with S_OK.
  return iid == IOcmmCalibrationHandle::kIid || iid == ILocaliserCalibrationHandle::kIid ? S_OK : S_FALSE;
}

HRESULT CCoMOcmmCalibrationHandle::AcquireHandle() {
  return m_core.AcquireHandle([this](IUnknown* c) { return Calibration(c)->AcquireHandle(this); });
}

HRESULT CCoMOcmmCalibrationHandle::ReleaseHandle() {
  return m_core.ReleaseHandle([this](IUnknown* c) { return Calibration(c)->ReleaseHandle(this); });
}

HRESULT CCoMOcmmCalibrationHandle::GetProperties(BSTR* descriptionXml) {
  return m_core.GetProperties(descriptionXml,
                              [](IUnknown* c, BSTR* out) { return Calibration(c)->GetProperties(out); });
}

HRESULT CCoMOcmmCalibrationHandle::IsValid(int32_t* valid) { return m_core.IsValid(valid); }

HRESULT CCoMOcmmCalibrationHandle::IsActive(int32_t* active) {
  return m_core.IsActive(active, [this](IUnknown* c, VARIANT_BOOL* out) { return Calibration(c)->IsActive(this, out); });
}

HRESULT CCoMOcmmCalibrationHandle::GetLocaliserState(int32_t*) { return m_core.GetLocaliserState(); }
