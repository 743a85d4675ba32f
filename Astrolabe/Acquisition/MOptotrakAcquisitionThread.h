#pragma once
// The "Acquisition thread": configures the tray for the measurement asked for (laser
// scanner or tactile probe, the tray's clock or an external one), then runs a pass over
// the tray client as soon as the tray's lines are queued and at least every
// millisecond, turns each pose into a sampled tool cycle for the client's
// cycle consumer and the driver's latest sample, and keeps the probe's LEDs showing
// whether the tracker sees it. One such thread runs at a time; while it runs it alone
// drives the tray client. Every failure it catches goes to the driver's recoverable
// error handler; a failure in the configuration leaves the run going, one in the loop
// ends it. A tray line with bad status characters is such a failure
// ("ThreadFunction:InvalidArgument"): the run then ends as after any other.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Astrolabe/Acquisition/MOptotrakPoseSampler.h"
#include "Astrolabe/Settings/MOptotrakDriverMeasurementSettings.h"
#include "DeviceDriver/MButtonEvent.h"
#include "DeviceDriver/MCycleSamplingTool.h"
#include "Platform/Threads/Event.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "ThreadLib/MEngineThread.h"

class MOptotrakDriver;
class CToolTrayClient;
template <class T>
class MMeasurementEventHelper;

class MOptotrakAcquisitionThread : public MEngineThread, public IMeasurementEventConsumer {
 public:
  static constexpr char kClassName[] = "MOptotrakAcquisitionThread";

  // Nothing is owned; every pointer must outlive the thread. Not started here.
  MOptotrakAcquisitionThread(MOptotrakDriver* driver, IThreadErrorHandler* threadErrorHandler,
                             IRecoverableErrorHandler* errorHandler, MMeasurementEventHelper<MCycleSamplingTool>* helper,
                             ICycleSinkSamplingTool* latestSink, Platform::Event* triggerReady);
  ~MOptotrakAcquisitionThread() override;

  // Before each Start: resets the tray client's queue (connecting it again first when
  // it lost its connection), takes a copy of the settings and the consumer (may be
  // null, not owned) and sets the trigger-ready event. Raises "ThreadStillActive"
  // while a run is under way, "NoTooltray" without a tray client, "InvalidArgument"
  // for a tray line with bad status characters, and the tray's failure as the
  // driver's error.
  void Initialise(const MOptotrakDriverMeasurementSettings& settings, ICycleConsumerSamplingTool* consumer);

  // Start, on the command thread: from here until the thread's last use of the tray
  // client, the driver's tray jobs are run by this thread.
  void StartDriving();

  // One pose from the tray client into `sample`: the latest pose (only when it is new)
  // or the oldest queued one. False when there was none.
  bool TakeSample(MCycleSamplingTool& sample, bool latestOnly, bool unnumbered);

  // The LED state last sent to the tray by any acquisition thread.
  static int32_t GetLastLedState() { return s_lastLedState.load(std::memory_order_relaxed); }

  // The thread registers itself with the helper only to end tactile runs; it does not
  // act on scan lines.
  void OnStartTactileScanning() override {}
  void OnStopTactileScanning() override {}

 protected:
  void ThreadFunction() override;

 private:
  void Run(CToolTrayClient& tray);
  void Configure(CToolTrayClient& tray, bool autoToggleWireless);
  void Loop(CToolTrayClient& tray);
  // Nothing: the wait it ends is all that the tray's queued lines need from the engine.
  void OnLinesQueued() {}
  void EndRun();
  // Stops the external clock and ends a tactile measurement; the settings copy goes.
  void Disable();
  void SetLedState(int32_t state);
  void ReportError(const MException& error);

  IRecoverableErrorHandler* m_errorHandler;
  MMeasurementEventHelper<MCycleSamplingTool>* m_helper;
  ICycleSinkSamplingTool* m_latestSink;
  ICycleConsumerSamplingTool* m_consumer = nullptr;
  Platform::Event* m_triggerReady;
  std::unique_ptr<MOptotrakDriverMeasurementSettings> m_settings;
  MOptotrakDriver* m_driver;
  MOptotrakPoseSampler m_sampler;
  MCycleSamplingTool m_sample;

  static std::atomic<int32_t> s_lastLedState;
};
