#pragma once
// Astrolabe's device driver: connects the Tauro tracker through NDI's ToolTray
// application under the cross-process lock "MOptotrakDriver", fills the property
// documents, checks and caches the trigger frequencies of each Initialise, and routes
// buttons from the tray and from the maker's internal button-event handler to the
// clients. The acquisition thread, which the Idle and Running states start and stop,
// polls the tray; the device hooks run on the command thread while it is stopped, so
// the tray client is driven by one thread at a time.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Astrolabe/Driver/ToolTrayJobs.h"
#include "Astrolabe/Settings/MOptotrakDriverMeasurementSettings.h"
#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "Astrolabe/Settings/MOptotrakProperties.h"
#include "BasicLib/MMutex.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MButtonEventDispatch.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "DeviceDriver/cGlobalLock.h"
#include "Platform/Com/ComEvents.h"
#include "Tooltray/ToolTrayClient/IDeviceEventConsumer.h"

class CExceptionTooltray;
class CToolTrayClient;
class IInternalButtonEventHandler;
class MDeviceDriverMeasurementParameters;

using MOptotrakMeasurementEventHelper = MMeasurementEventHelper<MCycleSamplingTool>;

class MOptotrakDriver : public MDeviceDriver,
                        public IPropertyStoreRead,
                        public ICycleSinkSamplingTool,
                        public IMeasurementEventConsumer,
                        public IButtonEventConsumer<MCycleSamplingTool>,
                        public IDeviceEventConsumer {
 public:
  static constexpr char kClassName[] = "MOptotrakDriver";
  // NDI's installation folder unless "ND_DIR" names another at connect time.
  static constexpr char16_t kDefaultNdDir[] = u"C:\\NDigital";
  static constexpr uint32_t kSinkNotAdvised = 0xFEFEFEFEu;
  // The device's tool status while the probe information is not valid.
  static constexpr uint32_t kToolStatusNoProbe = 0xF0208400u;

  // Loads (or creates) the static settings file; a failed write raises.
  MOptotrakDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                  ::IThreadErrorHandler* finalErrorHandler);
  ~MOptotrakDriver() override;

  // ---- IPropertyStoreRead: copies, empty when none were gathered ----
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

  // ---- ICycleSinkSamplingTool: the latest sample, under the latest-sample lock ----
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override;
  MCycleSamplingTool GetLatestSample();

  // ---- IMeasurementEventConsumer: scan-line events to the clients ----
  void OnStartTactileScanning() override;
  void OnStopTactileScanning() override;

  // ---- IButtonEventConsumer: the helper's buttons to the clients ----
  void OnButtonEvent(const MButtonEvent<MCycleSamplingTool>& event) override;

  // ---- IDeviceEventConsumer: the tray's tool list or tracker changed ----
  void GatherDeviceProperties() override;

  // The tray's button notification (button, action as the tray numbers them).
  void OnToolTrayButton(int32_t button, int32_t action);
  // A button of the internal handler; runs on the handler's thread.
  void OnInternalButtonEvent(int32_t button, int32_t action);
  void OnProbeInfoChanged();

  // Sends a dialog command to the tray ("DPR(NEW)", ...) and waits for the tray's
  // acknowledgement and completion, from the thread that drives the tray client at this
  // moment: a running acquisition thread on its next pass, otherwise the command thread.
  // Waits for a running command first. False, with nothing sent, when there is no tray
  // client; a tray failure is raised as the driver's error ("ProcessorStopped" when the
  // driver takes no more commands).
  bool SendTrayDialog(const MString& command, int32_t completionId);

  // Raises "DriverInUse" without the lock, "NotConnectedToOptotrak" without a tray client.
  void WaitForDriverReady();
  void SetToolSelectionEnabled(bool enabled);

  // ---- for the states and the acquisition thread (command thread, or the acquisition
  // thread while it runs) ----
  CToolTrayClient* GetToolTrayClient() { return m_toolTray.get(); }
  ToolTrayJobs& GetToolTrayJobs() { return m_trayJobs; }
  bool IsToolSelectionEnabled() const { return m_toolSelectionEnabled.load(std::memory_order_acquire); }
  double GetCachedMeasurementFrequency() const { return m_cachedFrequency; }
  double GetCachedMaximumFrequency() const { return m_cachedMaxFrequency; }
  const MOptotrakDriverMeasurementSettings* GetMeasurementSettings() const { return m_measurementSettings.get(); }
  ICycleConsumerSamplingTool* GetCycleConsumer() const { return m_cycleConsumer; }
  MOptotrakMeasurementEventHelper& GetMeasurementEventHelper() { return m_helper; }
  const MOptotrakDriverStaticSettings& GetStaticSettings() const { return m_staticSettings; }
  const MString& GetNdDir() const { return m_ndDir; }
  bool HasButtonEventHandler() const { return static_cast<bool>(m_handler); }
  uint32_t GetHandlerCookie() const { return m_handlerCookie; }

  // A tray client's failure as the driver's error: one MError whose code is the
  // failure's error name, with "TooltrayErrorCodeText", "TooltraySourceFile" and
  // "TooltraySourceLine".
  static MException ToolTrayErrorToMError(const CExceptionTooltray& failure);

  // The engine-thread handler and the recoverable handler of the driver.
  using MDeviceDriver::GetRecoverableErrorHandler;
  using MDeviceDriver::GetThreadErrorHandler;

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  // The sink the handler fires into; its references are not counted (the driver owns it).
  class ButtonEventSink : public IDispatch {
   public:
    explicit ButtonEventSink(MOptotrakDriver& driver) : m_driver(driver) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT GetTypeInfoCount(uint32_t* count) override;
    HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) override;
    HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, uint32_t count, uint32_t locale,
                          DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, uint32_t locale, uint16_t flags, DISPPARAMS* parameters,
                   VARIANT* result, void* exceptionInfo, uint32_t* argumentError) override;

   private:
    MOptotrakDriver& m_driver;
  };

  void ConnectToolTray();
  void ConnectButtonEventHandler();
  void ReleaseButtonEventHandler();
  void GatherDriverProperties();
  void UpdateProbeInfo(MOptotrakDeviceProperties& device);
  void ParseMeasurementSettings(MDeviceDriverMeasurementParameters& parameters);
  void LoadStaticSettings();
  // The tray's background mode as it reports it now.
  int32_t AskBackgroundMode();

  uint32_t m_handlerCookie = kSinkNotAdvised;
  std::unique_ptr<MOptotrakDriverProperties> m_driverProperties;
  std::unique_ptr<MOptotrakDeviceProperties> m_deviceProperties;
  MMutex m_propertiesMutex;  // the property documents: the command thread writes, clients read
  MOptotrakDriverStaticSettings m_staticSettings;
  MCycleSamplingTool m_latestSample;
  MMutex m_latestSampleMutex;
  std::unique_ptr<MOptotrakDriverMeasurementSettings> m_measurementSettings;
  std::unique_ptr<ICycleConsumer> m_cycleConsumerOwner;
  ICycleConsumerSamplingTool* m_cycleConsumer = nullptr;
  MOptotrakMeasurementEventHelper m_helper;
  std::atomic<bool> m_toolSelectionEnabled{false};
  MButtonEventDispatch<MCycleSamplingTool> m_buttonDispatch;
  std::unique_ptr<CToolTrayClient> m_toolTray;
  ToolTrayJobs m_trayJobs;
  MString m_ndDir;
  double m_cachedMaxFrequency = -1.0;
  double m_cachedFrequency = 0.0;
  bool m_reloadStaticSettings = true;
  cGlobalLock m_lock;
  ButtonEventSink m_sink;
  ComPtr<IInternalButtonEventHandler> m_handler;
};
