#pragma once
// MOcmmCommunicationHooks: the work behind the engine's transitions, with the measuring
// server. Connect finds or starts the server, connects, waits until it is ready, merges
// the stored settings with the server's and writes them, and lets the server settle;
// Start registers the cycle handlers, configures the server for the target state and
// starts its measurement; Stop ends it and configures the server for idle use;
// Disconnect ends the connection and the server started here and stores the settings.
//
// Everything runs on the engine's communication thread, inside a state change or a
// pass. While waiting for the server the hooks pump the connection themselves (100 ms
// sleeps while connecting, 50 ms while starting or stopping), so cycles, buttons and
// hardware changes keep being handled. Every wait for the server is bounded: a server
// that never gets ready, never starts or never stops raises "Timeout" with the last
// server state. Failures raise MException with "MOcmmCommunication.<hook>:<word>", the
// server's own chain below where the server refused.
#include <cstdint>
#include <memory>

#include "Sextant/Communication/MOcmmCommunicationParameters.h"

class MHardwareConfigurationApplier;
class MOcmmCommunication;

// Whether a start must wait for the probe's tip (the server's settings and hardware
// configuration as the engine holds them, either may be null). With a Stylon of the
// server's own models selected (model type 0, first model location 1) the start waits,
// except when a Stylon serial number is selected and the probe reports no tip (12).
// Without a configuration there is no tip to wait for.
bool StartWaitsForTip(const CorvexSettings* settings, const CorvexHardwareConfiguration* configuration);

// The bounds of the hooks' waits for the server. Fixed in production; tests shorten them.
struct MOcmmCommunicationHookBounds {
  uint32_t readyWaitMs = 60000;  // connect: until the server reports ready
  uint32_t startWaitMs = 60000;  // start: until the server measures
  uint32_t stopWaitMs = 60000;   // stop: until the server stopped
  uint32_t settleMs = 250;       // connect: quiet time after the settings were written
  uint32_t settingsBusyMs = 60000;  // fetching the settings from a server busy with itself
};

class MOcmmCommunicationHooks : public IOcmmCommunicationHooks {
 public:
  explicit MOcmmCommunicationHooks(MOcmmCommunicationHookBounds bounds = {});
  MOcmmCommunicationHooks(const MOcmmCommunicationHooks&) = delete;
  MOcmmCommunicationHooks& operator=(const MOcmmCommunicationHooks&) = delete;
  virtual ~MOcmmCommunicationHooks();

  // The engine the hooks work on; set once, before the engine runs its first command.
  void Attach(MOcmmCommunication& engine) { m_engine = &engine; }

  // Connect from Disconnected or Error. Raises "InvalidParameters",
  // "MissingDeviceEventConsumer", "Open"/"Read" (no usable settings file while the engine
  // holds no server settings), the process and connect errors, "HandleEvents", "Resume",
  // "StopMeasurement" (server chain below), "UnexpectedCorvexState" (`state`), "Timeout"
  // (`state`).
  void ConnectToHardware(IOcmmCommunicationStateChangeParameters* parameters) override;
  // Parameters must be null ("InvalidParameters"). Raises "Disconnect" (server chain below).
  // Once the server is stopped the held settings are written to the settings file and
  // forgotten; a file that cannot be written is logged as a dismissed error, not raised.
  void DisconnectFromHardware(IOcmmCommunicationStateChangeParameters* parameters) override;
  // Raises "InvalidParameters", "RegisterTriggerCycleHandler",
  // "RegisterTrackingCycleHandler", "UnexpectedCorvexState" (`corvexState`),
  // "SecondaryError", "StartMeasurement" (server chain below), "Timeout" (`corvexState`).
  // A failure while waiting for the server runs StopMeasurement first.
  void StartMeasurement(IOcmmCommunicationStateChangeParameters* parameters) override;
  // Raises "UnexpectedCorvexState" (`corvexState`), "SecondaryError", "StopMeasurement"
  // (server chain below), "Timeout" (`corvexState`).
  void StopMeasurement() override;
  bool ApplyHardwareConfiguration(const CorvexHardwareConfiguration& configuration,
                                  CorvexSettings& serverSettings) override;
  void GetDeviceProperties(MOcmmDeviceProperties& properties) override;

  const MOcmmCommunicationHookBounds& Bounds() const { return m_bounds; }
  // The last tip number other than 12 the server reported, 12 before any.
  int32_t GetLastTipNumber() const;

 private:
  MOcmmCommunication& Engine();

  void WaitUntilReady();
  void Settle();
  void DropCycleHandlers();
  void CreateCycleHandlers(const MOcmmCommunicationMeasurementParameters& parameters);
  void RegisterCycleHandlers(bool scanning);
  void StartServerMeasurement(const MOcmmCommunicationMeasurementParameters& parameters);
  // The target state's settings, written only when they changed.
  void ConfigureForMeasurement(const MOcmmCommunicationMeasurementParameters& parameters);
  void ConfigureForIdle();

  MOcmmCommunicationHookBounds m_bounds;
  MOcmmCommunication* m_engine = nullptr;
  // Remembers the last real tip across configurations.
  std::unique_ptr<MHardwareConfigurationApplier> m_hardwareApplier;
};
