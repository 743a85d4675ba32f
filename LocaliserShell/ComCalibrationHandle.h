#pragma once
// The body of a driver's calibration handle class, shared by both drivers: COM identity,
// reference count, error-information support and the handle operations every driver's
// handle has, all forwarded to a CalibrationHandleCore. `Derived` is the final class (a
// friend of this one, with a private default constructor and destructor); `Handle` its
// own handle interface; `Calibration` the driver's calibration interface the handle binds
// to. A driver's handle adds only its own operations, through Core() and Calibration().
#include <cstdint>
#include <new>

#include "LocaliserShell/CalibrationShell.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "Platform/Com/Com.h"

template <class Derived, class Handle, class Calibration>
class ShellCalibrationHandle : public Handle,
                               public ISupportErrorInfo,
                               public ILocaliserCalibrationHandle,
                               public ICalibrationHandleIdentity {
 public:
  // The driver object's factory: a new, unbound handle; E_OUTOFMEMORY when there is no
  // memory for it. An exception of its members' construction leaves to the caller,
  // DriverCalibrationShell::CreateHandle, which makes it a coded error.
  static HRESULT Create(NewCalibrationHandle& made) {
    auto* handle = new (std::nothrow) Derived();
    if (handle == nullptr) return E_OUTOFMEMORY;
    made.object.Attach(handle->Self());
    made.core = &handle->m_core;
    return S_OK;
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid || iid == Handle::kIid) {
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

  uint32_t AddRef() override { return m_refs.Increment(); }

  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

  // S_OK for the handle interface and ILocaliserCalibrationHandle.
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override {
    return iid == Handle::kIid || iid == ILocaliserCalibrationHandle::kIid ? S_OK : S_FALSE;
  }

  HRESULT AcquireHandle() override {
    return m_core.AcquireHandle([this](IUnknown* c) { return Bound(c)->AcquireHandle(Self()); });
  }

  HRESULT ReleaseHandle() override {
    return m_core.ReleaseHandle([this](IUnknown* c) { return Bound(c)->ReleaseHandle(Self()); });
  }

  HRESULT GetProperties(BSTR* descriptionXml) override {
    return m_core.GetProperties(descriptionXml, [](IUnknown* c, BSTR* out) { return Bound(c)->GetProperties(out); });
  }

  HRESULT IsValid(int32_t* valid) override { return m_core.IsValid(valid); }

  HRESULT IsActive(int32_t* active) override {
    return m_core.IsActive(active, [this](IUnknown* c, VARIANT_BOOL* out) { return Bound(c)->IsActive(Self(), out); });
  }

  HRESULT GetLocaliserState(int32_t*) override { return m_core.GetLocaliserState(); }

  uint64_t HandleIdentity() override { return m_core.Identity(); }

 protected:
  explicit ShellCalibrationHandle(const LocaliserShellIdentity& identity) : m_core(identity, Self()) {}
  ~ShellCalibrationHandle() = default;

  Handle* Self() { return static_cast<Handle*>(this); }
  CalibrationHandleCore& Core() { return m_core; }
  // The driver object the core holds, as its calibration interface.
  static Calibration* Bound(IUnknown* calibration) { return static_cast<Calibration*>(calibration); }

 private:
  ComRefCount m_refs;
  CalibrationHandleCore m_core;
};
