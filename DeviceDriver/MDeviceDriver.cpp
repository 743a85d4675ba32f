/*
 * Runs device operations as commands on a processor thread and keeps the state machine they act
 * on. An operation builds a command with a shared exception holder; ExecuteCommand waits for it
 * and turns the outcome into a status. Failures other than an unmet precondition or a blocked
 * device are also sent to the event sender and normally followed by a command that fails the
 * machine. Failures from the threads arrive through the error handler methods, which queue that
 * command instead of waiting. The state objects must be supplied through SetStateObject before the
 * first ChangeState.
 */
#include "DeviceDriver/MDeviceDriver.h"

#include "Platform/Com/ComApartment.h"
#include "ThreadLib/MCallbackFunctor.h"
#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/MDeviceDriverCommands.h"
#include "DeviceDriver/MDeviceDriverStatusHelper.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kClassName[] = "MDeviceDriver";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// Indexed by the state number, in step with kMap in DeviceDriverStateToLocaliserState; a state
// added at the end without an entry would get a null name here and 0 there.
const char16_t* const kStateNames[MDeviceDriver::kStateCount] = {
    u"Disconnected", u"Idle", u"Busy", u"Ready", u"Interrupted", u"Measuring", u"Error",
};

}  // namespace

MDeviceDriver::MDeviceDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
                             IThreadErrorHandler* finalErrorHandler)
    : m_sender(sender), m_disconnector(std::move(disconnector)), m_finalErrorHandler(finalErrorHandler) {
  static MDiagnosticsLocation location(kClassName, "MDeviceDriver");
  m_processor = std::make_unique<MCommandProcessor>(
      static_cast<IThreadErrorHandler*>(this),
      std::unique_ptr<MCallbackFunctor>(MakeCallbackFunctor(this, &MDeviceDriver::InitCom)),
      std::unique_ptr<MCallbackFunctor>(MakeCallbackFunctor(this, &MDeviceDriver::UnInitCom)), nullptr, 0, false);
  m_statusThread = std::make_unique<MDeviceDriverStatusMessage>(static_cast<IThreadErrorHandler*>(this), sender, this);

  MDiagnosticsObjectScope scope(location, this);
  m_processor->Start();
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    const uint32_t classId = DiagnosticsIdOf(kClassName);
    for (int32_t i = 0; i < kStateCount; ++i) registry->RegisterStateName(classId, i, kStateNames[i]);
    registry->RegisterObjectName(static_cast<const MEngineThread*>(m_processor.get()),
                                 u"Device command processor thread");
    registry->RegisterObjectName(m_statusThread->GetThreadObject(), u"Status message thread");
  }
  location.SetLine(__LINE__);
  location.LogConstruction();
}

MDeviceDriver::~MDeviceDriver() {
  static MDiagnosticsLocation location(kClassName, "~MDeviceDriver");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogDestruction();
  // With false the state objects are not touched here; the processor is only given a last
  // disconnect command and stopped.
  Shutdown(false);
  // The status thread schedules shutdowns through the processor: it goes first.
  m_statusThread.reset();
  m_processor.reset();
}

// ---- public operations ----

int32_t MDeviceDriver::GetState() { return m_state.load(std::memory_order_acquire); }

// Runs on the caller's thread without a command. A failed load is dismissed and returned as a
// status; no error event is sent here and MCommandFail is not run.
uint32_t MDeviceDriver::SetLocale(const MString& culture) {
  static MDiagnosticsLocation location(kClassName, "SetLocale");
  MDiagnosticsObjectScope scope(location, this);
  try {
    m_localisation.LoadSatelliteResources(culture);
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
    return kDriverStatusFailed;
  }
  return kDriverStatusDone;
}

uint32_t MDeviceDriver::Connect() {
  static MDiagnosticsLocation location(kClassName, "Connect");
  MDiagnosticsObjectScope scope(location, this);
  // Shared by the command and ExecuteCommand: a failure of the command is kept here, and
  // ExecuteCommand reads it once the wait is over. The other operations follow the same pattern.
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandConnect>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::Disconnect() {
  static MDiagnosticsLocation location(kClassName, "Disconnect");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandDisconnect>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::Block() {
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandBlock>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::Unblock() {
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandUnblock>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::GetProperties(IPropertyStoreRead& store, MString& document) {
  static MDiagnosticsLocation location(kClassName, "GetProperties");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandGetProperties>(GetStateMachine(), store, document, holder), holder);
}

uint32_t MDeviceDriver::GetToolStatus(IPropertyStoreRead& store, uint32_t& toolStatus) {
  static MDiagnosticsLocation location(kClassName, "GetToolStatus");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandGetToolStatus>(GetStateMachine(), store, toolStatus, holder),
                        holder);
}

uint32_t MDeviceDriver::Initialise(const MString& measurementSettings, const MString& measurementEventSettings,
                                   double expectedTriggerFrequency, ITriggerProperties& triggerProperties,
                                   std::unique_ptr<ICycleConsumer> cycleConsumer) {
  static MDiagnosticsLocation location(kClassName, "Initialise");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  // The command gets this private object rather than the caller's, so `triggerProperties` is left
  // alone unless the command succeeded, and its setters are called on the caller's thread.
  auto chosen = std::make_shared<MTriggerProperties>();
  const uint32_t status = ExecuteCommand(
      std::make_unique<MCommandInitialise>(GetStateMachine(), measurementSettings, measurementEventSettings,
                                           expectedTriggerFrequency, chosen, std::move(cycleConsumer), holder),
      holder);
  if (status != kDriverStatusDone) return status;
  try {
    triggerProperties.SetMinTriggerFrequency(chosen->GetMinTriggerFrequency());
    triggerProperties.SetMaxTriggerFrequency(chosen->GetMaxTriggerFrequency());
    triggerProperties.SetMaxReconstructedPositions(chosen->GetMaxReconstructedPositions());
    triggerProperties.SetTriggerActiveState(chosen->GetTriggerActiveState());
    triggerProperties.SetMinPulseWidth(chosen->GetMinPulseWidth());
  } catch (const MException& e) {
    // The command has succeeded by now, so a raising setter does not change the status; values set
    // before it remain and the later ones are not copied.
    DismissError(location, this, __LINE__, e);
  }
  return status;
}

uint32_t MDeviceDriver::Disable() {
  static MDiagnosticsLocation location(kClassName, "Disable");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandDisable>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::Resume() {
  static MDiagnosticsLocation location(kClassName, "Resume");
  MDiagnosticsObjectScope scope(location, this);
  auto holder = std::make_shared<MExceptionHolder>();
  return ExecuteCommand(std::make_unique<MCommandResume>(GetStateMachine(), holder), holder);
}

uint32_t MDeviceDriver::ExecuteCommand(std::unique_ptr<MCommandSynchronous> command,
                                       const std::shared_ptr<MExceptionHolder>& holder) {
  static MDiagnosticsLocation location(kClassName, "ExecuteCommand");
  try {
    // A failure of the command itself comes back in the holder; an exception here means that the
    // processor could not carry it out.
    m_processor->ExecuteSynchronously(std::move(command));
  } catch (const MException& stopped) {
    try {
      // Reporting sends the error and may then need the processor again for MCommandFail, which
      // can raise once more; the caller still gets a plain status.
      OnBenignSynchronousError(stopped);
    } catch (const MException& e) {
      DismissError(location, this, __LINE__, e);
    }
    return kDriverStatusFailed;
  }
  if (!holder || !holder->HasError()) return kDriverStatusDone;
  const MException failure = holder->GetException();
  // These two outcomes are ordinary answers to the caller: no error event is sent and MCommandFail
  // is not run. A blocked device, for example, just gives kDriverStatusInUse.
  if (MDeviceDriverStatusHelper::IsPrecondition(failure)) return kDriverStatusNotAvailable;
  if (MDeviceDriverStatusHelper::IsBlocked(failure)) return kDriverStatusInUse;
  try {
    OnBenignSynchronousError(failure);
  } catch (const MException& e) {
    // The processor stopped between the command and its Fail: the status stands.
    DismissError(location, this, __LINE__, e);
  }
  return kDriverStatusFailed;
}

// ---- helpers for the concrete drivers and the threads ----

void MDeviceDriver::SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) {
  m_sender->SendButtonEvent(buttonId, buttonEvent);
}

void MDeviceDriver::SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) {
  m_sender->SendMeasurementEvent(measurementEvent, cycleIndex);
}

void MDeviceDriver::SendError(const MException& exception) {
  if (m_sender != nullptr) m_sender->SendError(exception);
}

void MDeviceDriver::PostDeviceChange(const MString& deviceName, IPropertyStoreRead& store) {
  // Nobody waits for this command, so it gets this object as its error handler in place of an
  // exception holder.
  m_processor->ExecuteAsynchronously(std::make_unique<MCommandDeviceChange>(
      GetStateMachine(), store, static_cast<ISpontaneousErrorHandler*>(this), m_sender, deviceName));
}

void MDeviceDriver::ScheduleShutdown() {
  static MDiagnosticsLocation location(kClassName, "ScheduleShutdown");
  location.SetObject(this);
  location.SetLine(__LINE__);
  location.LogTimingPoint(0, 0);
  auto command = std::make_unique<MCommandAsynchronousDisconnect>(GetStateMachine(), m_disconnector,
                                                                  static_cast<ISpontaneousErrorHandler*>(this));
  if (m_processor) m_processor->ExecuteAsynchronously(std::move(command));
}

void MDeviceDriver::Shutdown(bool disconnect) {
  static MDiagnosticsLocation location(kClassName, "Shutdown");
  MDiagnosticsObjectScope scope(location, this, disconnect ? 1 : 0, 0);
  try {
    // Queued before Stop, so that the disconnect is already handed over when the processor is told
    // to stop. Each step has its own try block, so that a failure does not keep the following ones
    // from running.
    ScheduleShutdown();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  try {
    if (m_processor) m_processor->Stop();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  if (!disconnect) return;
  // The processor has been told to stop, so the change is made directly on this thread. Unlike
  // ChangeState it sends no state event and accepts an empty disconnected slot.
  MDeviceDriverState* disconnected = m_states[kDisconnected].get();
  try {
    MDeviceDriverState* current = GetStateObject(GetState());
    current->OnStateExit();
    if (disconnected != nullptr) disconnected->EnterFrom(*current, nullptr);
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  // Stored whatever happened above: even if leaving the old state raised, the driver ends up
  // disconnected.
  m_state.store(kDisconnected, std::memory_order_release);
  try {
    if (disconnected != nullptr) disconnected->OnStateEntry();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

uint32_t MDeviceDriver::DeviceDriverStateToLocaliserState(int32_t state) {
  static MDiagnosticsLocation location(kClassName, "DeviceDriverStateToLocaliserState");
  // Indices 3 (Ready) and 5 (Measuring) both give 3, so the receiver cannot tell them apart, while
  // 6 (Error) becomes 5. The range check keeps an unknown number from reading past the table.
  static constexpr uint32_t kMap[kStateCount] = {0, 1, 2, 3, 4, 3, 5};
  if (state >= 0 && state < kStateCount) return kMap[state];
  RaiseRootError(location, nullptr, __LINE__, u"Unexpected");
}

const char16_t* MDeviceDriver::GetStateName(int32_t state) {
  return state >= 0 && state < kStateCount ? kStateNames[state] : u"";
}

void MDeviceDriver::ReinitialiseDevice(IStateChangeParameters* parameters) {
  DisableDevice();
  InitialiseDevice(parameters);
}

void MDeviceDriver::SetStateObject(int32_t state, std::unique_ptr<MDeviceDriverState> object) {
  // The slot takes ownership and destroys an object it held before; with a number out of range
  // nothing is stored and the new object is destroyed with the parameter.
  if (state >= 0 && state < kStateCount) m_states[static_cast<size_t>(state)] = std::move(object);
}

// ---- state machine ----

MDeviceDriverState* MDeviceDriver::GetStateObject(int32_t state) {
  MDeviceDriverState* object =
      state >= 0 && state < kStateCount ? m_states[static_cast<size_t>(state)].get() : nullptr;
  if (object != nullptr) return object;
  // A slot the concrete driver left empty can be neither left nor entered.
  static MDiagnosticsLocation location(kClassName, "ChangeState");
  RaiseRootError(location, this, __LINE__, u"Unexpected", u"state", state);
}

void MDeviceDriver::ChangeState(int32_t target, IStateChangeParameters* parameters) {
  static MDiagnosticsLocation location(kClassName, "ChangeState");
  MDeviceDriverState* current = GetStateObject(GetState());
  // Both objects are looked up before anything is left, so an unknown or empty target raises with
  // the current state intact.
  MDeviceDriverState* next = GetStateObject(target);
  current->OnStateExit();
  // The number still names the old state here; if EnterFrom raises, it stays that way, though
  // OnStateExit has already run.
  next->EnterFrom(*current, parameters);
  // A change to the same state runs exit, enter and entry, but stores, logs and sends nothing
  // here.
  if (target != GetState()) {
    m_state.store(target, std::memory_order_release);
    location.SetObject(this);
    location.SetLine(__LINE__);
    location.LogStateChange(target, 0);
    m_sender->SendStateChange(DeviceDriverStateToLocaliserState(target));
  }
  next->OnStateEntry();
}

// ---- failures ----

void MDeviceDriver::OnBenignSynchronousError(const MException& exception) {
  m_sender->SendError(exception);
  // An error that IsFailedPreviously recognises is still sent, but MCommandFail is not run again
  // for it.
  if (MDeviceDriverStatusHelper::IsFailedPreviously(exception)) return;
  m_processor->ExecuteSynchronously(std::make_unique<MCommandFail>(GetStateMachine()));
}

// The queued counterpart of OnBenignSynchronousError: it does not wait for the fail command and
// does not ask IsFailedPreviously.
void MDeviceDriver::OnBenignAsynchronousError(const MException& exception) {
  if (m_sender != nullptr) m_sender->SendError(exception);
  auto command = std::make_unique<MCommandAsynchronousFail>(GetStateMachine());
  if (m_processor) m_processor->ExecuteAsynchronously(std::move(command));
}

void MDeviceDriver::OnSpontaneousError(const MException& exception) {
  static MDiagnosticsLocation location(kClassName, "OnSpontaneousError");
  try {
    // Aborting comes before the reports and before the fail command is queued; a failure to abort
    // is dismissed so that the handlers below are still told.
    m_processor->Abort();
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
  if (m_finalErrorHandler != nullptr) m_finalErrorHandler->OnSpontaneousError(exception);
  try {
    OnBenignAsynchronousError(exception);
  } catch (const MException& e) {
    DismissError(location, this, __LINE__, e);
  }
}

void MDeviceDriver::OnUnhandledException(const Platform::CrashInfo* crash) {
  try {
    MException exception{MError(MError::MakeCode(kClassName, "OnUnhandledException", nullptr))};
    // OnSpontaneousError already tells the final handler about the error; swallowing every
    // exception here makes sure that it also gets the crash information below.
    OnSpontaneousError(exception);
  } catch (...) {
  }
  if (m_finalErrorHandler != nullptr) m_finalErrorHandler->OnUnhandledException(crash);
}

// ---- command thread start and stop ----

void MDeviceDriver::InitCom() {
  static MDiagnosticsLocation location(kClassName, "InitCom");
  const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_FALSE, for a thread whose apartment is already initialised, counts as success and needs its
  // CoUninitialize as well.
  if (SUCCEEDED(result)) return;
  RaiseCascadeError(location, this, __LINE__, MException(MErrorCom(result)), u"CoInitialize");
}

// Must run on the thread that ran InitCom, once for each successful CoInitializeEx.
void MDeviceDriver::UnInitCom() { CoUninitialize(); }
