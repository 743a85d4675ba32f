#pragma once
// What the engine's state machine works with: the parameters of a state change, the
// configurator a state offers for the server's settings, the machine's own interface
// and the hooks its transitions run.
#include <cstdint>

#include "DeviceDriver/MCycleSamplingTool.h"
#include "Sextant/Communication/IOcmmCommunication.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"

class CorvexSettings;
class CorvexHardwareConfiguration;

class IOcmmCommunicationStateChangeParameters {
 public:
  virtual ~IOcmmCommunicationStateChangeParameters() = default;
};

// Sets up the server's settings for the state that offers it.
class ICorvexSettingsConfigurator {
 public:
  // `measurement` is null outside a measurement. False: the settings are unchanged.
  virtual bool ConfigureCorvexSettings(const MOcmmMeasurementSettings* measurement, CorvexSettings& settings) = 0;

 protected:
  ~ICorvexSettingsConfigurator() = default;
};

class MOcmmCommunicationConnectionParameters : public IOcmmCommunicationStateChangeParameters {
 public:
  MOcmmCommunicationConnectionParameters(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer)
      : StaticSettings(settings), DeviceEventConsumer(consumer) {}

  MOcmmStaticSettings StaticSettings;
  IOcmmDeviceEventConsumer* DeviceEventConsumer;
};

class MOcmmCommunicationMeasurementParameters : public IOcmmCommunicationStateChangeParameters {
 public:
  MOcmmCommunicationMeasurementParameters(const MOcmmMeasurementSettings& settings,
                                          ICorvexSettingsConfigurator* configurator,
                                          ICycleSinkSamplingTool* clientSink, ICycleSinkSamplingTool* driverSink)
      : MeasurementSettings(settings), Configurator(configurator), ClientSink(clientSink), DriverSink(driverSink) {}

  MOcmmMeasurementSettings MeasurementSettings;
  ICorvexSettingsConfigurator* Configurator;
  ICycleSinkSamplingTool* ClientSink;  // may be null
  ICycleSinkSamplingTool* DriverSink;  // may be null
};

// Run on the communication thread only.
class IOcmmCommunicationStateMachine {
 public:
  enum : uint32_t { kDisconnected = 0, kInactive = 1, kActiveTactile = 2, kActiveScanning = 3, kError = 4 };
  static constexpr uint32_t kStateCount = 5;

  virtual uint32_t GetCurrentState() = 0;
  virtual void SelectMeasurementState(const MOcmmMeasurementSettings& settings, uint32_t& state,
                                      ICorvexSettingsConfigurator*& configurator) = 0;
  // `parameters` stays the caller's.
  virtual void ChangeState(uint32_t state, IOcmmCommunicationStateChangeParameters* parameters) = 0;
  virtual void AcquireTactileTriggerCycle() = 0;

 protected:
  ~IOcmmCommunicationStateMachine() = default;
};

// The work behind the transitions, with the server: finding or starting it, connecting,
// configuring, the cycle handlers, starting and stopping its measurement; and applying a
// reported hardware configuration. Each runs on the communication thread inside a state
// change or a pass, may pump the connection and raises MException on failure, which
// leaves the engine's state unchanged.
class IOcmmCommunicationHooks {
 public:
  // MOcmmCommunicationConnectionParameters; the hook stores the consumer in the engine.
  virtual void ConnectToHardware(IOcmmCommunicationStateChangeParameters* parameters) = 0;
  virtual void DisconnectFromHardware(IOcmmCommunicationStateChangeParameters* parameters) = 0;
  // MOcmmCommunicationMeasurementParameters; also a restart within the same state.
  virtual void StartMeasurement(IOcmmCommunicationStateChangeParameters* parameters) = 0;
  virtual void StopMeasurement() = 0;
  // Tip tracking, camera set-up and the settings' write-back for a reported
  // configuration. False: the server is busy; the configuration is applied on a later
  // pass.
  virtual bool ApplyHardwareConfiguration(const CorvexHardwareConfiguration& configuration,
                                          CorvexSettings& serverSettings) = 0;
  // The device record the driver reports after a configuration was applied.
  virtual void GetDeviceProperties(MOcmmDeviceProperties& properties) = 0;

 protected:
  ~IOcmmCommunicationHooks() = default;
};
