#pragma once
// The two interfaces between the Sextant driver and its communication engine: what the
// driver asks of the engine, and what the engine reports back to the driver.
#include <cstdint>

#include "DeviceDriver/MCycleSamplingTool.h"

class MException;
class MOcmmStaticSettings;
class MOcmmMeasurementSettings;
class MOcmmDeviceProperties;

// Called on the communication thread; the driver locks what it shares with its clients.
class IOcmmDeviceEventConsumer {
 public:
  // `cycle` is the opaque record that travels with a button event; null from the engine.
  virtual void OnButtonEvent(uint8_t buttonId, uint32_t buttonEvent, void* cycle) = 0;
  virtual void OnDeviceChangeEvent(const MOcmmDeviceProperties& properties) = 0;
  // A failure the engine went on from that the clients must hear of (the server's
  // settings file could not be written): an error event, no change of state.
  virtual void OnBenignError(const MException& exception) = 0;

 protected:
  ~IOcmmDeviceEventConsumer() = default;
};

// The driver's requests. The four that change the engine's state run as commands on the
// engine's thread and return when their command has run; a failure leaves the engine in
// its Error state and is raised unchanged. Abort may come from any thread.
class IOcmmCommunication {
 public:
  virtual ~IOcmmCommunication() = default;

  // Both are copied; the consumer must outlive the connection.
  virtual void Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) = 0;
  virtual void Disconnect() = 0;
  // The sinks may be null; they must stay until the measurement is stopped.
  virtual void StartMeasurement(const MOcmmMeasurementSettings& settings, ICycleSinkSamplingTool* clientSink,
                                ICycleSinkSamplingTool* driverSink) = 0;
  virtual void StopMeasurement() = 0;
  // For good: queued commands are dropped and a caller waiting for one is released.
  virtual void Abort() = 0;
  // Hz and a count; 0 until the server reported a configuration faster than 1 Hz.
  virtual double GetMaxScanningFrequency() = 0;
  virtual uint32_t GetTotalNumberOfLEDs() = 0;
};
