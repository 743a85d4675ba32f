#pragma once
// The body of a driver's COM class, shared by both drivers. Each object owns one driver,
// one final error handler named after the module and the module's channel. Every method
// is a thin shell over the driver: it checks its pointers, forwards, and turns the
// driver's status or a caught error into an HRESULT. Methods may be called from any
// thread, concurrently; the driver's command thread orders them.
//
// `Derived` is the final class: a friend of this one with a private default constructor,
// and the three static hooks
//   const ShellComDriverParts& Parts();
//   std::unique_ptr<TDriver> MakeDriver(LocaliserEventSender*, std::shared_ptr<ComDeviceDriverDisconnector>,
//                                      MFinalErrorHandler*);
//   std::unique_ptr<ShellChannelCommands> MakeCommands(TDriver&, const void* object);
// `TDriver` is the driver class; `Calibration` and `Handle` are the driver's calibration and handle interfaces; `Own`
// the driver's own further interfaces: the first of them, if any, is the object's
// IUnknown, otherwise ILocaliserDriverControl is. The member bodies are in
// ComDriverShellBody.h: the driver's class file instantiates them once, and its header
// declares that with `extern template`.
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "BasicLib/MString.h"
#include "DeviceDriver/DriversIpc.h"
#include "LocaliserShell/CalibrationShell.h"
#include "LocaliserShell/ChannelCommands.h"
#include "LocaliserShell/DriverEventSender.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/ShellIdentity.h"
#include "LocaliserShell/StartupRegistrations.h"
#include "LocaliserShell/StatusMapping.h"
#include "Platform/Com/ComEvents.h"

class ComDeviceDriverDisconnector;
class ICrashHandler;
class MDiagnosticsLocation;
class MException;
class MFinalErrorHandler;

// What differs between the drivers' COM classes as plain data; each driver defines one
// constant instance.
struct ShellComDriverParts {
  const LocaliserShellIdentity& identity;
  // Registers the module's start-up work; runs at each object's construction.
  void (*registerStartUp)();
  // Method texts of the Connect and Disconnect diagnostics locations.
  const char* connectMethod;
  const char* disconnectMethod;
  // The supported devices, and the names the client shows for them.
  const std::vector<MString>& (*deviceNames)();
  const std::vector<MString>& (*displayNames)();
  // See ShellInitialiseCall.
  const char16_t* frequencyCallKey;
  bool triggerPropertiesRequired;
  // Whether GetLatestData fills the extra values; if not, capacity, count and
  // extraValues stay the caller's.
  bool deliversExtraValues;
};

template <class Derived, class TDriver, class Calibration, class Handle, class... Own>
class ShellComDriver : public Own...,
                       public ISupportErrorInfo,
                       public Calibration,
                       public ILocaliserDriverControl,
                       public ILocaliserDriverData,
                       public IConnectionPointContainer,
                       public IProvideClassInfo2,
                       private Zelto::DriversIpcLib::DriversIpcSupplement {
 public:
  // The class table's factory: a new object answering `iid`. E_FAIL when the object
  // cannot be built: the error goes to its final error handler, when it has one, and
  // becomes the thread's error information ("<driver class>.FinalConstruct" on top). A
  // standard library exception on the way (a shortage of descriptors or memory), in the
  // constructor or in FinalConstruct, becomes such an error first
  // (BasicLib/MStandardFailure.h), and what the object made is undone as for any other
  // failure. E_OUTOFMEMORY (no memory even for the error information) or E_UNEXPECTED
  // only when no error information could be made. Never throws.
  static HRESULT Create(const IID& iid, void** out) noexcept;

  // ---- IUnknown: the shared interfaces, the calibration interface and `Own` ----
  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // ---- ISupportErrorInfo: S_OK for the identity's errorInfoIid only ----
  HRESULT InterfaceSupportsErrorInfo(const IID& iid) override;

  // ---- the calibration interface (GetProperties is shared with ILocaliserDriverControl) ----
  HRESULT GetProperties(BSTR* propertiesXml) override;
  HRESULT AcquireHandle(Handle* rawCalibrationHandle) override;
  HRESULT ReleaseHandle(Handle* rawCalibrationHandle) override;
  HRESULT IsActive(Handle* rawCalibrationHandle, VARIANT_BOOL* active) override;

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

  // ---- ILocaliserDriverData: three records and, when the driver delivers them, up to
  // `capacity` of the seven extra values ----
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
  TDriver& Driver() { return *m_driver; }
  void HandleCommand(uint32_t code, const std::string& text) override;

 protected:
  ShellComDriver();
  ~ShellComDriver();

  IUnknown* Unknown();
  ICrashHandler* CrashHandler();
  HRESULT Status(uint32_t status);
  // Error information naming the driver class and the identity's errorInfoIid; answers E_FAIL.
  HRESULT ErrorInfo(const MDiagnosticsLocation& location, const MException& caught);
  const char* ClassName() const { return m_parts.identity.driverClassName; }

 private:
  // Where the creation's failures are raised: "<driver class>.FinalConstruct".
  static MDiagnosticsLocation& CreationLocation();
  // A new object with its one reference in `object`; a failure of its constructor as
  // error information.
  static HRESULT Build(ComPtr<Derived>& object);
  // The creation's failure as the thread's error information; E_FAIL.
  static HRESULT CreationError(const MException& failed);
  HRESULT FinalConstruct();
  // FinalConstruct's work, which may throw.
  void Construct();
  // A driver call whose MException becomes error information.
  template <class Call>
  HRESULT Forward(MDiagnosticsLocation& location, const Call& call);
  // Diagnostics scopes name the final object, as its own methods would. The shell is the
  // final class's only base, so its address is the object's; no downcast, since the
  // members made in the constructor ask for it before the final class exists.
  const void* Object() const { return this; }

  const ShellComDriverParts& m_parts;
  // First made: whatever the object's members log reaches the log file.
  ShellObjectLogging m_logging;
  ComRefCount m_refs;
  std::unique_ptr<MFinalErrorHandler> m_finalErrorHandler;
  ShellConnectionPoints m_points;
  LocaliserEventSender m_sender;
  DriverStatusMapping m_status;
  DriverCalibrationShell m_calibration;
  std::unique_ptr<ShellChannelCommands> m_commands;
  std::shared_ptr<ComDeviceDriverDisconnector> m_disconnector;
  std::unique_ptr<TDriver> m_driver;
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> m_channel;
  bool m_serverLocked = false;
};
