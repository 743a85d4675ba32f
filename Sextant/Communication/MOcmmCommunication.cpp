/*
 * Runs the link to the measuring server as a state machine on one command processor thread. A
 * request from the driver is wrapped in a command and waited for; its failure comes back in a
 * shared holder, moves the engine to Error and is raised in the caller. Between commands the same
 * thread pumps the connection, on a timer and when a socket becomes readable. Handlers store the
 * settings and configuration the server sends, and the pump then applies them through the hooks
 * and tells the driver.
 */
#include "Sextant/Communication/MOcmmCommunication.h"

#include <cstdint>
#include <optional>
#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MRaise.h"
#include "CorvexLib/Settings/CorvexHardwareConfiguration.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "Sextant/Communication/MOcmmCommunicationCommands.h"
#include "Sextant/Errors/ErrorTextToException.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "Sextant/Reports/ButtonTables.h"
#include "Sextant/Reports/DeviceReports.h"
#include "ThreadLib/MCallbackFunctor.h"

namespace {

constexpr char kClassName[] = "MOcmmCommunication";
// The variable exists for its initialiser, which registers the name during static initialisation.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// Indexed by state number, so the order must match the state constants; StateName and the
// diagnostics registration both rely on it.
const char16_t* const kStateNames[IOcmmCommunicationStateMachine::kStateCount] = {
    u"Disconnected", u"Inactive", u"ActiveTactile", u"ActiveScanning", u"Error",
};

// A configuration at or below this rate does not describe a scanner.
constexpr double kLowestScanningRateHz = 1.0;

}  // namespace

ClientIdentity MOcmmCommunication::MakeIdentity(const MOcmmCommunication* engine) {
  ClientIdentity identity;
  // Where pointers have 64 bits, only the low 32 bits of the address remain: 0x7F1234567890 gives
  // 0x34567890.
  identity.InstanceIdentifier = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(engine));
  identity.ApplicationCode = kApplicationCode;
  identity.ApplicationVersion = "4.7.2.6354";
  identity.ApplicationDisplayName = "OCMM Localiser Driver";
  identity.CorvexTCPProtocolVersion = "2.0";
  return identity;
}

// The connection is built from m_identity, so the class must declare the identity before the
// connection; members are initialised in declaration order, not in the order of this list.
MOcmmCommunication::MOcmmCommunication(IThreadErrorHandler* driverThreadErrorHandler,
                                       IRecoverableErrorHandler* driverRecoverableErrorHandler,
                                       MOcmmMeasurementEventHelper* measurementEventHelper,
                                       MOcmmButtonEventDispatch* buttonDispatch, IOcmmCommunicationHooks* hooks)
    : m_driverThreadErrorHandler(driverThreadErrorHandler),
      m_driverRecoverableErrorHandler(driverRecoverableErrorHandler),
      m_measurementEventHelper(measurementEventHelper),
      m_buttonDispatch(buttonDispatch),
      m_hooks(hooks),
      m_identity(MakeIdentity(this)),
      m_connection(m_identity, static_cast<CorvexErrorHandler*>(this)) {
  static MDiagnosticsLocation location(kClassName, "MOcmmCommunication");
  MDiagnosticsObjectScope scope(location, this);
  // The processor reports its thread's errors to this object, which passes them on to the driver,
  // and calls OnIdle as the timed pass.
  m_processor = std::make_unique<MCommandProcessor>(
      static_cast<IThreadErrorHandler*>(this), nullptr, nullptr,
      std::unique_ptr<MCallbackFunctor>(MakeCallbackFunctor(this, &MOcmmCommunication::OnIdle)), kIdleTimeoutMs,
      false);
  m_states[kDisconnected] = std::make_unique<MOcmmCommunicationStateDisconnected>(*this);
  m_states[kInactive] = std::make_unique<MOcmmCommunicationStateInactive>(*this);
  m_states[kActiveTactile] = std::make_unique<MOcmmCommunicationStateActiveTactile>(*this);
  m_states[kActiveScanning] = std::make_unique<MOcmmCommunicationStateActiveScanning>(*this);
  m_states[kError] = std::make_unique<MOcmmCommunicationStateError>(*this);
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    const uint32_t classId = DiagnosticsIdOf(kClassName);
    for (uint32_t i = 0; i < kStateCount; ++i)
      registry->RegisterStateName(classId, static_cast<int32_t>(i), kStateNames[i]);
    registry->RegisterObjectName(static_cast<const MEngineThread*>(m_processor.get()),
                                 u"Communication command processor thread");
  }
  // Not for state changes: the hooks read the server's state from the client.
  (void)m_connection.RegisterHardwareConfigChangeHandler(this);
  (void)m_connection.RegisterSettingsChangeHandler(this);
  (void)m_connection.RegisterButtonEventHandler(this);
  // From here on a second thread can enter the engine, so the states and the handlers must be in
  // place before this call.
  m_processor->Start();
  location.SetLine(__LINE__);
  location.LogConstruction();
}

MOcmmCommunication::~MOcmmCommunication() {
  static MDiagnosticsLocation location(kClassName, "~MOcmmCommunication");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
  try {
    // Abort comes first so that queued commands are dropped and waiting callers released before
    // Stop ends the thread. Each call has its own try block: a failed Abort must not skip Stop,
    // and no MException may leave the destructor.
    m_processor->Abort();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  try {
    m_processor->Stop();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  // The thread is gone: nothing waits on the sockets any more. The members go in
  // reverse order; the connection drops its sockets without telling the server.
}

const char16_t* MOcmmCommunication::StateName(uint32_t state) {
  // A number outside the table gives an empty text, so callers need not check it first.
  return state < kStateCount ? kStateNames[state] : u"";
}

// ---- the driver's requests ----

void MOcmmCommunication::RunCommand(std::unique_ptr<MCommandSynchronous> command,
                                    const std::shared_ptr<MExceptionHolder>& holder, MDiagnosticsLocation& location,
                                    const char16_t* codeWord) {
  // Blocks until the command has run on the processor's thread. The command leaves a failure in
  // the holder it shares with the caller, and the check below raises it again on the calling
  // thread under codeWord. An exception from the processor itself, such as a refusal after Abort,
  // reaches the caller directly.
  m_processor->ExecuteSynchronously(std::move(command));
  if (holder->HasError()) RaiseCascadeError(location, this, __LINE__, holder->GetException(), codeWord);
}

void MOcmmCommunication::FailAfterOperation(MDiagnosticsLocation& location) {
  // The operation's own failure is what the caller must see; one of the move to Error
  // (an aborted processor refuses it) is only logged.
  try {
    // A holder of its own keeps a failure of this move apart from the operation's failure, which
    // the caller is about to rethrow.
    auto holder = std::make_shared<MExceptionHolder>();
    m_processor->ExecuteSynchronously(std::make_unique<MOcmmCommunicationCommandFail>(holder, *this));
    if (holder->HasError()) DismissError(location, this, __LINE__, holder->GetException());
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

void MOcmmCommunication::Connect(const MOcmmStaticSettings& settings, IOcmmDeviceEventConsumer* consumer) {
  static MDiagnosticsLocation location(kClassName, "Connect");
  MDiagnosticsObjectScope scope(location, this);
  try {
    auto holder = std::make_shared<MExceptionHolder>();
    RunCommand(std::make_unique<MOcmmCommunicationCommandConnect>(holder, *this, settings, consumer), holder, location,
               u"CommandConnect");
    // Handling events is a second command, so Connect returns only after it has run too. The
    // holder can be used again because RunCommand would already have raised an error left by the
    // first command.
    RunCommand(std::make_unique<MOcmmCommunicationCommandHandleEvents>(holder, *this), holder, location,
               u"CommandConnect");
  } catch (const MException&) {
    FailAfterOperation(location);
    // Rethrows the operation's own exception; a failed move to Error has only been logged by then.
    throw;
  }
}

void MOcmmCommunication::Disconnect() {
  static MDiagnosticsLocation location(kClassName, "Disconnect");
  MDiagnosticsObjectScope scope(location, this);
  try {
    auto holder = std::make_shared<MExceptionHolder>();
    RunCommand(std::make_unique<MOcmmCommunicationCommandDisconnect>(holder, *this), holder, location,
               u"CommandDisconnect");
  } catch (const MException&) {
    FailAfterOperation(location);
    throw;
  }
}

void MOcmmCommunication::StartMeasurement(const MOcmmMeasurementSettings& settings,
                                          ICycleSinkSamplingTool* clientSink, ICycleSinkSamplingTool* driverSink) {
  static MDiagnosticsLocation location(kClassName, "StartMeasurement");
  MDiagnosticsObjectScope scope(location, this);
  try {
    auto holder = std::make_shared<MExceptionHolder>();
    RunCommand(std::make_unique<MOcmmCommunicationCommandStartMeasurement>(holder, *this, settings, clientSink,
                                                                          driverSink),
               holder, location, u"CommandStartMeasurement");
  } catch (const MException&) {
    FailAfterOperation(location);
    throw;
  }
}

void MOcmmCommunication::StopMeasurement() {
  static MDiagnosticsLocation location(kClassName, "StopMeasurement");
  MDiagnosticsObjectScope scope(location, this);
  try {
    auto holder = std::make_shared<MExceptionHolder>();
    RunCommand(std::make_unique<MOcmmCommunicationCommandStopMeasurement>(holder, *this), holder, location,
               u"CommandStopMeasurement");
    // Reached only when the stop command succeeded. It runs on the calling thread, and an
    // MException from here also sends the engine to Error.
    if (m_measurementEventHelper != nullptr && m_measurementEventHelper->IsTactileMeasurement())
      m_measurementEventHelper->InitializeTactileMeasurement(false, this);
  } catch (const MException&) {
    FailAfterOperation(location);
    throw;
  }
}

// Goes straight to the processor instead of being queued, so it does not have to wait behind a
// running command.
void MOcmmCommunication::Abort() { m_processor->Abort(); }

// Reads what the last suitable configuration left behind, without a command and so without waiting
// for the engine's thread.
double MOcmmCommunication::GetMaxScanningFrequency() { return m_maxScanningFrequency.load(); }

uint32_t MOcmmCommunication::GetTotalNumberOfLEDs() { return m_totalNumberOfLeds.load(); }

// ---- error routing ----

void MOcmmCommunication::OnSpontaneousError(const MException& exception) {
  // An error on the engine's thread ends its work: the processor is aborted first, which releases
  // waiting callers, and then the driver is told. The driver hears of the error even when the
  // abort fails.
  static MDiagnosticsLocation location(kClassName, "OnSpontaneousError");
  try {
    m_processor->Abort();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  if (m_driverThreadErrorHandler != nullptr) m_driverThreadErrorHandler->OnSpontaneousError(exception);
}

void MOcmmCommunication::OnUnhandledException(const Platform::CrashInfo* crash) {
  // The crash is first reported as an ordinary spontaneous error, which also aborts the processor.
  // Whatever goes wrong in that step is swallowed, because the driver's handler must still get the
  // crash information below.
  try {
    MException exception{MError(MError::MakeCode(kClassName, "OnUnhandledException", nullptr))};
    OnSpontaneousError(exception);
  } catch (...) {
  }
  if (m_driverThreadErrorHandler != nullptr) m_driverThreadErrorHandler->OnUnhandledException(crash);
}

void MOcmmCommunication::OnBenignAsynchronousError(const MException& exception) {
  static MDiagnosticsLocation location(kClassName, "OnBenignAsynchronousError");
  // The same failure again (an idle pass that keeps failing, a server that keeps
  // sending its error): reported once, as long as that report took the engine to Error
  // or is still on its way there. A move that went nowhere leaves it news.
  std::vector<MString> codes;
  // The list of codes identifies a failure, whatever else the exceptions carry. After a report
  // with codes A, B that still stands, another A, B is held back, while A alone or A, C is
  // reported as new.
  for (int32_t i = 0; i < exception.GetErrorCount(); ++i) codes.push_back(exception.GetError(i)->GetCode());
  const bool reportStands = GetCurrentState() == kError || m_pendingMovesToError.load() > 0 || m_processor->IsAborted();
  if (reportStands && m_reportedFailure == codes) {
    // The log tells of the first repeat; the others, about twenty a second while the
    // engine sits in Error, would bury everything else in it.
    if (!m_repeatLogged) {
      m_repeatLogged = true;
      DismissError(location, this, __LINE__, exception);
    }
    return;
  }
  m_reportedFailure = std::move(codes);
  m_repeatLogged = false;
  if (m_driverRecoverableErrorHandler != nullptr) m_driverRecoverableErrorHandler->OnBenignAsynchronousError(exception);
  try {
    // Queued without waiting, since failing passes call this on the processor's own thread, where
    // waiting for a command would block the thread that has to run it. The command is given the
    // same counter that the check for a standing report reads.
    m_processor->ExecuteAsynchronously(std::make_unique<MOcmmCommunicationCommandAsynchronousFail>(
        m_driverRecoverableErrorHandler, *this, m_pendingMovesToError));
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

// ---- the state machine ----

uint32_t MOcmmCommunication::GetCurrentState() { return m_currentState.load(std::memory_order_acquire); }

// The state object is also the configurator for its kind of measurement. The pointer handed out
// stays owned by m_states, so the caller must not delete it.
void MOcmmCommunication::SelectMeasurementState(const MOcmmMeasurementSettings& settings, uint32_t& state,
                                                ICorvexSettingsConfigurator*& configurator) {
  state = settings.Scanning ? kActiveScanning : kActiveTactile;
  configurator = m_states[state].get();
}

// Leaves the old state, enters the new one from it, publishes the new number and then runs the
// entry step. When the target is already the current state, these steps still run, but nothing is
// stored or logged as a change.
void MOcmmCommunication::ChangeState(uint32_t state, IOcmmCommunicationStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "ChangeState");
  // Leaving Error, or working outside it: a failure from now on is news again.
  if (state != kError) m_reportedFailure.reset();
  const uint32_t current = GetCurrentState();
  // Neither index is checked, so callers must pass a state below kStateCount.
  MOcmmCommunicationState& from = *m_states[current];
  MOcmmCommunicationState& to = *m_states[state];
  // A hook may have connected or disconnected, whether it went through or not.
  UseConnection([&] {
    from.OnStateExit();
    to.EnterFrom(from, parameters);
  });
  if (state != current) {
    // Stored only after EnterFrom has succeeded: if leaving or entering throws, the old state
    // stays current. The release order pairs with the acquire in GetCurrentState, so a thread that
    // sees the new number also sees what was written before it.
    m_currentState.store(state, std::memory_order_release);
    location.SetObject(this);
    location.SetLine(__LINE__);
    location.LogStateChange(static_cast<int32_t>(state), static_cast<int32_t>(current));
  }
  // Runs with the new state already current, so a failure here does not bring the old state back.
  UseConnection([&] { to.OnStateEntry(); });
}

void MOcmmCommunication::AcquireTactileTriggerCycle() {
  static MDiagnosticsLocation location(kClassName, "AcquireTactileTriggerCycle");
  MDiagnosticsObjectScope scope(location, this);
  UseConnection([&] {
    // A result other than zero means failure; the reason is then taken from the server's error
    // chain.
    if (m_connection.Trigger() != 0) RaiseServerErrorChain(location, this, __LINE__, u"AcquireTactileTriggerCycle");
  });
}

void MOcmmCommunication::OnStartTactileScanning() { m_tactileScanLineActive = true; }

void MOcmmCommunication::OnStopTactileScanning() { m_tactileScanLineActive = false; }

// ---- handlers of the connection ----

int MOcmmCommunication::OnError() {
  // Errors the server sends by itself take the same route as a failing pass, including the
  // suppression of repeats.
  OnBenignAsynchronousError(TakeServerErrorChain());
  return 0;
}

int MOcmmCommunication::OnButtonEvent(uint32_t code) {
  static MDiagnosticsLocation location(kClassName, "OnButtonEvent");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(static_cast<int32_t>(code), 0);
  // The mapping uses the last configuration received, which is null until one has arrived. A code
  // that maps to nothing goes no further than the timing point logged above.
  const std::optional<ServerButtonReport> report = MapServerButtonCode(code, m_hardwareConfiguration.get());
  if (report && m_deviceEventConsumer != nullptr)
    m_deviceEventConsumer->OnButtonEvent(report->buttonId, static_cast<uint32_t>(report->event), nullptr);
  return 0;
}

// Keeps a copy and raises a flag; applying the configuration is left to HandleEventsPass. The
// cycle handlers are told the tip radius at once, so they do not depend on when the server accepts
// the configuration.
int MOcmmCommunication::OnHardwareConfigurationChanged(const CorvexHardwareConfiguration& configuration) {
  if (!m_hardwareConfiguration) m_hardwareConfiguration = std::make_unique<CorvexHardwareConfiguration>();
  *m_hardwareConfiguration = configuration;
  double radius = 0.0;
  uint32_t status = 0;
  GetTipRadiusFromHardwareConfiguration(&radius, &status);
  if (m_primaryCycleHandler) m_primaryCycleHandler->OnTipChange(radius, status);
  if (m_secondaryCycleHandler) m_secondaryCycleHandler->OnTipChange(radius, status);
  m_hardwareConfigurationChanged = true;
  return 0;
}

// ---- button and device reports, server process ----

void MOcmmCommunication::GetTipRadiusFromHardwareConfiguration(double* radius, uint32_t* status) {
  ::GetTipRadiusFromHardwareConfiguration(m_hardwareConfiguration.get(), radius, status);
}

void MOcmmCommunication::ClearDeviceProperties(MOcmmDeviceProperties& properties) {
  ::ClearDeviceProperties(m_serverBuildNumber, properties);
}

void MOcmmCommunication::GetDeviceProperties(MOcmmDeviceProperties& properties) {
  ::GetDeviceProperties(m_hardwareConfiguration.get(), m_serverBuildNumber, properties);
}

bool MOcmmCommunication::CheckCorvexRunning() { return m_serverProcess.CheckCorvexRunning(); }

// Also records the build number that the device property functions pass on, so it has to run
// before they can report the installed build.
MString MOcmmCommunication::LookUpCorvexInstallation() {
  CorvexInstallation installation = ::LookUpCorvexInstallation();
  m_serverBuildNumber = installation.buildNumber;
  return installation.installPath;
}

void MOcmmCommunication::StartCorvex(const MString& executable, const MString& parameters) {
  m_serverProcess.StartCorvex(executable, parameters);
}

void MOcmmCommunication::ConnectToCorvex(const MString& serverAddress, uint32_t timeoutMs) {
  ::ConnectToCorvex([this](const std::string& address) { return m_connection.Connect(address); }, serverAddress,
                    timeoutMs);
}

void MOcmmCommunication::StopCorvex() { m_serverProcess.StopCorvex(); }

// HandleEventsPass needs these settings: a configuration that is waiting while none have arrived
// raises "NoSettings" there.
int MOcmmCommunication::OnSettingsChange(const CorvexSettings& settings) {
  if (!m_serverSettings) m_serverSettings = std::make_unique<CorvexSettings>();
  *m_serverSettings = settings;
  return 0;
}

// The flag is cleared together with the data, so a pending configuration is not carried over to
// the next connection. The published scanning rate and LED count are left as they are.
void MOcmmCommunication::ForgetServerSettingsAndConfiguration() {
  m_serverSettings.reset();
  m_hardwareConfiguration.reset();
  m_hardwareConfigurationChanged = false;
}

// Leaves only a timing point in the log; the engine's own state changes in ChangeState, not on the
// server's reports.
int MOcmmCommunication::OnStateChange(uint32_t state) {
  static MDiagnosticsLocation location(kClassName, "OnStateChange");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(static_cast<int32_t>(state), 0);
  return 0;
}

// ---- the pump ----

void MOcmmCommunication::HandleEvents() {
  // The wrapper brings the socket watches up to date after the pass, also when it throws.
  UseConnection([this] { HandleEventsPass(); });
}

void MOcmmCommunication::HandleEventsPass() {
  static MDiagnosticsLocation location(kClassName, "HandleEvents");
  MDiagnosticsObjectScope scope(location, this);
  // Timed passes go on while there is no connection, and then have nothing to do.
  if (!m_connection.GetClient().IsConnected()) return;
  if (m_connection.HandleEvents() != 0) RaiseServerErrorChain(location, this, __LINE__, u"HandleEvents");
  // The flag may have been set by a handler during the call above or be left from a pass in which
  // the server was busy. Without it the pass ends here.
  if (!m_hardwareConfigurationChanged || !m_hardwareConfiguration) return;
  if (!m_serverSettings) RaiseRootError(location, this, __LINE__, u"NoSettings");
  // Rate and LED count are taken together or not at all: 1000 Hz replaces both values, while
  // exactly 1 Hz keeps the earlier ones. The configuration is passed to the hook in either case.
  if (m_hardwareConfiguration->MaxScanningRateInHz > kLowestScanningRateHz) {
    m_maxScanningFrequency.store(m_hardwareConfiguration->MaxScanningRateInHz);
    m_totalNumberOfLeds.store(m_hardwareConfiguration->TotalNumberOfLeds);
  }
  // A busy server takes the configuration on a later pass.
  if (!m_hooks->ApplyHardwareConfiguration(*m_hardwareConfiguration, *m_serverSettings)) return;
  // Cleared only once the hook has accepted the configuration. After a refusal or an exception the
  // flag stays set, and the next pass tries again with whatever configuration is then the latest.
  m_hardwareConfigurationChanged = false;
  MOcmmDeviceProperties properties;
  m_hooks->GetDeviceProperties(properties);
  if (m_deviceEventConsumer != nullptr) m_deviceEventConsumer->OnDeviceChangeEvent(properties);
}

// The inner block puts "HandleEvents" on the error chain by raising a new exception, and the outer
// block catches that one. An MException from a pass is therefore reported and does not escape into
// the processor's loop.
void MOcmmCommunication::RunPass(MDiagnosticsLocation& location) {
  try {
    try {
      HandleEvents();
    } catch (const MException& caught) {
      RaiseCascadeError(location, this, __LINE__, caught, u"HandleEvents");
    }
  } catch (const MException& e) {
    OnBenignAsynchronousError(e);
  }
}

void MOcmmCommunication::OnIdle() {
  static MDiagnosticsLocation location(kClassName, "OnIdle");
  MDiagnosticsObjectScope scope(location, this);
  // Relaxed order is enough because the counter publishes no other data.
  m_timedPassCount.fetch_add(1, std::memory_order_relaxed);
  RunPass(location);
}

void MOcmmCommunication::OnDataReady() {
  static MDiagnosticsLocation location(kClassName, "OnIdle");
  MDiagnosticsObjectScope scope(location, this);
  m_dataPassCount.fetch_add(1, std::memory_order_relaxed);
  const uint64_t readBefore = m_connection.GetClient().GetReceivedByteCount();
  RunPass(location);
  // Still readable after a pass that read something: more arrived meanwhile, and the
  // next wake takes it. Still readable after a pass that read nothing: the pass leaves
  // it there, and waking again at once would spin; the next timed pass takes it and
  // watches the sockets again.
  const bool progressed = m_connection.GetClient().GetReceivedByteCount() != readBefore;
  // With 4096 bytes received before and 4160 after, the watches stay; with 4096 both times and a
  // socket still readable, they are removed. Removal empties the list of watched descriptors, so
  // the next use of the connection finds a difference and builds the watches again.
  if (!progressed && IsWatchedDataReady()) StopWatchingConnection();
}

template <typename Use>
void MOcmmCommunication::UseConnection(Use&& use) {
  try {
    use();
  } catch (...) {
    // A use that threw may already have opened or closed sockets, so the watches are renewed on
    // this path as well before the exception goes on.
    WatchConnection();
    throw;
  }
  WatchConnection();
}

// ---- the sockets in the processor's wait ----

// Called on the communication thread after every use of the connection (UseConnection),
// before the processor waits again: a closed descriptor must never stay in its wait.
void MOcmmCommunication::WatchConnection() {
  static MDiagnosticsLocation location(kClassName, "WatchConnection");
  const std::vector<int> descriptors = m_connection.GetClient().GetWaitDescriptors();
  // In the usual case the sockets are unchanged and the work ends here. After a partial failure
  // the lists are shorter than the descriptors: with 5 and 7 wanted and only 5 watched, they
  // differ, and the next use tries both again.
  if (descriptors == m_watchedDescriptors && m_watches.size() == descriptors.size()) return;
  StopWatchingConnection();
  try {
    for (const int descriptor : descriptors) {
      std::unique_ptr<Platform::Event> watch = Platform::Event::WatchReadable(descriptor);
      MCallbackFunctor* callback = MakeCallbackFunctor(this, &MOcmmCommunication::OnDataReady);
      try {
        // If this fails, the callback still belongs to this method and is deleted below. On
        // success only the event is kept here: m_watches must hold it for as long as the processor
        // waits on it.
        m_processor->AddEvent(watch.get(), callback);
      } catch (const MException&) {
        delete callback;
        throw;
      }
      m_watches.push_back(std::move(watch));
      m_watchedDescriptors.push_back(descriptor);
    }
  } catch (const MException& e) {
    // The timed passes still pump the connection.
    DismissError(location, this, __LINE__, e);
  }
}

void MOcmmCommunication::StopWatchingConnection() {
  // The processor has to let go of each event before clear() destroys it, or it would wait on an
  // object that no longer exists.
  for (const auto& watch : m_watches) m_processor->RemoveEvent(watch.get());
  m_watches.clear();
  m_watchedDescriptors.clear();
}

bool MOcmmCommunication::IsWatchedDataReady() {
  for (const auto& watch : m_watches) {
    // A timeout of zero only polls, so the communication thread is not held up. Without watches
    // the answer is false.
    if (watch->Wait(0)) return true;
  }
  return false;
}
