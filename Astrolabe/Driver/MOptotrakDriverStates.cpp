/*
 * Gives the driver's states their acquisition behaviour. Idle and Running each own an acquisition
 * run, whose thread is initialised and then set driving on entry and stopped on exit; both hand it
 * the driver's cycle consumer. They differ in how a failed start ends: Idle dismisses an
 * MException, while Running lets it out and also insists on the trigger-ready signal. Tool
 * selection, a flag kept in the driver, is switched along the way: off on entering Idle, on when
 * entering Running or leaving Error.
 */
#include "Astrolabe/Driver/MOptotrakDriverStates.h"

#include "Astrolabe/Driver/MOptotrakDriver.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kDisconnectedClass[] = "MOptotrakDriverStateDisconnected";
constexpr char kErrorClass[] = "MOptotrakDriverStateError";
constexpr char kIdleClass[] = "MOptotrakDriverStateIdle";
constexpr char kRunningClass[] = "MOptotrakDriverStateRunning";

[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kDisconnectedClass) && RegisterClassName(kErrorClass) && RegisterClassName(kIdleClass) &&
    RegisterClassName(kRunningClass);

}  // namespace

MOptotrakDriverStateDisconnected::MOptotrakDriverStateDisconnected(MOptotrakDriver* driver)
    : MDeviceDriverStateDisconnected(driver), MOptotrakDriverState(driver) {}

MOptotrakDriverStateBusy::MOptotrakDriverStateBusy(MOptotrakDriver* driver)
    : MDeviceDriverStateBusy(driver), MOptotrakDriverState(driver) {}

MOptotrakDriverStateInterrupted::MOptotrakDriverStateInterrupted(MOptotrakDriver* driver)
    : MDeviceDriverStateInterrupted(driver), MOptotrakDriverState(driver) {}

MOptotrakDriverStateError::MOptotrakDriverStateError(MOptotrakDriver* driver)
    : MDeviceDriverStateError(driver), MOptotrakDriverState(driver) {}

void MOptotrakDriverStateError::OnStateExit() { Optotrak()->SetToolSelectionEnabled(true); }

// ---- the states that run acquisition ----

MOptotrakAcquisitionRun::MOptotrakAcquisitionRun(MOptotrakDriver* driver)
    : m_thread(std::make_unique<MOptotrakAcquisitionThread>(driver, &driver->GetThreadErrorHandler(),
                                                            &driver->GetRecoverableErrorHandler(),
                                                            &driver->GetMeasurementEventHelper(), driver,
                                                            &m_triggerReady)) {}

// Forces the stop even when no exit hook ran before the state object goes. The event is declared
// before the thread, so it is destroyed after it, and the pointer the thread was given stays valid
// until then.
MOptotrakAcquisitionRun::~MOptotrakAcquisitionRun() { m_thread->ForceStop(); }

MOptotrakDriverStateIdle::MOptotrakDriverStateIdle(MOptotrakDriver* driver)
    : MDeviceDriverStateIdle(driver), MOptotrakDriverState(driver), m_run(driver) {}

void MOptotrakDriverStateIdle::OnStateEntry() {
  static MDiagnosticsLocation location(kIdleClass, "OnStateEntry");
  // The static location is shared by all objects of this state, so object and line are set anew on
  // each entry.
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  Optotrak()->SetToolSelectionEnabled(false);
  MOptotrakDriverMeasurementSettings preview(true, false);
  preview.AcquisitionThreadPriority = 0;
  try {
    m_run.Thread().Initialise(preview, Optotrak()->GetCycleConsumer());
    m_run.Thread().StartDriving();
  } catch (const MException& failed) {
    DismissError(location, this, __LINE__, failed);
  }
}

// The run itself tells the consumer that it ended; nothing more is told here.
void MOptotrakDriverStateIdle::OnStateExit() { m_run.Thread().Stop(); }

MOptotrakDriverStateRunning::MOptotrakDriverStateRunning(MOptotrakDriver* driver)
    : MDeviceDriverStateRunning(driver), MOptotrakDriverState(driver), m_run(driver) {}

void MOptotrakDriverStateRunning::OnStateEntry() {
  static MDiagnosticsLocation location(kRunningClass, "OnStateEntry");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  // Checked before anything is changed: without settings the entry raises with tool selection
  // untouched and no thread started.
  const MOptotrakDriverMeasurementSettings* settings = Optotrak()->GetMeasurementSettings();
  if (settings == nullptr) RaiseRootError(location, this, __LINE__, u"NoMeasurementSettings");
  Optotrak()->SetToolSelectionEnabled(true);
  m_run.Thread().Initialise(*settings, Optotrak()->GetCycleConsumer());
  m_run.Thread().StartDriving();
  // The thread is already driving when this wait of at most 3000 ms runs out; the raise does not
  // stop it, which is left to OnStateExit or the run's destructor.
  if (!m_run.TriggerReady().Wait(kTriggerReadyTimeoutMs)) {
    RaiseRootError(location, this, __LINE__, u"TriggerReadyTimeout");
  }
}

void MOptotrakDriverStateRunning::OnStateExit() { m_run.Thread().Stop(); }
