/*
 * Runs one measurement on its own thread, from setting up the tray to handing out poses. The
 * command thread calls Initialise, then StartDriving; ThreadFunction checks what these left,
 * initialises COM and calls Run, which configures the tray, loops until stopped or failed, and
 * then undoes the setup. Poses go from the tray client through the sampler into m_sample, and from
 * there to the consumer, the latest sink or both. Disable drops the settings at the end of a run,
 * so the next one needs its own Initialise.
 */
#include "Astrolabe/Acquisition/MOptotrakAcquisitionThread.h"

#include <exception>
#include <stdexcept>

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "DeviceDriver/ClientCallFailure.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "Platform/Com/ComApartment.h"
#include "ThreadLib/MCallbackFunctor.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "Tooltray/ToolTrayClient/CToolTrayClient.h"

namespace {

[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(MOptotrakAcquisitionThread::kClassName);

// The rate for a scan with neither trigger nor tool selection, and for a tactile run with tool
// selection.
constexpr double kPreviewFrequency = 21.0;

// The longest wait between two passes of the loop.
constexpr uint32_t kLongestPassWaitMs = 1;

constexpr int32_t kLedsOff = MOptotrakPoseSampler::kLedsOff;

// The tray client's error for a line with bad status characters, as this thread's, raised
// as every other root error is (its event posted) and caught again to be reported.
MException InvalidArgumentError(const std::invalid_argument& garbled) {
  static MDiagnosticsLocation location(MOptotrakAcquisitionThread::kClassName, "ThreadFunction");
  try {
    // Has to throw: nothing is returned after the try block.
    RaiseRootError(location, nullptr, __LINE__, u"InvalidArgument", u"what", MString(garbled.what()));
  } catch (const MException& raised) {
    return raised;
  }
}

// Runs `work`; a tray failure (as the driver's error), a garbled tray line or an
// MException goes to `report`. Other exceptions pass.
template <class Work, class Report>
bool Guarded(Work&& work, Report&& report) {
  try {
    work();
    return true;
  } catch (const CExceptionTooltray& failure) {
    report(MOptotrakDriver::ToolTrayErrorToMError(failure));
  } catch (const std::invalid_argument& garbled) {
    report(InvalidArgumentError(garbled));
  } catch (const MException& error) {
    report(error);
  }
  // Reached only when `report` itself returned; an exception raised in `report` leaves through
  // here, since handlers of the same try do not catch it.
  return false;
}

}  // namespace

std::atomic<int32_t> MOptotrakAcquisitionThread::s_lastLedState{kLedsOff};

MOptotrakAcquisitionThread::MOptotrakAcquisitionThread(MOptotrakDriver* driver, IThreadErrorHandler* threadErrorHandler,
                                                       IRecoverableErrorHandler* errorHandler,
                                                       MMeasurementEventHelper<MCycleSamplingTool>* helper,
                                                       ICycleSinkSamplingTool* latestSink, Platform::Event* triggerReady)
    : MEngineThread(threadErrorHandler),
      m_errorHandler(errorHandler),
      m_helper(helper),
      m_latestSink(latestSink),
      m_triggerReady(triggerReady),
      m_driver(driver) {
  static MDiagnosticsLocation location(kClassName, "MOptotrakAcquisitionThread");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogConstruction();
}

MOptotrakAcquisitionThread::~MOptotrakAcquisitionThread() {
  static MDiagnosticsLocation location(kClassName, "~MOptotrakAcquisitionThread");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
}

void MOptotrakAcquisitionThread::Initialise(const MOptotrakDriverMeasurementSettings& settings,
                                            ICycleConsumerSamplingTool* consumer) {
  static MDiagnosticsLocation location(kClassName, "Initialise");
  // The running thread reads m_settings and m_consumer without a lock, so they may be replaced
  // only while no run is active.
  if (GetState() != Inactive) RaiseRootError(location, this, __LINE__, u"ThreadStillActive");
  CToolTrayClient* tray = m_driver->GetToolTrayClient();
  if (tray == nullptr) RaiseRootError(location, this, __LINE__, u"NoTooltray");
  try {
    if (!tray->IsConnected()) {
      tray->Connect(static_cast<int32_t>(m_driver->GetCachedMeasurementFrequency()), 2, nullptr);
    }
    tray->Reset();
  } catch (const CExceptionTooltray& failure) {
    throw MOptotrakDriver::ToolTrayErrorToMError(failure);
  } catch (const std::invalid_argument& garbled) {
    RaiseRootError(location, this, __LINE__, u"InvalidArgument", u"what", MString(garbled.what()));
  }
  // Stored only once the tray has answered: a raise above leaves the former settings and consumer
  // as they were and the trigger-ready event unset by this call.
  m_settings = std::make_unique<MOptotrakDriverMeasurementSettings>(settings);
  m_consumer = consumer;
  m_triggerReady->Set();
}

void MOptotrakAcquisitionThread::StartDriving() {
  ToolTrayJobs& jobs = m_driver->GetToolTrayJobs();
  // Opened before Start, not after: a thread that ended at once could otherwise close the jobs
  // first, and they would then stay open with no thread to run them.
  jobs.Open();
  try {
    Start();
  } catch (const MException&) {
    // No thread drives the client: the command thread does again.
    jobs.Close();
    throw;
  }
}

void MOptotrakAcquisitionThread::ReportError(const MException& error) {
  m_errorHandler->OnBenignAsynchronousError(error);
}

void MOptotrakAcquisitionThread::ThreadFunction() {
  static MDiagnosticsLocation location(kClassName, "ThreadFunction");
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) registry->RegisterThreadName(u"Acquisition thread");
  // However the thread ends, work handed to it after its last use of the client runs.
  struct CloseJobs {
    ToolTrayJobs& jobs;
    ~CloseJobs() { jobs.Close(); }
  } closeJobs{m_driver->GetToolTrayJobs()};
  // This raise and the two below lie outside the try block, so they leave the function instead of
  // going to ReportError. The jobs are closed all the same, because closeJobs already exists.
  if (!m_settings) RaiseRootError(location, this, __LINE__, u"NotInitialised");
  CToolTrayClient* tray = m_driver->GetToolTrayClient();
  if (tray == nullptr) RaiseRootError(location, this, __LINE__, u"NoTooltray");
  // S_FALSE (COM already initialised on this thread) passes the FAILED test, rightly so, as it too
  // must be balanced by a CoUninitialize.
  const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(initialised)) {
    RaiseCascadeError(location, this, __LINE__, MException(MErrorCom(initialised)), u"CoInitialize");
  }

  try {
    Run(*tray);
  } catch (const std::exception& unexpected) {
    // Whatever else goes wrong ends the run as an error of this thread, never the
    // process: the clients hear of it and the driver moves to Error.
    MError error(MError::MakeCode(kClassName, "ThreadFunction", u"UnexpectedException"));
    error.AddParameter(u"what", MString(unexpected.what()));
    location.SetObject(this);
    location.SetLine(__LINE__);
    ReportError(MException(error));
  }
  CoUninitialize();
}

void MOptotrakAcquisitionThread::Run(CToolTrayClient& tray) {
  static MDiagnosticsLocation location(kClassName, "ThreadFunction");
  try {
    SetPriorityPercentage(m_settings->AcquisitionThreadPriority);
  } catch (const MException& refused) {
    // An urgency the system does not grant slows the thread down, nothing more.
    DismissError(location, this, __LINE__, refused);
  }

  bool autoToggleWireless = false;
  const bool configured = Guarded(
      [&] {
        autoToggleWireless = tray.IsAutoToggleWirelessEnabled();
        location.SetObject(this);
        location.SetLine(__LINE__);
        location.LogTimingPoint(m_settings->Scanning ? 1 : 0, m_settings->Triggering ? 1 : 0);
        // Starts each run as not tactile; Configure calls this again with true only for a tactile
        // run with triggering.
        m_helper->InitializeTactileMeasurement(false, this);
        Configure(tray, autoToggleWireless);
      },
      [&](const MException& error) { ReportError(error); });
  (void)configured;  // the run goes on after a failed configuration

  // Comes after the configuration, so whoever waits for the start finds the tray set up, or the
  // failure already reported.
  SignalThreadStarted();
  // The member is reused for each pose; a fresh value keeps the previous run's data out of this
  // one.
  m_sample = MCycleSamplingTool();
  bool loopFailed = false;
  Guarded(
      [&] {
        if (m_consumer != nullptr) m_consumer->OnMeasurementStart();
        Loop(tray);
      },
      [&](const MException& error) {
        loopFailed = true;
        ReportError(error);
      });

  // End of the run. After a failed loop the tray is likely gone: what the end-of-run
  // work finds then is the same failure again, and the clients have heard of it.
  auto endReport = [&](const MException& error) {
    if (loopFailed) {
      DismissError(location, this, __LINE__, error);
    } else {
      ReportError(error);
    }
  };
  // Each closing step has its own Guarded, so a failure in one does not keep the next from
  // running. Disable comes last because it drops the settings.
  Guarded([&] { if (m_consumer != nullptr) m_consumer->OnMeasurementEnd(); }, endReport);
  Guarded([&] { SetLedState(kLedsOff); }, endReport);
  // A default sample replaces the last pose, which would otherwise still look current after the
  // run.
  m_latestSink->OnCycleSamplingTool(MCycleSamplingTool());
  Guarded([&] { Disable(); }, endReport);
}

// Four cases: scanning on an external clock, scanning with tool selection, plain scanning, and
// tactile. A raise skips the remaining steps of its case, yet Run still enters the loop
// afterwards.
void MOptotrakAcquisitionThread::Configure(CToolTrayClient& tray, bool autoToggleWireless) {
  static MDiagnosticsLocation location(kClassName, "ThreadFunction");
  const double cached = m_driver->GetCachedMeasurementFrequency();
  if (m_settings->Scanning && m_settings->Triggering) {
    // Processing comes first so that lines already received become queued poses and are cleared
    // with the rest; in the other order they would turn up as the first samples of the run.
    tray.ProcessIncoming(-1);
    tray.ClearPoseQueue();
    if (tray.GetProbeRate() != cached) tray.SetFrequency(cached);
    tray.EnableContinuousMode(true);
    tray.ExternalClockEnable(true);
  } else if (m_settings->Scanning && m_driver->IsToolSelectionEnabled()) {
    // Only ever lowers the rate: with 60 cached, a probe rate of 100 becomes 60 while one of 40
    // stays.
    if (tray.GetProbeRate() > cached) tray.SetFrequency(cached);
    if (!tray.SelectLumeda()) RaiseRootError(location, this, __LINE__, u"SelectLumedaFailure");
    if (autoToggleWireless && tray.IsWirelessMode()) tray.EnableWireless(false);
    const int32_t mode = tray.GetBackgroundMode();
    double maximum = tray.GetMaxFrequency(mode, false);
    // A negative maximum counts as no limit. With 100 cached, -1 becomes 100 and nothing changes,
    // whereas a maximum of 80 is below the cached rate, so the event is posted and the frequency
    // set to 80.
    if (maximum < 0) maximum = cached;
    if (cached > maximum) {
      try {
        // Raised and caught on the spot just to have the event posted; the run carries on at the
        // lower rate.
        RaiseRootError(location, this, __LINE__, u"BadlyEstimatedTriggerFrequencyForOptotrak");
      } catch (const MException& lowered) {
        DismissError(location, this, __LINE__, lowered);
      }
      tray.SetFrequency(maximum);
    }
    tray.EnableContinuousMode(true);
  } else if (m_settings->Scanning) {
    tray.ExternalClockEnable(false);
    tray.SetFrequency(kPreviewFrequency);
  } else {
    if (m_driver->IsToolSelectionEnabled()) {
      if (autoToggleWireless && !tray.IsWirelessMode()) tray.EnableWireless(true);
      if (!tray.SelectMSP()) RaiseRootError(location, this, __LINE__, u"SelectMSPFailure");
      tray.SetFrequency(kPreviewFrequency);
    }
    if (m_settings->Triggering) {
      m_helper->InitializeTactileMeasurement(true, this);
      // Continuous mode is on for kGroupingScanning alone. With kGroupingBoth it is off, and Loop
      // takes the latest poses during a scan line instead.
      tray.EnableContinuousMode(m_helper->GetGrouping() == kGroupingScanning);
    }
  }
}

void MOptotrakAcquisitionThread::Loop(CToolTrayClient& tray) {
  const bool external = m_settings->Scanning && m_settings->Triggering;
  m_sampler.Begin(m_settings->Scanning, m_settings->Triggering);
  // Between passes the thread waits for the tray's lines or its stop, a millisecond at
  // most: a pose is taken as soon as its line is queued, and a pass still runs every
  // millisecond for the latest pose and the tray jobs.
  Platform::Event* linesQueued = &tray.LinesQueuedEvent();
  AddEvent(linesQueued, MakeCallbackFunctor(this, &MOptotrakAcquisitionThread::OnLinesQueued));
  // Takes the event off again even when a pass raises: it belongs to the tray client, and the
  // callback points to this thread object.
  struct RemoveOnExit {
    MOptotrakAcquisitionThread* thread;
    Platform::Event* event;
    ~RemoveOnExit() { thread->RemoveEvent(event); }
  } removeOnExit{this, linesQueued};
  do {
    tray.CheckConnection();
    tray.ProcessIncoming(-1);
    // Other threads must not touch the client during a run, so the work they queued is done here,
    // between two uses of it.
    m_driver->GetToolTrayJobs().RunQueued();
    if (m_consumer == nullptr) {
      // Nobody takes the queued poses: drop them, the latest pose stays.
      tray.ClearPoseQueue();
    } else if (external) {
      // On the external clock every queued pose goes to both receivers, which is why the
      // latest-pose step at the end of the pass leaves this case out.
      while (tray.GetQueuedPoseCount() > 0) {
        if (!TakeSample(m_sample, false, false)) break;
        m_consumer->OnCycleSamplingTool(m_sample);
        m_latestSink->OnCycleSamplingTool(m_sample);
      }
    } else {
      while (tray.GetQueuedPoseCount() > 0) {
        // Outside a scan line a tactile sample is unnumbered and carries index 0. While scanning
        // the flag has no effect, as the index is then the frame number.
        if (!TakeSample(m_sample, false, !m_helper->IsScanLineActive())) break;
        m_consumer->OnCycleSamplingTool(m_sample);
      }
      // TakeSample stands last in the condition because it marks the latest pose as taken, which
      // must not happen when the other tests fail.
      if (m_helper->IsScanLineActive() && m_helper->GetGrouping() == kGroupingBoth &&
          TakeSample(m_sample, true, false)) {
        m_consumer->OnCycleSamplingTool(m_sample);
      }
    }
    if (!external && TakeSample(m_sample, true, true)) m_latestSink->OnCycleSamplingTool(m_sample);
    (void)WaitForEvents(kLongestPassWaitMs);
  } while (!IsStopRequested());
}

// The sampler accepts the pose before Fill, since accepting the first queued pose fixes the frame
// that Fill counts from. True means that there was a pose, not that it is valid: invalid ones are
// delivered too.
bool MOptotrakAcquisitionThread::TakeSample(MCycleSamplingTool& sample, bool latestOnly, bool unnumbered) {
  CToolTrayClient* tray = m_driver->GetToolTrayClient();
  if (tray == nullptr) return false;
  CToolTrayPose pose;
  if (latestOnly) {
    pose = tray->GetLatestPose();
    if (!m_sampler.AcceptLatest(pose)) return false;
  } else {
    if (!tray->PopPose(pose)) return false;
    m_sampler.AcceptQueued(pose);
  }
  m_sampler.Fill(pose, tray->GetTipDiameter(), unnumbered, sample);
  const int32_t led = m_sampler.LedState(pose);
  // The tray gets a command only when the state changes, not with each pose.
  if (led != s_lastLedState.load(std::memory_order_relaxed)) SetLedState(led);
  return true;
}

void MOptotrakAcquisitionThread::SetLedState(int32_t state) {
  CToolTrayClient* tray = m_driver->GetToolTrayClient();
  if (tray == nullptr) return;
  tray->SetVisibleLed(state);
  // Stored after the call, so that a raise leaves the state that was last really sent.
  s_lastLedState.store(state, std::memory_order_relaxed);
}

void MOptotrakAcquisitionThread::Disable() {
  // Worked out before the settings go. They are dropped ahead of the tray call so that they are
  // gone even if that call raises.
  const bool external = m_settings && m_settings->Scanning && m_settings->Triggering;
  m_settings.reset();
  CToolTrayClient* tray = m_driver->GetToolTrayClient();
  if (external && tray != nullptr) tray->ExternalClockEnable(false);
  if (m_helper->IsTactileMeasurement()) m_helper->InitializeTactileMeasurement(false, this);
}
