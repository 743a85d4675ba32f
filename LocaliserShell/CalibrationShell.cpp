/*
 * Implements both ends of a calibration handle: the driver side, which records which handle holds
 * the driver, and the handle side, which forwards calls to the driver's calibration interface
 * while it is bound. The driver makes a handle through a factory, binds it with SetDriver and
 * recognises it later by a process-wide number instead of its pointer. The handle also subscribes
 * to the driver's events and unbinds itself when a disconnect is announced. Failures travel inside
 * as MException and are turned into an HRESULT before they leave a COM-facing method.
 */
#include "LocaliserShell/CalibrationShell.h"

#include <atomic>

#include "Platform/Com/ComEvents.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MStandardFailure.h"

namespace {

// Identities of handles: counted up from 1 for the life of the process, never reused.
std::atomic<uint64_t> g_nextHandleIdentity{1};

// Raises `key` at the location with the failed COM call as its cause.
[[noreturn]] void RaiseComFailure(MDiagnosticsLocation& location, const void* object, int32_t line, const char16_t* key,
                                  const MErrorCom& cause) {
  RaiseCascadeError(location, object, line, MException(cause), key);
}

}  // namespace

// Returns 0 for a null pointer or an object that does not offer the identity interface. Real
// identities start at 1, so 0 can also stand for "no holder" without clashing with a handle.
uint64_t CalibrationHandleIdentityOf(IUnknown* handle) {
  if (handle == nullptr) return 0;
  ComPtr<ICalibrationHandleIdentity> identity;
  if (FAILED(handle->QueryInterface(IidOf<ICalibrationHandleIdentity>(),
                                    reinterpret_cast<void**>(identity.ReleaseAndGetAddressOf()))) ||
      !identity) {
    return 0;
  }
  return identity->HandleIdentity();
}

// ---- driver side ----

DriverCalibrationShell::DriverCalibrationShell(const LocaliserShellIdentity& identity, const void* driverObject)
    : m_identity(identity),
      m_object(driverObject),
      m_acquire(identity.driverClassName, "ExecuteAcquireHandle"),
      m_release(identity.driverClassName, "ExecuteReleaseHandle"),
      m_isActive(identity.driverClassName, "ExecuteIsActive"),
      m_create(identity.driverClassName, "ExecuteCreateCalibrationHandle") {}

uint64_t DriverCalibrationShell::Holder() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_holder;
}

// Records the handle as holder only after `block` has returned 0. A handle without an identity is
// treated as status 3 and `block` is not called, so the driver is never blocked for something that
// could not release it again. The failing cases need no break, because raising leaves the switch
// by exception.
HRESULT DriverCalibrationShell::AcquireHandle(IUnknown* handle, const std::function<uint32_t()>& block) {
  MDiagnosticsObjectScope scope(m_acquire, m_object);
  try {
    const uint64_t identity = CalibrationHandleIdentityOf(handle);
    const uint32_t status = identity == 0 ? 3 : block();
    switch (status) {
      case 0: {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holder = identity;
        return S_OK;
      }
      case 1:
        RaiseRootError(m_acquire, m_object, __LINE__, u"DriverBusy");
      case 2:
        RaiseRootError(m_acquire, m_object, __LINE__, u"Forbidden");
      case 3:
        RaiseRootError(m_acquire, m_object, __LINE__, u"InvalidArg");
      case 4:
        RaiseRootError(m_acquire, m_object, __LINE__, u"BlockFailed");
      default:
        RaiseRootError(m_acquire, m_object, __LINE__, u"Unexpected", u"status", status);
    }
  } catch (const MException& caught) {
    return MDiagnosticsAtl::ReturnError(m_acquire, caught, m_identity.driverClsid, m_identity.errorInfoIid);
  }
}

// Only the current holder gets as far as `unblock`; a foreign, null or already released handle is
// answered with S_OK and changes nothing, so a repeated release is harmless.
HRESULT DriverCalibrationShell::ReleaseHandle(IUnknown* handle, const std::function<uint32_t()>& unblock) {
  MDiagnosticsObjectScope scope(m_release, m_object);
  try {
    const uint64_t identity = CalibrationHandleIdentityOf(handle);
    {
      // The lock covers just the comparison and the clearing. It ends before `unblock` runs, so
      // the callback may itself ask for Holder without blocking on this non-recursive mutex.
      std::lock_guard<std::mutex> lock(m_mutex);
      if (identity == 0 || identity != m_holder) return S_OK;
      // Cleared before unblocking, so that a failed Unblock leaves no holder behind.
      m_holder = 0;
    }
    const uint32_t status = unblock();
    // Status 1 has no case of its own here, unlike in AcquireHandle, and is reported as
    // "Unexpected" with status 1.
    switch (status) {
      case 0:
        return S_OK;
      case 2:
        RaiseRootError(m_release, m_object, __LINE__, u"Forbidden");
      case 3:
        RaiseRootError(m_release, m_object, __LINE__, u"InvalidArg");
      case 4:
        RaiseRootError(m_release, m_object, __LINE__, u"UnblockFailed");
      default:
        RaiseRootError(m_release, m_object, __LINE__, u"Unexpected", u"status", status);
    }
  } catch (const MException& caught) {
    return MDiagnosticsAtl::ReturnError(m_release, caught, m_identity.driverClsid, m_identity.errorInfoIid);
  }
}

HRESULT DriverCalibrationShell::IsActive(IUnknown* handle, VARIANT_BOOL* active,
                                         const std::function<bool()>& driverIsBusy) {
  // Answered with a bare code, before any diagnostics scope exists. From the next statement on the
  // output holds false, so early returns leave a defined answer.
  if (active == nullptr) return DRIVER_E_INVALIDARG;
  *active = VARIANT_FALSE;
  MDiagnosticsObjectScope scope(m_isActive, m_object);
  try {
    const uint64_t identity = CalibrationHandleIdentityOf(handle);
    // The driver's activity is reported only to the holder; for another handle the answer stays
    // false and `driverIsBusy` is not called.
    if (identity == 0 || identity != Holder()) return S_OK;
    if (driverIsBusy()) *active = VARIANT_TRUE;
    return S_OK;
  } catch (const MException& caught) {
    *active = VARIANT_FALSE;
    return MDiagnosticsAtl::ReturnError(m_isActive, caught, m_identity.driverClsid, m_identity.errorInfoIid);
  }
}

// Builds the handle, binds it to the driver and hands it out only when each step has succeeded;
// until then the output stays null and `made` owns the object. Failures go in full to the error
// handler, when there is one, while the caller sees just DRIVER_E_FAILED.
HRESULT DriverCalibrationShell::CreateHandle(IUnknown* driverObject, IUnknown** handle,
                                             const CalibrationHandleFactory& factory,
                                             const std::function<bool()>& driverIsDisconnected,
                                             IRecoverableErrorHandler* errorHandler) {
  if (handle == nullptr) return DRIVER_E_INVALIDARG;
  *handle = nullptr;
  MDiagnosticsObjectScope scope(m_create, m_object);
  try {
    // The handle's construction and binding may run short of memory or descriptors: a
    // coded error, which reaches the clients as any other failure here does.
    return WithCodedFailures(m_create, m_object, __LINE__, [&]() -> HRESULT {
      NewCalibrationHandle made;
      HRESULT hr = factory(made);
      // A factory that reports success but delivers no object or no core counts as failed too,
      // with E_UNEXPECTED as the cause, since its own code would say that all went well.
      if (FAILED(hr) || !made.object || made.core == nullptr) {
        RaiseComFailure(m_create, m_object, __LINE__, u"CreateInstance", MErrorCom(FAILED(hr) ? hr : E_UNEXPECTED));
      }
      ComPtr<IUnknown> driver;
      hr = driverObject == nullptr ? E_POINTER
                                   : driverObject->QueryInterface(
                                         IidOf<IUnknown>(), reinterpret_cast<void**>(driver.ReleaseAndGetAddressOf()));
      if (FAILED(hr)) RaiseComFailure(m_create, m_object, __LINE__, u"QueryInterfaceOnDriver", MErrorCom(hr));
      made.core->SetDriver(driver.Get());
      // Asked after SetDriver has subscribed to the events: a disconnect that came before the
      // subscription sent this handle nothing, and would otherwise leave it bound to a driver that
      // is gone. This outcome is returned directly and does not reach the error handler.
      if (driverIsDisconnected()) {
        made.core->Unbind();
        return DRIVER_E_WRONGSTATE;
      }
      *handle = made.object.Detach();
      return S_OK;
    });
  } catch (const MException& caught) {
    if (errorHandler != nullptr) errorHandler->OnBenignAsynchronousError(caught);
    return DRIVER_E_FAILED;
  }
}

// ---- handle side ----

// The handle's sink of the driver events. It holds no reference to the handle: the
// handle detaches it before it goes.
class CalibrationHandleCore::EventReceiver final : public IDispatch {
 public:
  explicit EventReceiver(CalibrationHandleCore* core) : m_core(core) {}

  // Waits for an Invoke that is telling the core on another thread, so once this returns no event
  // can reach the core. On the thread of that Invoke the recursive mutex lets it through at once.
  void Detach() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_core = nullptr;
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IidOf<IUnknown>() || iid == IidOf<IDispatch>() || iid == kIidLocaliserDriverEvents) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return m_count.Increment(); }
  // The private destructor leaves this as the way the receiver is destroyed, so it can outlive the
  // handle for as long as the event source keeps a reference.
  uint32_t Release() override {
    const uint32_t left = m_count.Decrement();
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t**, uint32_t, uint32_t, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t, DISPPARAMS* parameters, VARIANT*, void*,
                 uint32_t*) override {
    // Events that are of no interest or carry no arguments are accepted with S_OK, so the source
    // sees no error from this sink.
    if (id != kDispIdOnStateChange || parameters == nullptr || parameters->cArgs < 1 ||
        parameters->rgvarg == nullptr) {
      return S_OK;
    }
    // COM passes arguments in reverse order, so the first one is the last in the array: index 0 of
    // one argument, index 2 of three.
    const VARIANT& state = parameters->rgvarg[parameters->cArgs - 1];
    if (state.vt != VT_I4 || state.lVal != kLocaliserDisconnected) return S_OK;
    // Held while the handle is told, so that the handle cannot go away meanwhile; the
    // unbinding this causes detaches on this same thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_core != nullptr) m_core->OnDriverDisconnected();
    return S_OK;
  }

 private:
  ~EventReceiver() = default;

  ComRefCount m_count;
  std::recursive_mutex m_mutex;
  // Guarded by m_mutex; null once detached, after which events are ignored.
  CalibrationHandleCore* m_core;
};

// Takes the next identity from the process-wide counter: the first handle gets 1, the second 2.
// Relaxed ordering is enough, because the number only has to be unique and no other data is
// published through it.
CalibrationHandleCore::CalibrationHandleCore(const LocaliserShellIdentity& identity, IUnknown* self)
    : m_names(identity),
      m_self(self),
      m_identity(g_nextHandleIdentity.fetch_add(1, std::memory_order_relaxed)),
      m_setDriver(identity.handleClassName, "SetDriver"),
      m_acquire(identity.handleClassName, "AcquireHandle"),
      m_release(identity.handleClassName, "ReleaseHandle"),
      m_getProperties(identity.handleClassName, "GetProperties"),
      m_isValid(identity.handleClassName, "IsValid"),
      m_isActive(identity.handleClassName, "IsActive"),
      m_getLocaliserState(identity.handleClassName, "GetLocaliserState") {}

CalibrationHandleCore::~CalibrationHandleCore() { Unbind(); }

// Asks for the calibration interface before touching the present binding, so a driver that lacks
// it raises an error and leaves the old binding as it was. Subscribing to the events is optional:
// when that fails, the error is logged and the handle is bound without a receiver.
void CalibrationHandleCore::SetDriver(IUnknown* driver) {
  MDiagnosticsObjectScope scope(m_setDriver, m_self);
  ComPtr<IUnknown> calibration;
  const HRESULT hr = driver == nullptr ? E_POINTER
                                       : driver->QueryInterface(m_names.calibrationIid,
                                                                reinterpret_cast<void**>(calibration.ReleaseAndGetAddressOf()));
  if (FAILED(hr) || !calibration) {
    RaiseComFailure(m_setDriver, m_self, __LINE__, u"QueryInterface", MErrorCom(FAILED(hr) ? hr : E_NOINTERFACE));
  }
  Unbind();
  auto* receiver = new EventReceiver(this);
  uint32_t cookie = 0;
  // Called without holding m_mutex, because it runs the driver's code, and an event arriving from
  // there leads to Unbind, which takes that mutex.
  const HRESULT advised = AtlAdvise(driver, receiver, kIidLocaliserDriverEvents, &cookie);
  if (FAILED(advised)) {
    // Still bound: the handle works, it only does not see the driver go.
    DismissError(m_setDriver, m_self, __LINE__, MException(MErrorCom(advised)));
    receiver->Detach();
    receiver->Release();
    receiver = nullptr;
    cookie = 0;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_driver = ComPtr<IUnknown>(driver);
  m_calibration = std::move(calibration);
  m_cookie = cookie;
  m_receiver = receiver;
}

// Takes the whole binding out under the lock and dismantles it from local variables afterwards, so
// no foreign code runs while m_mutex is held. A second call finds everything empty and does
// nothing, which lets the destructor, a disconnect and a new SetDriver all call it freely.
void CalibrationHandleCore::Unbind() {
  ComPtr<IUnknown> driver;
  ComPtr<IUnknown> calibration;
  uint32_t cookie = 0;
  EventReceiver* receiver = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    driver = std::move(m_driver);
    calibration = std::move(m_calibration);
    cookie = std::exchange(m_cookie, 0);
    receiver = std::exchange(m_receiver, nullptr);
  }
  if (receiver != nullptr) {
    // Detached before unsubscribing, so the core is already out of reach should the source still
    // deliver an event or the unsubscribing fail.
    receiver->Detach();
    (void)AtlUnadvise(driver.Get(), kIidLocaliserDriverEvents, cookie);
    receiver->Release();
  }
}

bool CalibrationHandleCore::IsBound() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return static_cast<bool>(m_calibration);
}

// Returns a counted copy, so the interface stays alive during a call even when another thread
// unbinds the handle meanwhile.
ComPtr<IUnknown> CalibrationHandleCore::Calibration() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calibration;
}

void CalibrationHandleCore::OnDriverDisconnected() { Unbind(); }

HRESULT CalibrationHandleCore::Fail(MDiagnosticsLocation& location, const MException& caught) {
  return MDiagnosticsAtl::ReturnError(location, caught, m_names.handleClsid, IidOf<ILocaliserCalibrationHandle>());
}

// The common path of the calls that need the driver: it takes a reference to the calibration
// interface, runs `call` on it and converts every MException into a returned code. An unbound
// handle gives "HandleInvalid" without running `call`; a failed `call` is raised under
// `failureKey` with the COM error as its cause.
HRESULT CalibrationHandleCore::Forward(MDiagnosticsLocation& location, const char16_t* failureKey,
                                       const CalibrationCall& call) {
  MDiagnosticsObjectScope scope(location, m_self);
  try {
    const ComPtr<IUnknown> calibration = Calibration();
    if (!calibration) RaiseRootError(location, m_self, __LINE__, u"HandleInvalid");
    const HRESULT hr = call(calibration.Get());
    if (FAILED(hr)) {
      RaiseComFailure(location, m_self, __LINE__, failureKey, MErrorCom(hr, calibration.Get(), m_names.errorInfoIid));
    }
    return S_OK;
  } catch (const MException& caught) {
    return Fail(location, caught);
  }
}

HRESULT CalibrationHandleCore::AcquireHandle(const CalibrationCall& call) {
  return Forward(m_acquire, u"AcquireHandle", call);
}

HRESULT CalibrationHandleCore::ReleaseHandle(const CalibrationCall& call) {
  // After a disconnect there is nothing left to release, so a client cleaning up late gets success
  // instead of "HandleInvalid".
  if (!IsBound()) return S_OK;
  return Forward(m_release, u"ReleaseHandle", call);
}

HRESULT CalibrationHandleCore::GetProperties(BSTR* descriptionXml, const std::function<HRESULT(IUnknown*, BSTR*)>& call) {
  if (descriptionXml == nullptr) {
    MDiagnosticsObjectScope scope(m_getProperties, m_self);
    try {
      // Raised and caught on the spot, so that a null argument is reported through the same Fail
      // path as a failure inside Forward.
      RaiseRootError(m_getProperties, m_self, __LINE__, u"NullPointer");
    } catch (const MException& caught) {
      return Fail(m_getProperties, caught);
    }
  }
  return Forward(m_getProperties, u"GetProperties",
                 [&](IUnknown* calibration) { return call(calibration, descriptionXml); });
}

// Tells only whether a binding exists; the driver itself is not asked. An unbound handle is a
// successful answer of 0, not an error.
HRESULT CalibrationHandleCore::IsValid(int32_t* valid) {
  MDiagnosticsObjectScope scope(m_isValid, m_self);
  try {
    if (valid == nullptr) RaiseRootError(m_isValid, m_self, __LINE__, u"ArgumentNull");
    *valid = IsBound() ? 1 : 0;
    return S_OK;
  } catch (const MException& caught) {
    return Fail(m_isValid, caught);
  }
}

HRESULT CalibrationHandleCore::IsActive(int32_t* active, const std::function<HRESULT(IUnknown*, VARIANT_BOOL*)>& call) {
  if (active == nullptr) {
    MDiagnosticsObjectScope scope(m_isActive, m_self);
    try {
      RaiseRootError(m_isActive, m_self, __LINE__, u"ArgumentNull");
    } catch (const MException& caught) {
      return Fail(m_isActive, caught);
    }
  }
  VARIANT_BOOL answer = VARIANT_FALSE;
  const HRESULT hr =
      Forward(m_isActive, u"IsActive", [&](IUnknown* calibration) { return call(calibration, &answer); });
  // The output is written only on success, so after a failure the caller's variable keeps its old
  // value. VARIANT_TRUE is -1 in COM, hence the translation to 1.
  if (SUCCEEDED(hr)) *active = answer == VARIANT_TRUE ? 1 : 0;
  return hr;
}

// Fails on every call with "NotImplemented", whether or not the handle is bound.
HRESULT CalibrationHandleCore::GetLocaliserState() {
  MDiagnosticsObjectScope scope(m_getLocaliserState, m_self);
  try {
    RaiseRootError(m_getLocaliserState, m_self, __LINE__, u"NotImplemented");
  } catch (const MException& caught) {
    return Fail(m_getLocaliserState, caught);
  }
}
