#pragma once
// MOcmmCommunication: the Sextant driver's engine towards the Corvex measuring server.
//
// It runs its own command processor, the "Communication command processor thread", and
// a state machine of five states (Disconnected, Inactive, ActiveTactile, ActiveScanning,
// Error) apart from the driver's. The driver's four requests become synchronous
// commands on that thread; a failed one is raised with the operation's error on top
// ("MOcmmCommunication.Connect:CommandConnect", ...) after the engine moved to Error.
//
// Only the communication thread touches the connection: commands, hooks, the idle pump
// and every handler the connection calls run there. The pump runs one pass
// (HandleEvents) after every 50 ms without a command, and as soon as one of the
// connection's sockets has data to read; a failed pass is reported to the driver as a
// recoverable error and moves the engine to Error. A pass woken by data that read
// nothing leaves what is still readable to the next timed pass, so the pump never spins.
//
// The work behind the transitions (finding, starting, connecting and configuring the
// server, the cycle handlers, its measurement) is done by the hooks given to the
// constructor, which must outlive the engine.
//
// Calling order: construct (the thread runs); Connect; any number of StartMeasurement /
// StopMeasurement; Disconnect; destroy. Abort may come at any time from any thread.
// The destructor neither disconnects nor stops the server: the driver disconnects first.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "CorvexLib/Client/CorvexHandlers.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/Connector/ClientIdentity.h"
#include "DeviceDriver/MButtonEvent.h"
#include "DeviceDriver/MButtonEventDispatch.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "Platform/Threads/Event.h"
#include "Sextant/Cycles/MOcmmCommunicationCycleHandler.h"
#include "Sextant/Process/CorvexProcess.h"
#include "Sextant/Communication/IOcmmCommunication.h"
#include "Sextant/Communication/MOcmmCommunicationParameters.h"
#include "Sextant/Communication/MOcmmCommunicationStates.h"
#include "ThreadLib/IRecoverableErrorHandler.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "ThreadLib/MCommandProcessor.h"
#include "ThreadLib/NonCopyable.h"

class CorvexHardwareConfiguration;
class CorvexSettings;

// Sextant's button events carry an opaque record.
using MOcmmMeasurementEventHelper = MMeasurementEventHelper<void*>;
using MOcmmButtonEventDispatch = MButtonEventDispatch<void*>;

class MOcmmCommunication : public IOcmmCommunication,
                           public IThreadErrorHandler,
                           public IRecoverableErrorHandler,
                           public IOcmmCommunicationStateMachine,
                           public IMeasurementEventConsumer,
                           public CorvexErrorHandler,
                           public CorvexButtonEventHandler,
                           public CorvexHardwareConfigChangeHandler,
                           public CorvexSettingsChangeHandler,
                           public CorvexStateChangeHandler,
                           private Orvane::Utilities::NonCopyable {
 public:
  static constexpr uint32_t kIdleTimeoutMs = 50;
  static constexpr uint32_t kApplicationCode = 21000;

  // None is owned; all must outlive the engine. Starts the thread.
  MOcmmCommunication(IThreadErrorHandler* driverThreadErrorHandler,
                     IRecoverableErrorHandler* driverRecoverableErrorHandler,
                     MOcmmMeasurementEventHelper* measurementEventHelper, MOcmmButtonEventDispatch* buttonDispatch,
                     IOcmmCommunicationHooks* hooks);
  ~MOcmmCommunication() override;

  // The registered name of a state index ("Disconnected" ... "Error"), "" beyond them.
  static const char16_t* StateName(uint32_t state);

  // ---- IOcmmCommunication: the driver's requests, on the driver's thread ----
  // Connect also runs one pass over the connection once connected, as a command of its
  // own right after, so that a configuration already received is reported at once; its
  // failure fails Connect.
  void Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) override;
  void Disconnect() override;
  void StartMeasurement(const MOcmmMeasurementSettings& settings, ICycleSinkSamplingTool* clientSink,
                        ICycleSinkSamplingTool* driverSink) override;
  // After a tactile measurement also ends the measurement-event helper's tactile mode.
  void StopMeasurement() override;
  void Abort() override;
  double GetMaxScanningFrequency() override;
  uint32_t GetTotalNumberOfLEDs() override;

  // ---- error routing ----
  // Aborts the processor, then tells the driver.
  void OnSpontaneousError(const MException& exception) override;
  void OnUnhandledException(const Platform::CrashInfo* crash) override;
  // Tells the driver, then queues the move to Error. The failure reported last (by its
  // codes) is not reported again while that report is known to have taken effect: the
  // engine is in Error, or the move there is still queued, or no command can run any
  // more (an aborted processor: nothing will move the engine again, and the driver has
  // been told). So a failure that comes back on every pass while the engine is in Error
  // reaches the driver once, and one that comes back while the engine stayed where it
  // was is reported again. Any move to a state other than Error (a Connect, a
  // Disconnect) forgets it, so the next failure is reported again. Of the repeats held
  // back only the first is logged as a dismissed error.
  void OnBenignAsynchronousError(const MException& exception) override;

  // ---- IOcmmCommunicationStateMachine: the communication thread only ----
  // Any thread may read the state.
  uint32_t GetCurrentState() override;
  void SelectMeasurementState(const MOcmmMeasurementSettings& settings, uint32_t& state,
                              ICorvexSettingsConfigurator*& configurator) override;
  // Exit hook of the current state, EnterFrom of the new one (a failure leaves the state
  // as it was), the new index stored, entry hook of the new state.
  void ChangeState(uint32_t state, IOcmmCommunicationStateChangeParameters* parameters) override;
  void AcquireTactileTriggerCycle() override;

  // ---- IMeasurementEventConsumer ----
  void OnStartTactileScanning() override;
  void OnStopTactileScanning() override;

  // ---- handlers the connection calls inside a pass, on the communication thread ----
  // The thread's error chain, as an exception, to OnBenignAsynchronousError.
  int OnError() override;
  // Button codes become button events for the driver where the button reports are wired.
  int OnButtonEvent(uint32_t code) override;
  // Keeps a copy and marks it to be applied by the next pass.
  int OnHardwareConfigurationChanged(const CorvexHardwareConfiguration& configuration) override;
  // Keeps a copy of the server's settings.
  int OnSettingsChange(const CorvexSettings& settings) override;
  int OnStateChange(uint32_t state) override;

  // One pass: lets the connection dispatch what arrived, then applies a reported
  // hardware configuration and reports the device to the driver. Does nothing while not
  // connected. Raises "HandleEvents" (the server's chain below it) or "NoSettings".
  void HandleEvents();

  // ---- for the hooks, on the communication thread ----
  CorvexTCPConnection& GetConnection() { return m_connection; }
  IOcmmCommunicationHooks& GetHooks() { return *m_hooks; }
  void SetDeviceEventConsumer(IOcmmDeviceEventConsumer* consumer) { m_deviceEventConsumer = consumer; }
  IOcmmDeviceEventConsumer* GetDeviceEventConsumer() const { return m_deviceEventConsumer; }
  const ClientIdentity& GetIdentity() const { return m_identity; }
  // Null until the server reported one.
  CorvexHardwareConfiguration* GetHardwareConfiguration() { return m_hardwareConfiguration.get(); }
  CorvexSettings* GetServerSettings() { return m_serverSettings.get(); }
  bool IsHardwareConfigurationChanged() const { return m_hardwareConfigurationChanged; }
  // After a disconnect: no server settings, no configuration, nothing left to apply.
  void ForgetServerSettingsAndConfiguration();
  bool IsTactileScanLineActive() const { return m_tactileScanLineActive; }
  MOcmmMeasurementEventHelper* GetMeasurementEventHelper() { return m_measurementEventHelper; }
  MOcmmButtonEventDispatch* GetButtonDispatch() { return m_buttonDispatch; }
  IThreadErrorHandler* GetDriverThreadErrorHandler() { return m_driverThreadErrorHandler; }
  IRecoverableErrorHandler* GetDriverRecoverableErrorHandler() { return m_driverRecoverableErrorHandler; }

  // Server process control, the cycle handlers and the button and device reports are
  // classes of their own; the thin operations that wire them into the engine go here.

  // The tip of the held configuration (Sextant/Reports/DeviceReports.h).
  void GetTipRadiusFromHardwareConfiguration(double* radius, uint32_t* status);
  // The device record from the held configuration and the server's build number.
  void ClearDeviceProperties(MOcmmDeviceProperties& properties);
  void GetDeviceProperties(MOcmmDeviceProperties& properties);

  // The server process (Sextant/Process/CorvexProcess.h). The lookup keeps the build
  // number and answers the executable's path.
  bool CheckCorvexRunning();
  MString LookUpCorvexInstallation();
  void StartCorvex(const MString& executable, const MString& parameters);
  void ConnectToCorvex(const MString& serverAddress, uint32_t timeoutMs);
  void StopCorvex();
  const MString& GetServerBuildNumber() const { return m_serverBuildNumber; }

  // The passes run so far after 50 ms without a command, and those woken by data on the
  // connection's sockets. Any thread.
  uint64_t GetTimedPassCount() const { return m_timedPassCount.load(std::memory_order_relaxed); }
  uint64_t GetDataPassCount() const { return m_dataPassCount.load(std::memory_order_relaxed); }

  // The cycle handlers of the measurement (Sextant/Cycles): made and dropped by the
  // start and stop hooks; each learns every new tip.
  std::unique_ptr<MOcmmCommunicationCycleHandler>& PrimaryCycleHandler() { return m_primaryCycleHandler; }
  std::unique_ptr<MOcmmCommunicationCycleHandler>& SecondaryCycleHandler() { return m_secondaryCycleHandler; }

 private:
  // Runs a command and waits for it; its failure is raised with `codeWord` on top.
  void RunCommand(std::unique_ptr<MCommandSynchronous> command, const std::shared_ptr<MExceptionHolder>& holder,
                  MDiagnosticsLocation& location, const char16_t* codeWord);
  // A failed driver operation: the move to Error, before its exception is rethrown.
  void FailAfterOperation(MDiagnosticsLocation& location);

  // The processor's idle callback and the callback of the sockets' readiness.
  void OnIdle();
  void OnDataReady();
  // A pass whose failure goes to OnBenignAsynchronousError; nothing leaves it.
  void RunPass(MDiagnosticsLocation& location);
  void HandleEventsPass();
  // Runs a use of the connection, then WatchConnection, also when the use throws: any
  // use may drop or replace the connection.
  template <typename Use>
  void UseConnection(Use&& use);
  // Makes the sockets the processor waits on those of the connection as it is now.
  void WatchConnection();
  void StopWatchingConnection();
  bool IsWatchedDataReady();

  static ClientIdentity MakeIdentity(const MOcmmCommunication* engine);

  std::unique_ptr<MOcmmCommunicationState> m_states[kStateCount];
  bool m_tactileScanLineActive = false;
  IThreadErrorHandler* m_driverThreadErrorHandler;
  IRecoverableErrorHandler* m_driverRecoverableErrorHandler;
  IOcmmDeviceEventConsumer* m_deviceEventConsumer = nullptr;
  MOcmmMeasurementEventHelper* m_measurementEventHelper;
  MOcmmButtonEventDispatch* m_buttonDispatch;
  IOcmmCommunicationHooks* m_hooks;
  std::unique_ptr<MOcmmCommunicationCycleHandler> m_primaryCycleHandler;
  std::unique_ptr<MOcmmCommunicationCycleHandler> m_secondaryCycleHandler;
  std::atomic<uint32_t> m_currentState{kDisconnected};
  ClientIdentity m_identity;
  CorvexTCPConnection m_connection;
  CorvexProcess m_serverProcess;
  std::unique_ptr<CorvexHardwareConfiguration> m_hardwareConfiguration;
  bool m_hardwareConfigurationChanged = false;
  std::unique_ptr<CorvexSettings> m_serverSettings;
  // Read by the driver's thread.
  std::atomic<double> m_maxScanningFrequency{0.0};
  std::atomic<uint32_t> m_totalNumberOfLeds{0};
  MString m_serverBuildNumber;
  // The sockets the processor's wait watches, with their descriptors.
  std::vector<std::unique_ptr<Platform::Event>> m_watches;
  std::vector<int> m_watchedDescriptors;
  // The codes of the failure OnBenignAsynchronousError reported last; none after a move
  // to a state other than Error. The communication thread's only.
  std::optional<std::vector<MString>> m_reportedFailure;
  // Whether a repeat of it has been held back since: only the first is logged as
  // dismissed.
  bool m_repeatLogged = false;
  // The moves to Error queued and not yet run (or deleted unrun).
  std::atomic<uint32_t> m_pendingMovesToError{0};
  std::atomic<uint64_t> m_timedPassCount{0};
  std::atomic<uint64_t> m_dataPassCount{0};
  // Last: its thread calls into everything above, so it stops first.
  std::unique_ptr<MCommandProcessor> m_processor;
};
