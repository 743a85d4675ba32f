#pragma once
// The COM object through which a measuring application drives Sextant. Each object owns
// one MOcmmDriver, one final error handler named "Sextant" and the channel "Sextant".
// Every method is a thin shell over the driver: it checks its pointers, forwards, and
// turns the driver's status or a caught error into an HRESULT. Methods may be called
// from any thread, concurrently; the driver's command thread orders them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "DeviceDriver/DriversIpc.h"
#include "LocaliserShell/CalibrationShell.h"
#include "LocaliserShell/ChannelCommands.h"
#include "LocaliserShell/DriverEventSender.h"
#include "LocaliserShell/StatusMapping.h"
#include "Platform/Com/ComEvents.h"
#include "Sextant/Com/OcmmComInterfaces.h"
#include "Sextant/Driver/MOcmmDriverEngine.h"

class ComDeviceDriverDisconnector;
class MFinalErrorHandler;
class MOcmmDriver;

class CCoMOcmmDriver final : public ISupportErrorInfo,
                             public ILocaliserDriverControl,
                             public ILocaliserDriverData,
                             public IOcmmCalibration,
                             public IConnectionPointContainer,
                             public IProvideClassInfo2,
                             private Zelto::DriversIpcLib::DriversIpcSupplement {
 public:
  // The class table's factory: a new object answering `iid`. E_FAIL when the object
  // cannot be built (the error went to its final error handler).
  static HRESULT Create(const IID& iid, void** out);

  // For tests in this process: the engine the next objects' drivers get (one that
  // raises makes the creation fail). Empty: the production engine.
  static void SetCommunicationFactory(MOcmmCommunicationFactory factory);

  // ---- IUnknown ----
  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- ISupportErrorInfo: S_OK for IOcmmCalibration only ----
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // ---- IOcmmCalibration (GetProperties is shared with ILocaliserDriverControl) ----
  HRESULT GetProperties(BSTR* propertiesXml) override;
  HRESULT AcquireHandle(IOcmmCalibrationHandle* rawCalibrationHandle) override;
  HRESULT ReleaseHandle(IOcmmCalibrationHandle* rawCalibrationHandle) override;
  HRESULT IsActive(IOcmmCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) override;

  // ---- IDeviceDriverSupportedDevices, ILocaliserDriverControl ----
  HRESULT GetSupportedDevices(SAFEARRAY** deviceNames, SAFEARRAY** displayNames) override;
  HRESULT IsDeviceSupported(BSTR deviceName, int32_t* supported) override;
  HRESULT GetReservedText(BSTR* text) override;
  HRESULT SetLocale(BSTR culture) override;
  HRESULT GetState(int32_t* state) override;
  HRESULT Connect() override;
  HRESULT Disconnect() override;
  HRESULT GetToolStatus(uint32_t* toolStatus) override;
  HRESULT CreateCalibrationHandle(IUnknown** handle) override;
  HRESULT Initialise(BSTR measurementSettings, BSTR measurementEventSettings, IUnknown* triggerProperties,
                     ILocaliser* localiser) override;
  HRESULT Disable() override;
  HRESULT Resume() override;

  // ---- ILocaliserDriverData: three records and up to `capacity` of the seven extra values ----
  HRESULT GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                        LocaliserFrameRecord* latest2, uint32_t capacity, uint32_t* count,
                        LocaliserValueRecord* extraValues) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

  // ---- IProvideClassInfo2 ----
  HRESULT GetClassInfo(void** typeInfo) override;
  HRESULT GetGUID(uint32_t kind, GUID* guid) override;

  // For tests in this process: the driver behind the object, and the channel's record
  // handling as the channel's thread calls it.
  MOcmmDriver& Driver() { return *m_driver; }
  void HandleCommand(uint32_t code, const std::string& text) override;

 private:
  CCoMOcmmDriver();
  ~CCoMOcmmDriver() override;
  HRESULT FinalConstruct();

  IUnknown* Unknown() { return static_cast<ILocaliserDriverControl*>(this); }
  ICrashHandler* CrashHandler();
  HRESULT Status(uint32_t status);
  // A driver call whose MException becomes error information for IOcmmCalibration.
  HRESULT Forward(MDiagnosticsLocation& location, const std::function<uint32_t()>& call);

  ComRefCount m_refs;
  std::unique_ptr<MFinalErrorHandler> m_finalErrorHandler;
  ShellConnectionPoints m_points;
  LocaliserEventSender m_sender;
  DriverStatusMapping m_status;
  DriverCalibrationShell m_calibration;
  std::unique_ptr<ShellChannelCommands> m_commands;
  std::shared_ptr<ComDeviceDriverDisconnector> m_disconnector;
  std::unique_ptr<MOcmmDriver> m_driver;
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> m_channel;
  bool m_serverLocked = false;
};
