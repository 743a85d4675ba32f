#pragma once
// Sextant's device driver: one connected driver per machine (the cross-process lock
// "MOcmmDriver"), connected to the Corvex measuring server through its communication
// engine. Its hooks check the client's measurement settings and trigger frequency and
// start and stop the server's measurement; the engine's callbacks, on the
// communication thread, turn buttons, device changes and tracking cycles into the
// clients' events and the latest sample.
//
// Threads: the hooks run on the "Device command processor thread"; the engine's
// callbacks on its "Communication command processor thread"; GetLatestSample, the
// property reads and SetLocale on any client thread. The latest sample, the property
// records and the static settings each have a lock of their own, none held while the
// engine or a client is called.
#include <cstdint>
#include <memory>

#include "BasicLib/MMutex.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MButtonEvent.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "DeviceDriver/cGlobalLock.h"
#include "Sextant/Communication/IOcmmCommunication.h"
#include "Sextant/Driver/MOcmmDriverEngine.h"
#include "Sextant/Properties/MOcmmPropertyStore.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"

class MDeviceDriverMeasurementParameters;

class MOcmmDriver : public MDeviceDriver,
                    public IPropertyStoreRead,
                    public IOcmmDeviceEventConsumer,
                    public IButtonEventConsumer<void*>,
                    public IMeasurementEventConsumer,
                    public ICycleSinkSamplingTool {
 public:
  static constexpr char kClassName[] = "MOcmmDriver";
  // Only Down passes the button dispatcher until a measurement widens its masks.
  static constexpr uint8_t kInitialButtonMask = 1;

  // Loads the static settings file, writing it with the defaults when it is missing or
  // unreadable, and makes the engine through `communication`.
  MOcmmDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
              ::IThreadErrorHandler* finalErrorHandler,
              const MOcmmCommunicationFactory& communication = ProductionOcmmCommunication());
  ~MOcmmDriver() override;

  // Appends the culture's language switch to the server's command line, then loads the
  // satellite resources; the status is that of the loading.
  uint32_t SetLocale(const MString& culture) override;

  // ---- IPropertyStoreRead: fresh copies ----
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override;
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override;

  // ---- IOcmmDeviceEventConsumer: the engine's reports, on its thread ----
  // Buttons 0 and 1 go through the measurement-event helper, the others straight on.
  void OnButtonEvent(uint8_t buttonId, uint32_t buttonEvent, void* cycle) override;
  void OnDeviceChangeEvent(const MOcmmDeviceProperties& properties) override;
  void OnBenignError(const MException& exception) override;

  // ---- IButtonEventConsumer: what the helper passes on ----
  void OnButtonEvent(const MButtonEvent<void*>& event) override;

  // ---- IMeasurementEventConsumer: the helper's scan lines ----
  void OnStartTactileScanning() override;
  void OnStopTactileScanning() override;

  // ---- ICycleSinkSamplingTool: every tracking cycle ----
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override;
  // A copy of the latest tracking cycle: every value NaN, every status 0xF00FFFFF
  // before the first.
  MCycleSamplingTool GetLatestSample();

  // A copy of the static settings as the next connect hands them to the engine.
  MOcmmStaticSettings GetStaticSettings();
  // The settings of the measurement that runs; null when none runs. Device thread only.
  const MOcmmMeasurementSettings* GetMeasurementSettings() const { return m_measurementSettings.get(); }
  bool HasCycleConsumer() const { return static_cast<bool>(m_cycleConsumerOwner); }
  bool HoldsDriverLock() const { return m_lock.IsOwned(); }

  // For the COM object: the crash path of its method guard, and where its own failures
  // of a client call go.
  using MDeviceDriver::GetRecoverableErrorHandler;
  using MDeviceDriver::GetThreadErrorHandler;

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override;
  void DisconnectFromDevice() override;
  void InitialiseDevice(IStateChangeParameters* parameters) override;
  void ReinitialiseDevice(IStateChangeParameters* parameters) override;
  void DisableDevice() override;

 private:
  // Reads and checks the client's settings and consumer, grants the trigger properties,
  // and only then replaces the stored settings and consumer.
  void ParseMeasurementSettings(MDeviceDriverMeasurementParameters& parameters);
  // Stops the engine's measurement when a failed restart leaves it feeding a consumer
  // that is about to go; its own failure is logged.
  void StopAfterFailedRestart();

  MOcmmMeasurementEventHelper m_helper;
  MOcmmButtonEventDispatch m_buttonDispatch{kInitialButtonMask};
  MOcmmPropertyStore m_properties;
  // Read by the device thread when a posted device change runs: fixed for the driver.
  MString m_deviceDisplayName;
  std::unique_ptr<MOcmmStaticSettings> m_staticSettings;
  MMutex m_staticSettingsMutex;  // SetLocale comes from client threads
  MCycleSamplingTool m_latestSample;
  MMutex m_latestSampleMutex;
  std::unique_ptr<MOcmmMeasurementSettings> m_measurementSettings;
  std::unique_ptr<ICycleConsumer> m_cycleConsumerOwner;
  ICycleConsumerSamplingTool* m_cycleConsumer = nullptr;
  cGlobalLock m_lock;
  // Last: its thread calls into everything above.
  std::unique_ptr<IOcmmCommunication> m_communication;
};
