#pragma once
// The calibration handle: a client takes exclusive use of a driver by acquiring a handle
// the driver object gave out, and lets go by releasing it. The driver side keeps which
// handle holds the block; the handle side is bound to the driver object's calibration
// interface and lets go of it when the driver is disconnected.
//
// The holder is kept as the handle's identity (ICalibrationHandleIdentity), a number
// never given to another handle, read and written under a lock: a handle made after the
// holder was destroyed can never pass for the holder, whatever its address.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Platform/Com/Com.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/ShellIdentity.h"

class CalibrationHandleCore;
class MException;

// The identity of a handle object: its ICalibrationHandleIdentity answer, 0 for null or
// for an object that has none.
uint64_t CalibrationHandleIdentityOf(IUnknown* handle);

// A handle object just made by the driver object's factory: one reference in `object`,
// and the core inside it.
struct NewCalibrationHandle {
  ComPtr<IUnknown> object;
  CalibrationHandleCore* core = nullptr;
};
using CalibrationHandleFactory = std::function<HRESULT(NewCalibrationHandle& handle)>;

// The driver object's side, one per driver object. Every method may run on any COM
// thread, concurrently; the driver's command processor orders Block and Unblock, this
// object only the record of the holder. The callables run on the calling thread,
// outside the lock. Errors become COM error information (the driver class and its
// errorInfoIid) and E_FAIL, codes "<driver class>.Execute<Method>:<key>".
class DriverCalibrationShell {
 public:
  // `driverObject` only names the object in diagnostics.
  DriverCalibrationShell(const LocaliserShellIdentity& identity, const void* driverObject);

  // The calibration interface's AcquireHandle: `block` runs the driver's Block and
  // answers its status. 0: the handle holds the block, S_OK. Otherwise the key
  // "DriverBusy" (1), "Forbidden" (2), "InvalidArg" (3), "BlockFailed" (4) or
  // "Unexpected" with "status". A handle without identity: "InvalidArg", Block not run.
  HRESULT AcquireHandle(IUnknown* handle, const std::function<uint32_t()>& block);
  // Not the holder: S_OK, nothing run. The holder: the record is cleared first, then
  // `unblock` runs; status 0 S_OK, else "Forbidden" (2), "InvalidArg" (3),
  // "UnblockFailed" (4), "Unexpected" with "status" (1 and any other).
  HRESULT ReleaseHandle(IUnknown* handle, const std::function<uint32_t()>& unblock);
  // VARIANT_TRUE exactly when the handle holds the block and `driverIsBusy` says the
  // driver is Busy (asked only then). Null `active`: 0x80040303. An MException from
  // `driverIsBusy` becomes error information, `active` VARIANT_FALSE and E_FAIL.
  HRESULT IsActive(IUnknown* handle, VARIANT_BOOL* active, const std::function<bool()>& driverIsBusy);

  // The body of ILocaliserDriverControl::CreateCalibrationHandle. Null `handle`:
  // 0x80040303. The factory's failure raises "CreateInstance" with its HRESULT as cause;
  // the handle is bound to `driverObject` (this object's IUnknown); when
  // `driverIsDisconnected` then says so, the handle is unbound and dropped, 0x80040302.
  // Else `handle` gets the handle's IUnknown, S_OK. An MException on the way goes to
  // `errorHandler` (the error reaches the clients, the driver moves to Error) and the
  // answer is 0x80040304; so does any other exception of the factory or the binding,
  // made a coded error first (BasicLib/MStandardFailure.h).
  HRESULT CreateHandle(IUnknown* driverObject, IUnknown** handle, const CalibrationHandleFactory& factory,
                       const std::function<bool()>& driverIsDisconnected, IRecoverableErrorHandler* errorHandler);

  // The holder's identity; 0 when none.
  uint64_t Holder() const;

 private:
  const LocaliserShellIdentity& m_identity;
  const void* m_object;
  mutable std::mutex m_mutex;
  uint64_t m_holder = 0;
  MDiagnosticsLocation m_acquire;
  MDiagnosticsLocation m_release;
  MDiagnosticsLocation m_isActive;
  MDiagnosticsLocation m_create;
};

// The handle object's side, a member of each handle object, which answers
// ICalibrationHandleIdentity with Identity(). Methods may run on any COM
// thread, concurrently. Errors become COM error information (the handle class,
// ILocaliserCalibrationHandle) and E_FAIL, codes "<handle class>.<Method>:<key>".
// Calls into the driver run outside the core's lock with a reference of their own, so a
// concurrent unbinding cannot pull the driver from under them.
class CalibrationHandleCore {
 public:
  // A call on the bound driver's calibration interface (given as IUnknown; cast it to
  // the driver's interface type, which is the one of identity.calibrationIid).
  using CalibrationCall = std::function<HRESULT(IUnknown* calibration)>;

  // `self` is the handle object's IUnknown, not owned. A new identity is drawn here.
  CalibrationHandleCore(const LocaliserShellIdentity& identity, IUnknown* self);
  // Unbinds.
  ~CalibrationHandleCore();
  CalibrationHandleCore(const CalibrationHandleCore&) = delete;
  CalibrationHandleCore& operator=(const CalibrationHandleCore&) = delete;

  // Never 0; never the identity of another handle of the process.
  uint64_t Identity() const { return m_identity; }

  // Queries `driver` for the calibration interface (failure raises
  // "<handle class>.SetDriver:QueryInterface" with the HRESULT as cause), then subscribes
  // to the driver events: an OnStateChange with Disconnected unbinds the handle.
  void SetDriver(IUnknown* driver);
  // Unsubscribes and lets go of the driver; nothing when not bound.
  void Unbind();
  bool IsBound() const;
  // The bound calibration interface with a reference of the caller's; null when unbound.
  ComPtr<IUnknown> Calibration() const;

  // The handle interface's methods. `call` makes the matching call on the driver's
  // calibration interface with the handle's own handle interface.
  // Unbound: "HandleInvalid". A failing call: key "AcquireHandle" with the driver's
  // error as cause.
  HRESULT AcquireHandle(const CalibrationCall& call);
  // Unbound: S_OK. A failing call: key "ReleaseHandle".
  HRESULT ReleaseHandle(const CalibrationCall& call);
  // Null output: "NullPointer"; unbound: "HandleInvalid"; a failing call: "GetProperties".
  HRESULT GetProperties(BSTR* descriptionXml, const std::function<HRESULT(IUnknown*, BSTR*)>& call);
  // ILocaliserCalibrationHandle. Null output: "ArgumentNull". 1 bound, 0 not.
  HRESULT IsValid(int32_t* valid);
  // Null output: "ArgumentNull"; unbound: "HandleInvalid"; 1 when the driver answered
  // VARIANT_TRUE, else 0; a failing call: "IsActive".
  HRESULT IsActive(int32_t* active, const std::function<HRESULT(IUnknown*, VARIANT_BOOL*)>& call);
  // Always "NotImplemented".
  HRESULT GetLocaliserState();

  // A driver's own forwarding operation, in `location` (the handle class and the
  // operation's name): unbound "HandleInvalid"; a failing call raises `failureKey` with
  // the driver's error as cause; S_OK otherwise.
  HRESULT Forward(MDiagnosticsLocation& location, const char16_t* failureKey, const CalibrationCall& call);

 private:
  class EventReceiver;

  HRESULT Fail(MDiagnosticsLocation& location, const MException& caught);
  void OnDriverDisconnected();

  const LocaliserShellIdentity& m_names;
  IUnknown* m_self;
  const uint64_t m_identity;
  mutable std::mutex m_mutex;
  ComPtr<IUnknown> m_driver;       // the driver object's IUnknown, for the subscription
  ComPtr<IUnknown> m_calibration;  // its calibration interface
  uint32_t m_cookie = 0;
  EventReceiver* m_receiver = nullptr;  // one reference held while bound
  MDiagnosticsLocation m_setDriver;
  MDiagnosticsLocation m_acquire;
  MDiagnosticsLocation m_release;
  MDiagnosticsLocation m_getProperties;
  MDiagnosticsLocation m_isValid;
  MDiagnosticsLocation m_isActive;
  MDiagnosticsLocation m_getLocaliserState;
};
