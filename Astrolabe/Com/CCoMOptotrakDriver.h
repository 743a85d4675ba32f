#pragma once
// The COM object through which a measuring application drives Astrolabe. Each object
// owns one MOptotrakDriver, one final error handler named "Astrolabe" and the channel
// "OptotrakDriver". Every method is a thin shell over the driver: it checks its
// pointers, forwards, and turns the driver's status or a caught error into an HRESULT.
// Methods may be called from any thread, concurrently; the driver's command thread
// orders them.
#include <cstdint>
#include <memory>
#include <string>

#include "Astrolabe/Com/OptotrakComInterfaces.h"
#include "DeviceDriver/DriversIpc.h"
#include "LocaliserShell/CalibrationShell.h"
#include "LocaliserShell/ChannelCommands.h"
#include "LocaliserShell/DriverEventSender.h"
#include "LocaliserShell/StatusMapping.h"
#include "Platform/Com/ComEvents.h"

class ComDeviceDriverDisconnector;
class MFinalErrorHandler;
class MOptotrakDriver;

class CCoMOptotrakDriver final : public IOptotrakControl,
                                 public ISupportErrorInfo,
                                 public IOptotrakCalibration,
                                 public ILocaliserDriverControl,
                                 public ILocaliserDriverData,
                                 public IConnectionPointContainer,
                                 public IProvideClassInfo2,
                                 private Zelto::DriversIpcLib::DriversIpcSupplement {
 public:
  // The class table's factory: a new object answering `iid`. E_FAIL when the object
  // cannot be built (the error went to its final error handler).
  static HRESULT Create(const IID& iid, void** out);

  // ---- IUnknown ----
  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- ISupportErrorInfo: S_OK for IOptotrakControl only ----
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // ---- IOptotrakCalibration ----
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT AcquireHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) override;
  HRESULT ReleaseHandle(IOptotrakCalibrationHandle* rawCalibrationHandle) override;
  HRESULT IsActive(IOptotrakCalibrationHandle* rawCalibrationHandle, VARIANT_BOOL* active) override;
  // Only Idle and Busy answer S_OK, with nothing done; otherwise E_FAIL with
  // "MOptotrakDriver.<operation>:NotAvailableInCurrentState" as error information, and
  // the driver is unblocked.
  HRESULT CalibrateActiveProbe(OptotrakWindowHandle hwndParent) override;
  HRESULT EditProfileSettings(OptotrakWindowHandle hwndParent) override;
  HRESULT SpecialFunctions(OptotrakWindowHandle hwndParent) override;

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

  // ---- ILocaliserDriverData: three records; the extra-value arguments are untouched ----
  HRESULT GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                        LocaliserFrameRecord* latest2, uint32_t capacity, uint32_t* count,
                        LocaliserValueRecord* extraValues) override;

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override;

  // ---- IProvideClassInfo2 ----
  HRESULT GetClassInfo(void** typeInfo) override;
  HRESULT GetGUID(uint32_t kind, GUID* guid) override;

  // For tests in this process: the driver behind the object.
  MOptotrakDriver& Driver() { return *m_driver; }

 private:
  CCoMOptotrakDriver();
  ~CCoMOptotrakDriver() override;
  HRESULT FinalConstruct();

  void HandleCommand(uint32_t code, const std::string& text) override;

  IUnknown* Unknown() { return static_cast<IOptotrakControl*>(this); }
  ICrashHandler* CrashHandler();
  HRESULT Status(uint32_t status);
  HRESULT CalibrationOperation(int which);
  HRESULT ExecuteInitialise(BSTR measurementSettings, BSTR measurementEventSettings, IUnknown* triggerProperties,
                            ILocaliser* localiser);
  // Error information naming this class and IOptotrakControl; answers E_FAIL.
  HRESULT ErrorInfo(const MDiagnosticsLocation& location, const MException& caught);

  ComRefCount m_refs;
  std::unique_ptr<MFinalErrorHandler> m_finalErrorHandler;
  ShellConnectionPoints m_points;
  LocaliserEventSender m_sender;
  DriverStatusMapping m_status;
  DriverCalibrationShell m_calibration;
  std::unique_ptr<ShellChannelCommands> m_commands;
  std::shared_ptr<ComDeviceDriverDisconnector> m_disconnector;
  std::unique_ptr<MOptotrakDriver> m_driver;
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> m_channel;
  bool m_serverLocked = false;
};
