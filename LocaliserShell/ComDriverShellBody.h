/*
 * Implements a COM object that owns one driver: its methods check pointers, call the driver and
 * turn a status or error into an HRESULT. Create builds the object in two steps, the constructor
 * and then FinalConstruct, which makes the error handler, disconnector, driver, command dispatcher
 * and channel in that order. The destructor stops the channel and then the driver before the
 * remaining members go. Calls that command the driver run inside GuardComMethod with the driver's
 * crash handler, while channel records come in separately through HandleCommand.
 */
#pragma once
// The member bodies of ShellComDriver. Only a driver's class file includes this, with
// the driver class complete, and instantiates the template there once.
#include <new>
#include <tuple>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MSpecialFolder.h"
#include "BasicLib/MStandardFailure.h"
#include "DeviceDriver/ComDeviceDriverDisconnector.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "LocaliserShell/ComDriverShell.h"
#include "LocaliserShell/InitialiseShell.h"
#include "LocaliserShell/LatestDataCopy.h"
#include "LocaliserShell/MethodGuard.h"
#include "LocaliserShell/ServerModule.h"
#include "LocaliserShell/SupportedDevices.h"
#include "ThreadLib/MFinalErrorHandler.h"

#define SHELL_COM_DRIVER_TEMPLATE template <class Derived, class TDriver, class Calibration, class Handle, class... Own>
#define SHELL_COM_DRIVER ShellComDriver<Derived, TDriver, Calibration, Handle, Own...>

// ---- life ----

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Create(const IID& iid, void** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The method is noexcept, so an exception that got past these handlers would end the process.
  try {
    // Holds the creation reference until return. On success QueryInterface adds the client's, so
    // the count goes 1, 2, 1; if FinalConstruct or QueryInterface fails, it goes from 1 to 0 and
    // the object is deleted.
    ComPtr<Derived> object;
    const HRESULT built = Build(object);
    if (FAILED(built)) return built;
    const HRESULT hr = object->FinalConstruct();
    return FAILED(hr) ? hr : object->QueryInterface(iid, out);
  } catch (const std::bad_alloc&) {
    // Not even the error information fitted.
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

SHELL_COM_DRIVER_TEMPLATE
MDiagnosticsLocation& SHELL_COM_DRIVER::CreationLocation() {
  // Built from the static parts, so it can be used before an object exists or after its
  // constructor threw. Each driver's instantiation has its own, shared by all objects of that
  // class.
  static MDiagnosticsLocation location(Derived::Parts().identity.driverClassName, "FinalConstruct");
  return location;
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::CreationError(const MException& failed) {
  const LocaliserShellIdentity& identity = Derived::Parts().identity;
  return MDiagnosticsAtl::ReturnError(CreationLocation(), failed, identity.driverClsid, identity.errorInfoIid);
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Build(ComPtr<Derived>& object) {
  // A constructor that throws leaves no object behind, hence the null object in the diagnostics;
  // `object` stays empty and the destructor does not run.
  try {
    // A member's constructor may run short as FinalConstruct's work may: the same coded
    // error at the same location.
    WithCodedFailures(CreationLocation(), nullptr, __LINE__, [&object] { object.Attach(new Derived()); });
    return S_OK;
  } catch (const MException& failed) {
    return CreationError(failed);
  }
}

// Members are initialised in the order the class declares them, and m_sender needs m_points to
// exist already. Unknown() may be called this early because it only casts to one of this class's
// own bases, which are complete by then.
SHELL_COM_DRIVER_TEMPLATE
SHELL_COM_DRIVER::ShellComDriver()
    : m_parts(Derived::Parts()),
      m_logging(m_parts.identity.moduleName),
      m_points(Unknown()),
      m_sender(m_parts.identity, m_points.EventSinks()),
      m_status(m_parts.identity),
      m_calibration(m_parts.identity, Object()) {
  // Taken once every member stands: had a member's constructor thrown, the destructor would not
  // run and nobody would give the lock back.
  ShellServerLock();
  m_serverLocked = true;
}

// Kept apart from the constructor so that a failure here meets a complete object: Create then
// drops the last reference and the destructor undoes whatever Construct had made.
SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::FinalConstruct() {
  MDiagnosticsLocation& location = CreationLocation();
  try {
    WithCodedFailures(location, Object(), __LINE__, [this] { Construct(); });
    return S_OK;
  } catch (const MException& failed) {
    // A driver that went on the way out scheduled its COM shutdown thread, which calls
    // into this object: it must be done with it before the object goes.
    if (m_disconnector) m_disconnector->Revoke();
    // The handler is still missing when Construct failed before making it, for example in
    // registerStartUp.
    if (m_finalErrorHandler) m_finalErrorHandler->OnSpontaneousError(failed);
    // The creating client learns why, as from any other failing call of the class: a
    // settings file or folder that cannot be written is named with the system's reason.
    return CreationError(failed);
  }
}

// The order matters, since each step hands out pointers or references to what earlier steps made.
// A new member that the driver or the channel uses must be made before them.
SHELL_COM_DRIVER_TEMPLATE
void SHELL_COM_DRIVER::Construct() {
  MFlowScope flow(GetProgramLoggingSettings(), MString(ClassName()) + u"::FinalConstruct", MString(__FILE__), __LINE__);
  m_parts.registerStartUp();
  m_finalErrorHandler = std::make_unique<MFinalErrorHandler>(MString(m_parts.identity.moduleName),
                                                             MSpecialFolder::GetLogsFolder(u"Zelto"));
  // The sender was made in the constructor, before there was a handler, and gets it here, before
  // the driver receives the sender and can use it.
  m_sender.SetErrorHandler(m_finalErrorHandler.get());
  m_disconnector = std::make_shared<ComDeviceDriverDisconnector>(Unknown());
  m_driver = Derived::MakeDriver(&m_sender, m_disconnector, m_finalErrorHandler.get());
  m_commands = Derived::MakeCommands(*m_driver, Object());
  // Last, because the channel's thread calls HandleCommand, which uses m_commands and through it
  // the driver.
  m_channel = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(
      static_cast<Zelto::DriversIpcLib::DriversIpcSupplement*>(this), MString(m_parts.identity.channelName),
      m_finalErrorHandler.get());
}

SHELL_COM_DRIVER_TEMPLATE
SHELL_COM_DRIVER::~ShellComDriver() {
  // The channel's thread calls into the driver, and the driver's threads into this object.
  m_channel.reset();
  // Null when Construct failed before making it. Revoking comes before the driver is destroyed,
  // which leaving the work to the members' own destruction would not do.
  if (m_disconnector) m_disconnector->Revoke();
  // Destroyed here by hand, while the sender, the error handler and the connection points it was
  // given still exist.
  m_driver.reset();
  if (m_serverLocked) ShellServerUnlock();
}

// COM requires the same IUnknown pointer from an object every time, yet several bases here derive
// from IUnknown, so one is fixed as the identity. With Own = <A, B> it is the A base; with an
// empty Own it is ILocaliserDriverControl.
SHELL_COM_DRIVER_TEMPLATE
IUnknown* SHELL_COM_DRIVER::Unknown() {
  // Has to be a compile-time choice: an empty Own has no element 0 for tuple_element_t to name.
  if constexpr (sizeof...(Own) > 0) {
    return static_cast<std::tuple_element_t<0, std::tuple<Own...>>*>(this);
  } else {
    return static_cast<ILocaliserDriverControl*>(this);
  }
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // `out` is untyped and each base may lie at its own address, so every branch must cast to the
  // interface it answers for. A bare `this` would give the client the wrong method table.
  if (iid == IUnknown::kIid) {
    *out = Unknown();
  } else if (iid == ILocaliserDriverControl::kIid || iid == IDeviceDriverSupportedDevices::kIid) {
    *out = static_cast<ILocaliserDriverControl*>(this);
  } else if (iid == ISupportErrorInfo::kIid) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else if (iid == ILocaliserDriverData::kIid) {
    *out = static_cast<ILocaliserDriverData*>(this);
  } else if (iid == Calibration::kIid) {
    *out = static_cast<Calibration*>(this);
  } else if (iid == IConnectionPointContainer::kIid) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IProvideClassInfo2::kIid || iid == IProvideClassInfo::kIid) {
    *out = static_cast<IProvideClassInfo2*>(this);
  } else if (!((iid == Own::kIid ? (*out = static_cast<Own*>(this), true) : false) || ...)) {
    // Reached when the fold over Own found no match either. The fold stops at the first interface
    // that matches, and over an empty Own it is false.
    return E_NOINTERFACE;
  }
  // This reference belongs to the caller, who gives it back with Release.
  AddRef();
  return S_OK;
}

SHELL_COM_DRIVER_TEMPLATE
uint32_t SHELL_COM_DRIVER::AddRef() {
  return m_refs.Increment();
}

SHELL_COM_DRIVER_TEMPLATE
uint32_t SHELL_COM_DRIVER::Release() {
  const uint32_t left = m_refs.Decrement();
  // Deleted as the final class so that its own destructor runs too. `left` is a local because no
  // member may be read after this.
  if (left == 0) delete static_cast<Derived*>(this);
  return left;
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == m_parts.identity.errorInfoIid ? S_OK : S_FALSE;
}

// Null as long as there is no driver, that is before Construct has made it and after the
// destructor has reset it.
SHELL_COM_DRIVER_TEMPLATE
ICrashHandler* SHELL_COM_DRIVER::CrashHandler() {
  return m_driver ? static_cast<ICrashHandler*>(&m_driver->GetThreadErrorHandler()) : nullptr;
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Status(uint32_t status) {
  return m_status.Convert(status, Object());
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::ErrorInfo(const MDiagnosticsLocation& location, const MException& caught) {
  return MDiagnosticsAtl::ReturnError(location, caught, m_parts.identity.driverClsid, m_parts.identity.errorInfoIid);
}

// Shared by Connect and Disconnect. Status runs inside the try, so an MException raised while
// converting the status becomes error information as well; exceptions of other types go on to the
// caller's GuardComMethod.
SHELL_COM_DRIVER_TEMPLATE
template <class Call>
HRESULT SHELL_COM_DRIVER::Forward(MDiagnosticsLocation& location, const Call& call) {
  MDiagnosticsObjectScope scope(location, Object());
  try {
    return Status(call());
  } catch (const MException& caught) {
    return ErrorInfo(location, caught);
  }
}

// ---- the calibration interface ----

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetProperties(BSTR* propertiesXml) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    // Made on the first call and then shared by all objects of this driver class, here and in the
    // methods below. That works because ClassName() comes from the class's one set of parts and is
    // the same for each object.
    static MDiagnosticsLocation location(ClassName(), "GetProperties");
    MDiagnosticsObjectScope scope(location, Object());
    if (propertiesXml == nullptr) return DRIVER_E_INVALIDARG;
    *propertiesXml = nullptr;
    MString document;
    const uint32_t status = m_driver->GetProperties(*m_driver, document);
    if (status != 0) return Status(status);
    *propertiesXml = SysAllocString(document.Str().c_str());
    // The string now belongs to the client, who frees it with SysFreeString. SysAllocString
    // answers null for a non-null text only when memory is short.
    return *propertiesXml != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::AcquireHandle(Handle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    // Block's status is handed over unconverted: m_calibration chooses the error for it, so it
    // must not pass through Status() first.
    return m_calibration.AcquireHandle(rawCalibrationHandle, [this] { return m_driver->Block(); });
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::ReleaseHandle(Handle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    // Unblock is passed as a callable, not run here, because m_calibration first has to decide
    // whether this handle is the holder.
    return m_calibration.ReleaseHandle(rawCalibrationHandle, [this] { return m_driver->Unblock(); });
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::IsActive(Handle* rawCalibrationHandle, VARIANT_BOOL* active) {
  return GuardComMethod(CrashHandler(), [&] {
    // Compares the driver's own state, not the converted number that GetState gives to clients.
    return m_calibration.IsActive(rawCalibrationHandle, active,
                                  [this] { return m_driver->GetState() == MDeviceDriver::kBusy; });
  });
}

// ---- driver control ----

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetSupportedDevices(SAFEARRAY** deviceNames, SAFEARRAY** displayNames) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(ClassName(), "ExecuteGetSupportedDevices");
    MDiagnosticsObjectScope scope(location, Object());
    // Both lists come from functions that take no object, so the answer does not depend on this
    // object's driver or its connection.
    return SupportedDevicesToClient(m_parts.deviceNames(), m_parts.displayNames(), deviceNames, displayNames);
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::IsDeviceSupported(BSTR deviceName, int32_t* supported) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(ClassName(), "ExecuteIsDeviceSupported");
    MDiagnosticsObjectScope scope(location, Object());
    // Looks in the device names, not the display names, so a client must pass an entry of the
    // first array from GetSupportedDevices.
    return IsDeviceInList(m_parts.deviceNames(), deviceName, supported);
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetReservedText(BSTR* text) {
  // Nothing here reaches the driver, so there is no guard. Even the empty text is an allocated
  // string that the client must free; null means memory ran out.
  if (text == nullptr) return DRIVER_E_INVALIDARG;
  *text = SysAllocString(u"");
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::SetLocale(BSTR culture) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(ClassName(), "SetLocale");
    MDiagnosticsObjectScope scope(location, Object());
    // COM often takes a null BSTR for an empty string, but here null is refused; an allocated
    // empty string does reach the driver.
    if (culture == nullptr) return DRIVER_E_INVALIDARG;
    return Status(m_driver->SetLocale(MString(culture)));
  });
}

// The client gets the state converted to the interface's numbering. Code in this class that tests
// the state compares the driver's own constants instead, and the two must not be mixed.
SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetState(int32_t* state) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(ClassName(), "GetState");
    MDiagnosticsObjectScope scope(location, Object());
    if (state == nullptr) return DRIVER_E_INVALIDARG;
    *state = static_cast<int32_t>(MDeviceDriver::DeviceDriverStateToLocaliserState(m_driver->GetState()));
    return S_OK;
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Connect() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), m_parts.connectMethod);
    // No scope is opened here because Forward opens one for this location.
    return Forward(location, [this] { return m_driver->Connect(); });
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Disconnect() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), m_parts.disconnectMethod);
    return Forward(location, [this] { return m_driver->Disconnect(); });
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetToolStatus(uint32_t* toolStatus) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(ClassName(), "GetToolStatus");
    MDiagnosticsObjectScope scope(location, Object());
    if (toolStatus == nullptr) return DRIVER_E_INVALIDARG;
    *toolStatus = 0;
    // The output was zeroed first, so a driver call that fails without writing leaves the client 0
    // and not a stale value.
    return Status(m_driver->GetToolStatus(*m_driver, *toolStatus));
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::CreateCalibrationHandle(IUnknown** handle) {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), "ExecuteCreateCalibrationHandle");
    MDiagnosticsObjectScope scope(location, Object());
    // The state is passed as a question, not a value, so that it can be asked after the handle is
    // bound: a disconnect that came before the handle subscribed to events would otherwise go
    // unnoticed. `Derived` must also name its HandleClass, whose Create makes the unbound handle.
    return m_calibration.CreateHandle(
        Unknown(), handle, [](NewCalibrationHandle& made) { return Derived::HandleClass::Create(made); },
        [this] { return m_driver->GetState() == MDeviceDriver::kDisconnected; },
        &m_driver->GetRecoverableErrorHandler());
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Initialise(BSTR measurementSettings, BSTR measurementEventSettings,
                                     IUnknown* triggerProperties, ILocaliser* localiser) {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), "ExecuteInitialise");
    // Filled by position, so the order must follow ShellInitialiseCall. It is built anew for each
    // call because it carries this object's driver and status mapping, while `location` is shared.
    const ShellInitialiseCall call{location,
                                   Object(),
                                   *m_driver,
                                   m_driver->GetRecoverableErrorHandler(),
                                   m_status,
                                   m_parts.frequencyCallKey,
                                   m_parts.triggerPropertiesRequired};
    return ShellInitialise(call, measurementSettings, measurementEventSettings, triggerProperties, localiser);
  });
}

// Has no catch of its own, and neither has Resume: an exception from the driver leaves the lambda
// into GuardComMethod, whereas Connect and Disconnect turn an MException into error information
// themselves.
SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Disable() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), "Disable");
    MDiagnosticsObjectScope scope(location, Object());
    return Status(m_driver->Disable());
  });
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::Resume() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(ClassName(), "Resume");
    MDiagnosticsObjectScope scope(location, Object());
    return Status(m_driver->Resume());
  });
}

// ---- data ----

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                                        LocaliserFrameRecord* latest2, uint32_t capacity, uint32_t* count,
                                        LocaliserValueRecord* extraValues) {
  // Only the latest-sample lock: never waits for a running command.
  if (!m_parts.deliversExtraValues) {
    // Capacity 0 and null pointers keep the copy away from the caller's extra outputs. A client
    // that passes capacity 7 finds `count` unchanged, not set to 0, so it must initialise it.
    return CopyLatestData(m_driver->GetLatestSample(), latest1, latestValue, latest2, 0, nullptr, nullptr);
  }
  return CopyLatestData(m_driver->GetLatestSample(), latest1, latestValue, latest2, capacity, count, extraValues);
}

// ---- events and class information ----

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  // The sender was given the sinks of this same m_points, which ties the connection points found
  // here to the driver's events.
  return m_points.Find(iid, point);
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetClassInfo(void** typeInfo) {
  return ClassInfoWithoutTypeLibrary(typeInfo);
}

SHELL_COM_DRIVER_TEMPLATE
HRESULT SHELL_COM_DRIVER::GetGUID(uint32_t kind, GUID* guid) {
  // Names the driver event interface as the default source, so a client can learn which one to ask
  // FindConnectionPoint for.
  return DefaultSourceGuid(kIidLocaliserDriverEvents, kind, guid);
}

// ---- channel ----

SHELL_COM_DRIVER_TEMPLATE
void SHELL_COM_DRIVER::HandleCommand(uint32_t code, const std::string& text) {
  // Runs on the channel's thread. m_commands is there for the whole life of the channel: it is
  // made before the channel, and the destructor resets the channel first.
  m_commands->HandleCommand(code, text);
}

#undef SHELL_COM_DRIVER
#undef SHELL_COM_DRIVER_TEMPLATE
