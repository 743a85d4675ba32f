#include "Sextant/Com/CCoMOcmmDriver.h"

#include <mutex>
#include <new>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MSpecialFolder.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "DeviceDriver/ComDeviceDriverDisconnector.h"
#include "LocaliserShell/InitialiseShell.h"
#include "LocaliserShell/LatestDataCopy.h"
#include "LocaliserShell/MethodGuard.h"
#include "LocaliserShell/ServerModule.h"
#include "LocaliserShell/SupportedDevices.h"
#include "Sextant/Com/CCoMOcmmCalibrationHandle.h"
#include "Sextant/Com/OcmmIpcCommands.h"
#include "Sextant/Com/OcmmSupportedDevices.h"
#include "Sextant/Com/SextantStartUp.h"
#include "Sextant/Driver/MOcmmDriver.h"
#include "ThreadLib/MFinalErrorHandler.h"

namespace {

constexpr const char* kClass = kOcmmDriverClassName;

std::mutex gFactoryMutex;
MOcmmCommunicationFactory gCommunicationFactory;

MOcmmCommunicationFactory CommunicationFactory() {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  return gCommunicationFactory ? gCommunicationFactory : ProductionOcmmCommunication();
}

}  // namespace

// ---- life ----

HRESULT CCoMOcmmDriver::Create(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // The engine makes the server's messages from their ids, so the measuring-server
  // library's classes must be known before the first object serves; once per process,
  // whichever way the class is activated.
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  auto* object = new (std::nothrow) CCoMOcmmDriver();
  if (object == nullptr) return E_OUTOFMEMORY;
  HRESULT hr = object->FinalConstruct();
  if (SUCCEEDED(hr)) hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

void CCoMOcmmDriver::SetCommunicationFactory(MOcmmCommunicationFactory factory) {
  std::lock_guard<std::mutex> lock(gFactoryMutex);
  gCommunicationFactory = std::move(factory);
}

CCoMOcmmDriver::CCoMOcmmDriver()
    : m_points(Unknown()),
      m_sender(kSextantIdentity, m_points.EventSinks()),
      m_status(kSextantIdentity),
      m_calibration(kSextantIdentity, this) {
  ShellServerLock();
  m_serverLocked = true;
}

HRESULT CCoMOcmmDriver::FinalConstruct() {
  static MDiagnosticsLocation location(kClass, "FinalConstruct");
  try {
    RegisterSextantStartUp();
    m_finalErrorHandler =
        std::make_unique<MFinalErrorHandler>(MString(kSextantIdentity.moduleName), MSpecialFolder::GetLogsFolder(u"Zelto"));
    m_sender.SetErrorHandler(m_finalErrorHandler.get());
    m_disconnector = std::make_shared<ComDeviceDriverDisconnector>(Unknown());
    m_driver = std::make_unique<MOcmmDriver>(&m_sender, m_disconnector, m_finalErrorHandler.get(), CommunicationFactory());
    m_commands = MakeOcmmChannelCommands(*m_driver, *m_driver, this);
    m_channel = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(
        static_cast<Zelto::DriversIpcLib::DriversIpcSupplement*>(this), MString(kSextantIdentity.channelName),
        m_finalErrorHandler.get());
    return S_OK;
  } catch (const MException& failed) {
    if (m_finalErrorHandler) m_finalErrorHandler->OnSpontaneousError(failed);
    return E_FAIL;
  }
}

CCoMOcmmDriver::~CCoMOcmmDriver() {
  // The channel's thread calls into the driver, and the driver's threads into this object.
  m_channel.reset();
  if (m_disconnector) m_disconnector->Revoke();
  m_driver.reset();
  if (m_serverLocked) ShellServerUnlock();
}

HRESULT CCoMOcmmDriver::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IUnknown::kIid || iid == ILocaliserDriverControl::kIid || iid == IDeviceDriverSupportedDevices::kIid) {
    *out = static_cast<ILocaliserDriverControl*>(this);
  } else if (iid == ISupportErrorInfo::kIid) {
    *out = static_cast<ISupportErrorInfo*>(this);
  } else if (iid == ILocaliserDriverData::kIid) {
    *out = static_cast<ILocaliserDriverData*>(this);
  } else if (iid == IOcmmCalibration::kIid) {
    *out = static_cast<IOcmmCalibration*>(this);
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

uint32_t CCoMOcmmDriver::AddRef() { return m_refs.Increment(); }

uint32_t CCoMOcmmDriver::Release() {
  const uint32_t left = m_refs.Decrement();
  if (left == 0) delete this;
  return left;
}

HRESULT CCoMOcmmDriver::InterfaceSupportsErrorInfo(const IID& iid) {
  return iid == IOcmmCalibration::kIid ? S_OK : S_FALSE;
}

ICrashHandler* CCoMOcmmDriver::CrashHandler() {
  return m_driver ? static_cast<ICrashHandler*>(&m_driver->GetThreadErrorHandler()) : nullptr;
}

HRESULT CCoMOcmmDriver::Status(uint32_t status) { return m_status.Convert(status, this); }

HRESULT CCoMOcmmDriver::Forward(MDiagnosticsLocation& location, const std::function<uint32_t()>& call) {
  MDiagnosticsObjectScope scope(location, this);
  try {
    return Status(call());
  } catch (const MException& caught) {
    return MDiagnosticsAtl::ReturnError(location, caught, kClsidOcmmDriver, IOcmmCalibration::kIid);
  }
}

// ---- the calibration interface ----

HRESULT CCoMOcmmDriver::GetProperties(BSTR* propertiesXml) {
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

HRESULT CCoMOcmmDriver::AcquireHandle(IOcmmCalibrationHandle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.AcquireHandle(rawCalibrationHandle, [this] { return m_driver->Block(); });
  });
}

HRESULT CCoMOcmmDriver::ReleaseHandle(IOcmmCalibrationHandle* rawCalibrationHandle) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.ReleaseHandle(rawCalibrationHandle, [this] { return m_driver->Unblock(); });
  });
}

HRESULT CCoMOcmmDriver::IsActive(IOcmmCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) {
  return GuardComMethod(CrashHandler(), [&] {
    return m_calibration.IsActive(rawCalibrationHandle, active,
                                  [this] { return m_driver->GetState() == MDeviceDriver::kBusy; });
  });
}

// ---- driver control ----

HRESULT CCoMOcmmDriver::GetSupportedDevices(SAFEARRAY** deviceNames, SAFEARRAY** displayNames) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteGetSupportedDevices");
    MDiagnosticsObjectScope scope(location, this);
    return SupportedDevicesToClient(OcmmDeviceNames(), OcmmDeviceNames(), deviceNames, displayNames);
  });
}

HRESULT CCoMOcmmDriver::IsDeviceSupported(BSTR deviceName, int32_t* supported) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "ExecuteIsDeviceSupported");
    MDiagnosticsObjectScope scope(location, this);
    return IsDeviceInList(OcmmDeviceNames(), deviceName, supported);
  });
}

HRESULT CCoMOcmmDriver::GetReservedText(BSTR* text) {
  if (text == nullptr) return DRIVER_E_INVALIDARG;
  *text = SysAllocString(u"");
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCoMOcmmDriver::SetLocale(BSTR culture) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "SetLocale");
    MDiagnosticsObjectScope scope(location, this);
    if (culture == nullptr) return DRIVER_E_INVALIDARG;
    return Status(m_driver->SetLocale(MString(culture)));
  });
}

HRESULT CCoMOcmmDriver::GetState(int32_t* state) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "GetState");
    MDiagnosticsObjectScope scope(location, this);
    if (state == nullptr) return DRIVER_E_INVALIDARG;
    *state = static_cast<int32_t>(MDeviceDriver::DeviceDriverStateToLocaliserState(m_driver->GetState()));
    return S_OK;
  });
}

HRESULT CCoMOcmmDriver::Connect() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Connect");
    return Forward(location, [this] { return m_driver->Connect(); });
  });
}

HRESULT CCoMOcmmDriver::Disconnect() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Disconnect");
    return Forward(location, [this] { return m_driver->Disconnect(); });
  });
}

HRESULT CCoMOcmmDriver::GetToolStatus(uint32_t* toolStatus) {
  return GuardComMethod(CrashHandler(), [&]() -> HRESULT {
    static MDiagnosticsLocation location(kClass, "GetToolStatus");
    MDiagnosticsObjectScope scope(location, this);
    if (toolStatus == nullptr) return DRIVER_E_INVALIDARG;
    *toolStatus = 0;
    return Status(m_driver->GetToolStatus(*m_driver, *toolStatus));
  });
}

HRESULT CCoMOcmmDriver::CreateCalibrationHandle(IUnknown** handle) {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "ExecuteCreateCalibrationHandle");
    MDiagnosticsObjectScope scope(location, this);
    return m_calibration.CreateHandle(
        Unknown(), handle, [](NewCalibrationHandle& made) { return CCoMOcmmCalibrationHandle::Create(made); },
        [this] { return m_driver->GetState() == MDeviceDriver::kDisconnected; },
        &m_driver->GetRecoverableErrorHandler());
  });
}

HRESULT CCoMOcmmDriver::Initialise(BSTR measurementSettings, BSTR measurementEventSettings, IUnknown* triggerProperties,
                                   ILocaliser* localiser) {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "ExecuteInitialise");
    const ShellInitialiseCall call{location, this, *m_driver, m_driver->GetRecoverableErrorHandler(), m_status,
                                   u"GetExpectedTriggerFrequency", false};
    return ShellInitialise(call, measurementSettings, measurementEventSettings, triggerProperties, localiser);
  });
}

HRESULT CCoMOcmmDriver::Disable() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Disable");
    MDiagnosticsObjectScope scope(location, this);
    return Status(m_driver->Disable());
  });
}

HRESULT CCoMOcmmDriver::Resume() {
  return GuardComMethod(CrashHandler(), [&] {
    static MDiagnosticsLocation location(kClass, "Resume");
    MDiagnosticsObjectScope scope(location, this);
    return Status(m_driver->Resume());
  });
}

// ---- data ----

HRESULT CCoMOcmmDriver::GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                                      LocaliserFrameRecord* latest2, uint32_t capacity, uint32_t* count,
                                      LocaliserValueRecord* extraValues) {
  // Only the latest-sample lock: never waits for a running command.
  return CopyLatestData(m_driver->GetLatestSample(), latest1, latestValue, latest2, capacity, count, extraValues);
}

// ---- events and class information ----

HRESULT CCoMOcmmDriver::FindConnectionPoint(const IID& iid, IConnectionPoint** point) {
  return m_points.Find(iid, point);
}

HRESULT CCoMOcmmDriver::GetClassInfo(void** typeInfo) { return ClassInfoWithoutTypeLibrary(typeInfo); }

HRESULT CCoMOcmmDriver::GetGUID(uint32_t kind, GUID* guid) {
  return DefaultSourceGuid(kIidLocaliserDriverEvents, kind, guid);
}

// ---- channel ----

void CCoMOcmmDriver::HandleCommand(uint32_t code, const std::string& text) { m_commands->HandleCommand(code, text); }
