#include "Astrolabe/Com/CCoMOptotrakDriver.h"

#include <new>

#include "Astrolabe/Com/AstrolabeStartUp.h"
#include "Astrolabe/Com/CCoMOptotrakCalibrationHandle.h"
#include "Astrolabe/Com/OptotrakCalibrationOperations.h"
#include "Astrolabe/Com/OptotrakIpcCommands.h"
#include "Astrolabe/Com/OptotrakSupportedDevices.h"
#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MSpecialFolder.h"
#include "DeviceDriver/ComDeviceDriverDisconnector.h"
#include "LocaliserShell/InitialiseShell.h"
#include "LocaliserShell/LatestDataCopy.h"
#include "LocaliserShell/MethodGuard.h"
#include "LocaliserShell/ServerModule.h"
#include "LocaliserShell/SupportedDevices.h"
#include "ThreadLib/MFinalErrorHandler.h"

namespace {

constexpr const char* kClass = kOptotrakDriverClassName;

}  // namespace

// ---- life ----

HRESULT CCoMOptotrakDriver::Create(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  auto* object = new (std::nothrow) CCoMOptotrakDriver();
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->FinalConstruct();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

CCoMOptotrakDriver::CCoMOptotrakDriver()
    : m_points(Unknown()),
      m_sender(kAstrolabeIdentity, m_points.EventSinks()),
      m_status(kAstrolabeIdentity),
      m_calibration(kAstrolabeIdentity, this) {
  ShellServerLock();
  m_serverLocked = true;
}

HRESULT CCoMOptotrakDriver::FinalConstruct() {
  static MDiagnosticsLocation location(kClass, "FinalConstruct");
  try {
    RegisterAstrolabeStartUp();
    m_finalErrorHandler =
        std::make_unique<MFinalErrorHandler>(MString(kAstrolabeIdentity.moduleName), MSpecialFolder::GetLogsFolder(u"Zelto"));
    m_sender.SetErrorHandler(m_finalErrorHandler.get());
    m_disconnector = std::make_shared<ComDeviceDriverDisconnector>(Unknown());
    m_driver = std::make_unique<MOptotrakDriver>(&m_sender, m_disconnector, m_finalErrorHandler.get());
    m_commands = MakeOptotrakChannelCommands(*m_driver, this);
    m_channel = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(
        static_cast<Zelto::DriversIpcLib::DriversIpcSupplement*>(this), MString(kAstrolabeIdentity.channelName),
        m_finalErrorHandler.get());
    return S_OK;
  } catch (const MException& failed) {
    if (m_finalErrorHandler) m_finalErrorHandler->OnSpontaneousError(failed);
    return E_FAIL;
  }
}

CCoMOptotrakDriver::~CCoMOptotrakDriver() {
  // The channel's thread calls into the driver, and the driver's threads into this object.
  m_channel.reset();
  if (m_disconnector) m_disconnector->Revoke();
  m_driver.reset();
  if (m_serverLocked) ShellServerUnlock();
}

HRESULT CCoMOptotrakDriver::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IUnknown::kIid || iid == IOptotrakControl::kIid) {
    *out = static_cast<IOptotrakControl*>(this);
  } else if (iid == ISupportErrorInfo::kIid) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else if (iid == IOptotrakCalibration::kIid) {
    *out = static_cast<IOptotrakCalibration*>(this);
  } else if (iid == ILocaliserDriverControl::kIid || iid == IDeviceDriverSupportedDevices::kIid) {
    *out = static_cast<ILocaliserDriverControl*>(this);
  } else if (iid == ILocaliserDriverData::kIid) {
    *out = static_cast<ILocaliserDriverData*>(this);
  } else if (iid == IConnectionPointContainer::kIid) {
    *out = static_cast<IConnectionPointContainer*>(this);
  } else if (iid == IProvideClassInfo2::kIid || iid == IProvideClassInfo::kIid) {
    *out = static_cast<IProvideClassInfo2*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

uint32_t CCoMOptotrakDriver::AddRef() { return m_refs.Increment(); }

uint32_t CCoMOptotrakDriver::Release() {
  const uint32_t left = m_refs.Decrement();
  if (left == 0) delete this;
  return left;
}

HRESULT CCoMOptotrakDriver::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IOptotrakControl::kIid ? S_OK : S_FALSE;
}

ICrashHandler* CCoMOptotrakDriver::CrashHandler() {
  return m_driver ? static_cast<ICrashHandler*>(&m_driver->GetThreadErrorHandler()) : nullptr;
}

HRESULT CCoMOptotrakDriver::Status(uint32_t status) { return m_status.Convert(status, this); }

HRESULT CCoMOptotrakDriver::ErrorInfo(const MDiagnosticsLocation& location, const MException& caught) {
  return MDiagnosticsAtl::ReturnError(location, caught, kClsidOptotrakDriver, IOptotrakControl::kIid);
}

// ---- the calibration interface ----

HRESULT CCoMOptotrakDriver::GetProperties(BSTR* propertiesXml) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "GetProperties");
    MDiagnosticsObjectScope scope(location, this);
    if (propertiesXml == nullptr) return DRIVER_E_INVALIDARG;
    *propertiesXml = nullptr;
    MString document;
    const uint32_t status = m_driver->GetProperties(*m_driver, document);
    if (status != 0) return Status(status);
    *propertiesXml = SysAllocString(document.Str().c_str());
    return *propertiesXml != nullptr ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT CCoMOptotrakDriver::AcquireHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.AcquireHandle(rawCalibrationHandle, [this] { return m_driver->Block(); });
  });
}

HRESULT CCoMOptotrakDriver::ReleaseHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.ReleaseHandle(rawCalibrationHandle, [this] { return m_driver->Unblock(); });
  });
}

HRESULT CCoMOptotrakDriver::IsActive(IOptotrakCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.IsActive(rawCalibrationHandle, active,
                                  [this] { return m_driver->GetState() == MDeviceDriver::kBusy; });
  });
}

HRESULT CCoMOptotrakDriver::CalibrationOperation(int which) {
  static MDiagnosticsLocation locations[] = {
      {kClass, "ExecuteCalibrateActiveProbe"}, {kClass, "ExecuteEditProfileSettings"}, {kClass, "ExecuteSpecialFunctions"}};
  MDiagnosticsLocation& location = locations[which];
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    MDiagnosticsObjectScope scope(location, this);
    try {
      CheckCalibrationOperationAvailable(*m_driver, static_cast<OptotrakCalibrationOperation>(which));
      return S_OK;
    } catch (const MException& refused) {
      (void)m_driver->Unblock();
      return ErrorInfo(location, refused);
    }
  });
}

HRESULT CCoMOptotrakDriver::CalibrateActiveProbe(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::CalibrateActiveProbe));
}
HRESULT CCoMOptotrakDriver::EditProfileSettings(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::EditProfileSettings));
}
HRESULT CCoMOptotrakDriver::SpecialFunctions(OptotrakWindowHandle) {
  return CalibrationOperation(static_cast<int>(OptotrakCalibrationOperation::SpecialFunctions));
}

// ---- driver control ----

HRESULT CCoMOptotrakDriver::GetSupportedDevices(SAFEARRAY** deviceNames, SAFEARRAY** displayNames) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteGetSupportedDevices");
    MDiagnosticsObjectScope scope(location, this);
    return SupportedDevicesToClient(OptotrakDeviceNames(), OptotrakDisplayNames(), deviceNames, displayNames);
  });
}

HRESULT CCoMOptotrakDriver::IsDeviceSupported(BSTR deviceName, int32_t* supported) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteIsDeviceSupported");
    MDiagnosticsObjectScope scope(location, this);
    return IsDeviceInList(OptotrakDeviceNames(), deviceName, supported);
  });
}

HRESULT CCoMOptotrakDriver::GetReservedText(BSTR* text) {
  if (text == nullptr) return DRIVER_E_INVALIDARG;
  *text = SysAllocString(u"");
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMOptotrakDriver::SetLocale(BSTR culture) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "SetLocale");
    MDiagnosticsObjectScope scope(location, this);
    if (culture == nullptr) return DRIVER_E_INVALIDARG;
    return Status(m_driver->SetLocale(MString(culture)));
  });
}

HRESULT CCoMOptotrakDriver::GetState(int32_t* state) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "GetState");
    MDiagnosticsObjectScope scope(location, this);
    if (state == nullptr) return DRIVER_E_INVALIDARG;
    *state = static_cast<int32_t>(MDeviceDriver::DeviceDriverStateToLocaliserState(m_driver->GetState()));
    return S_OK;
  });
}

HRESULT CCoMOptotrakDriver::Connect() {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteConnect");
    MDiagnosticsObjectScope scope(location, this);
    try {
      return Status(m_driver->Connect());
    } catch (const MException& caught) {
      return ErrorInfo(location, caught);
    }
  });
}

HRESULT CCoMOptotrakDriver::Disconnect() {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteDisconnect");
    MDiagnosticsObjectScope scope(location, this);
    try {
      return Status(m_driver->Disconnect());
    } catch (const MException& caught) {
      return ErrorInfo(location, caught);
    }
  });
}

HRESULT CCoMOptotrakDriver::GetToolStatus(uint32_t* toolStatus) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "GetToolStatus");
    MDiagnosticsObjectScope scope(location, this);
    if (toolStatus == nullptr) return DRIVER_E_INVALIDARG;
    *toolStatus = 0;
    return Status(m_driver->GetToolStatus(*m_driver, *toolStatus));
  });
}

HRESULT CCoMOptotrakDriver::CreateCalibrationHandle(IUnknown** handle) {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "ExecuteCreateCalibrationHandle");
    MDiagnosticsObjectScope scope(location, this);
    return m_calibration.CreateHandle(
        Unknown(), handle, [](NewCalibrationHandle& made) { return CCoMOptotrakCalibrationHandle::Create(made); },
        [this] { return m_driver->GetState() == MDeviceDriver::kDisconnected; },
        &m_driver->GetRecoverableErrorHandler());
  });
}

HRESULT CCoMOptotrakDriver::Initialise(BSTR measurementSettings, BSTR measurementEventSettings,
                                       IUnknown* triggerProperties, ILocaliser* localiser) {
  return GuardComMethod(CrashHandler(), [&] {
    return ExecuteInitialise(measurementSettings, measurementEventSettings, triggerProperties, localiser);
  });
}

HRESULT CCoMOptotrakDriver::ExecuteInitialise(BSTR measurementSettings, BSTR measurementEventSettings,
                                              IUnknown* triggerProperties, ILocaliser* localiser) {
  static MDiagnosticsLocation location(kClass, "ExecuteInitialise");
  const ShellInitialiseCall call{location, this, *m_driver, m_driver->GetRecoverableErrorHandler(), m_status,
                                 u"GetExpectedTriggerPeriod", true};
  return ShellInitialise(call, measurementSettings, measurementEventSettings, triggerProperties, localiser);
}

HRESULT CCoMOptotrakDriver::Disable() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Disable");
    MDiagnosticsObjectScope scope(location, this);
    return Status(m_driver->Disable());
  });
}

HRESULT CCoMOptotrakDriver::Resume() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Resume");
    MDiagnosticsObjectScope scope(location, this);
    return Status(m_driver->Resume());
  });
}

// ---- data ----

HRESULT CCoMOptotrakDriver::GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                                          LocaliserFrameRecord* latest2, uint32_t /*capacity*/, uint32_t* /*count*/,
                                          LocaliserValueRecord* /*extraValues*/) {
  // Astrolabe delivers no extra values: capacity, count and extraValues stay the caller's.
  return CopyLatestData(m_driver->GetLatestSample(), latest1, latestValue, latest2, 0, nullptr, nullptr);
}

// ---- events and class information ----

HRESULT CCoMOptotrakDriver::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  return m_points.Find(iid, point);
}

HRESULT CCoMOptotrakDriver::GetClassInfo(void** typeInfo) { return ClassInfoWithoutTypeLibrary(typeInfo); }

HRESULT CCoMOptotrakDriver::GetGUID(uint32_t kind, GUID* guid) {
  return DefaultSourceGuid(kIidLocaliserDriverEvents, kind, guid);
}

// ---- channel ----

void CCoMOptotrakDriver::HandleCommand(uint32_t code, const std::string& text) { m_commands->HandleCommand(code, text); }
