#pragma once
// The driver's communication engine as production builds it: an MOcmmCommunication
// working through MOcmmCommunicationHooks, owned together. The hooks outlive the engine
// (the engine's thread runs them until it stops).
#include <memory>

#include "Sextant/Communication/MOcmmCommunication.h"
#include "Sextant/Hooks/MOcmmCommunicationHooks.h"

class MOcmmCommunicationWithHooks : public IOcmmCommunication {
 public:
  // None is owned; all must outlive this object. Starts the engine's thread.
  MOcmmCommunicationWithHooks(IThreadErrorHandler* driverThreadErrorHandler,
                              IRecoverableErrorHandler* driverRecoverableErrorHandler,
                              MOcmmMeasurementEventHelper* measurementEventHelper,
                              MOcmmButtonEventDispatch* buttonDispatch, MOcmmCommunicationHookBounds bounds = {});
  ~MOcmmCommunicationWithHooks() override;

  void Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) override;
  void Disconnect() override;
  void StartMeasurement(const MOcmmMeasurementSettings& settings, ICycleSinkSamplingTool* clientSink,
                        ICycleSinkSamplingTool* driverSink) override;
  void StopMeasurement() override;
  void Abort() override;
  double GetMaxScanningFrequency() override;
  uint32_t GetTotalNumberOfLEDs() override;

  MOcmmCommunication& Engine() { return *m_engine; }

 private:
  MOcmmCommunicationHooks m_hooks;
  // After the hooks: it stops first.
  std::unique_ptr<MOcmmCommunication> m_engine;
};

// The engine for the driver, with the production hooks.
std::unique_ptr<IOcmmCommunication> MakeOcmmCommunication(IThreadErrorHandler* driverThreadErrorHandler,
                                                          IRecoverableErrorHandler* driverRecoverableErrorHandler,
                                                          MOcmmMeasurementEventHelper* measurementEventHelper,
                                                          MOcmmButtonEventDispatch* buttonDispatch);
