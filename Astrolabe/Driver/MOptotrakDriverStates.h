#pragma once
// Astrolabe's state objects: the framework's transitions unchanged, plus the start and
// stop of the acquisition thread. Idle runs it in a preview (laser scanner, the tray's
// own clock, no tool selection) so that the latest sample and the probe's LEDs stay
// live; Running runs it with the client's measurement settings. All hooks run on the
// command thread; leaving a state waits for its thread's run to end.
#include <memory>

#include "Astrolabe/Acquisition/MOptotrakAcquisitionThread.h"
#include "DeviceDriver/MDeviceDriverState.h"
#include "Platform/Threads/Event.h"
#include "ThreadLib/NonCopyable.h"

class MOptotrakDriver;

class MOptotrakDriverState : private Orvane::Utilities::NonCopyable {
 public:
  explicit MOptotrakDriverState(MOptotrakDriver* driver) : m_optotrak(driver) {}

 protected:
  MOptotrakDriver* Optotrak() const { return m_optotrak; }

 private:
  MOptotrakDriver* m_optotrak;
};

class MOptotrakDriverStateDisconnected : public MDeviceDriverStateDisconnected, private MOptotrakDriverState {
 public:
  explicit MOptotrakDriverStateDisconnected(MOptotrakDriver* driver);
};

class MOptotrakDriverStateBusy : public MDeviceDriverStateBusy, private MOptotrakDriverState {
 public:
  explicit MOptotrakDriverStateBusy(MOptotrakDriver* driver);
};

class MOptotrakDriverStateInterrupted : public MDeviceDriverStateInterrupted, private MOptotrakDriverState {
 public:
  explicit MOptotrakDriverStateInterrupted(MOptotrakDriver* driver);
};

// Leaving Error turns tool selection back on.
class MOptotrakDriverStateError : public MDeviceDriverStateError, private MOptotrakDriverState {
 public:
  explicit MOptotrakDriverStateError(MOptotrakDriver* driver);
  void OnStateExit() override;
};

// The trigger-ready event and the thread of a state that runs acquisition.
class MOptotrakAcquisitionRun {
 public:
  explicit MOptotrakAcquisitionRun(MOptotrakDriver* driver);
  ~MOptotrakAcquisitionRun();
  MOptotrakAcquisitionRun(const MOptotrakAcquisitionRun&) = delete;
  MOptotrakAcquisitionRun& operator=(const MOptotrakAcquisitionRun&) = delete;

  MOptotrakAcquisitionThread& Thread() { return *m_thread; }
  Platform::Event& TriggerReady() { return m_triggerReady; }

 private:
  Platform::Event m_triggerReady{Platform::Event::Mode::ManualReset};
  std::unique_ptr<MOptotrakAcquisitionThread> m_thread;
};

class MOptotrakDriverStateIdle : public MDeviceDriverStateIdle, private MOptotrakDriverState {
 public:
  explicit MOptotrakDriverStateIdle(MOptotrakDriver* driver);
  // Starts the preview; a failure is logged and the state is entered all the same.
  void OnStateEntry() override;
  void OnStateExit() override;

  MOptotrakAcquisitionThread& Thread() { return m_run.Thread(); }

 private:
  MOptotrakAcquisitionRun m_run;
};

class MOptotrakDriverStateRunning : public MDeviceDriverStateRunning, private MOptotrakDriverState {
 public:
  // The longest wait for the thread to be ready for triggers.
  static constexpr uint32_t kTriggerReadyTimeoutMs = 3000;

  explicit MOptotrakDriverStateRunning(MOptotrakDriver* driver);
  // Raises "NoMeasurementSettings" without the driver's settings, and "TriggerReadyTimeout".
  void OnStateEntry() override;
  void OnStateExit() override;

  MOptotrakAcquisitionThread& Thread() { return m_run.Thread(); }

 private:
  MOptotrakAcquisitionRun m_run;
};
