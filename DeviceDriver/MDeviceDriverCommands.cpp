/*
 * Turns queued requests into guarded state changes on the command thread. A typical body reads the
 * state number, refuses through the status helper or asks the state machine for a target state,
 * and that transition may call a device hook. Results leave through references or shared objects
 * given to the constructor, and are written only after the transition or the store reads have
 * succeeded. Commands run one at a time, so the state tested at the start of a body still holds
 * when its transition is requested.
 */
#include "DeviceDriver/MDeviceDriverCommands.h"

#include <initializer_list>

#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "DeviceDriver/MDeviceDriverStatusHelper.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kConnectClass[] = "MCommandConnect";
constexpr char kDisconnectClass[] = "MCommandDisconnect";
constexpr char kBlockClass[] = "MCommandBlock";
constexpr char kUnblockClass[] = "MCommandUnblock";
constexpr char kDisableClass[] = "MCommandDisable";
constexpr char kResumeClass[] = "MCommandResume";
constexpr char kInitialiseClass[] = "MCommandInitialise";
constexpr char kGetPropertiesClass[] = "MCommandGetProperties";
constexpr char kGetToolStatusClass[] = "MCommandGetToolStatus";
constexpr char kFailClass[] = "MCommandFail";
constexpr char kAsynchronousFailClass[] = "MCommandAsynchronousFail";
constexpr char kDeviceChangeClass[] = "MCommandDeviceChange";
constexpr char kAsynchronousDisconnectClass[] = "MCommandAsynchronousDisconnect";
// Nothing reads the flag; it exists so that its initialiser registers the names. The list is kept
// by hand, so a new command needs its name constant added here too.
[[maybe_unused]] const bool g_classNamesRegistered = [] {
  for (const char* name : {kConnectClass, kDisconnectClass, kBlockClass, kUnblockClass, kDisableClass, kResumeClass,
                           kInitialiseClass, kGetPropertiesClass, kGetToolStatusClass, kFailClass,
                           kAsynchronousFailClass, kDeviceChangeClass, kAsynchronousDisconnectClass})
    RegisterClassName(name);
  return true;
}();

using Helper = MDeviceDriverStatusHelper;
constexpr int32_t kDisconnected = MDeviceDriver::kDisconnected;
constexpr int32_t kIdle = MDeviceDriver::kIdle;
constexpr int32_t kBusy = MDeviceDriver::kBusy;
constexpr int32_t kReady = MDeviceDriver::kReady;
constexpr int32_t kInterrupted = MDeviceDriver::kInterrupted;
constexpr int32_t kMeasuring = MDeviceDriver::kMeasuring;
constexpr int32_t kError = MDeviceDriver::kError;

}  // namespace

// Only Disconnected leads on to Idle, through the transition that calls ConnectToDevice. Error is
// tested first because the second test would catch state 6 as well and give the less specific
// refusal. A second Connect in Idle, state 1, is refused and does not reach the device.
void MCommandConnect::Execute() {
  static MDiagnosticsLocation location(kConnectClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    if (state == kError) Helper::RaiseFailedPreviously();
    if (state != kDisconnected) Helper::RaisePrecondition();
    m_machine.ChangeState(kIdle, nullptr);
  });
}

// Needs no state test, because every state class accepts the move to Disconnected. From
// Disconnected itself the transition is empty, so a repeated Disconnect succeeds without touching
// the device.
void MCommandDisconnect::Execute() {
  static MDiagnosticsLocation location(kDisconnectClass, "Execute");
  RunCommandBody(location, this, [this] { m_machine.ChangeState(kDisconnected, nullptr); });
}

// Only Idle can be blocked. A driver that is already Busy gets the separate "blocked" refusal; the
// remaining states, Error among them, get the precondition refusal.
void MCommandBlock::Execute() {
  static MDiagnosticsLocation location(kBlockClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    if (state == kBusy) Helper::RaiseBlocked();
    if (state != kIdle) Helper::RaisePrecondition();
    m_machine.ChangeState(kBusy, nullptr);
  });
}

void MCommandUnblock::Execute() {
  static MDiagnosticsLocation location(kUnblockClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    // Nothing is blocked in these states, so the request counts as done. That leaves Ready,
    // Interrupted and Measuring to be refused by the next test.
    if (state == kDisconnected || state == kIdle || state == kError) return;
    if (state != kBusy) Helper::RaisePrecondition();
    m_machine.ChangeState(kIdle, nullptr);
  });
}

void MCommandDisable::Execute() {
  static MDiagnosticsLocation location(kDisableClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    switch (state) {
      case kIdle:
        return;
      case kBusy:
      case kInterrupted:
        // This call must leave by raising: there is no break, and a return would fall through into
        // the Ready case and disable the device. The same holds for the Error case below.
        Helper::RaiseBlocked();
      case kReady:
      case kMeasuring:
        m_machine.ChangeState(kIdle, nullptr);
        return;
      case kError:
        Helper::RaiseFailedPreviously();
      default:
        // Among the seven states only Disconnected arrives here.
        Helper::RaisePrecondition();
    }
  });
}

// The way out of Error that keeps the driver in use: the transition to Idle calls ConnectToDevice
// again. In Idle there is nothing to resume and the call succeeds.
void MCommandResume::Execute() {
  static MDiagnosticsLocation location(kResumeClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    if (state == kIdle) return;
    if (state != kError) Helper::RaisePrecondition();
    m_machine.ChangeState(kIdle, nullptr);
  });
}

void MCommandInitialise::Execute() {
  static MDiagnosticsLocation location(kInitialiseClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    if (state == kError) Helper::RaiseFailedPreviously();
    if (state == kBusy) Helper::RaiseBlocked();
    // From Idle the transition calls InitialiseDevice, from Ready it calls ReinitialiseDevice, so
    // new settings can be applied without a Disable first.
    if (state != kIdle && state != kReady) Helper::RaisePrecondition();
    // A consumer that the hook does not take goes with the parameters.
    MDeviceDriverMeasurementParameters parameters(m_measurementSettings, m_measurementEventSettings,
                                                  m_expectedTriggerFrequency, std::move(m_cycleConsumer));
    // The parameters live on this stack frame, so a device hook must take what it needs before it
    // returns and must not keep the pointer.
    m_machine.ChangeState(kReady, &parameters);
    MTriggerProperties chosen = parameters.GetTriggerProperties();
    // Reached only when the transition raised nothing; after a failure the shared object keeps the
    // values it had.
    m_triggerProperties->SetMinTriggerFrequency(chosen.GetMinTriggerFrequency());
    m_triggerProperties->SetMaxTriggerFrequency(chosen.GetMaxTriggerFrequency());
    m_triggerProperties->SetMaxReconstructedPositions(chosen.GetMaxReconstructedPositions());
    m_triggerProperties->SetTriggerActiveState(chosen.GetTriggerActiveState());
    m_triggerProperties->SetMinPulseWidth(chosen.GetMinPulseWidth());
  });
}

// Error is accepted here, unlike in the tool status command, so a client can still read the
// properties after a failure.
void MCommandGetProperties::Execute() {
  static MDiagnosticsLocation location(kGetPropertiesClass, "Execute");
  RunCommandBody(location, this, [this] {
    if (m_machine.GetState() == kDisconnected) Helper::RaisePrecondition();
    std::unique_ptr<MCommonDriverProperties> driver = m_store.GetDriverProperties();
    std::unique_ptr<MCommonDeviceProperties> device = m_store.GetDeviceProperties();
    // The helper gets raw pointers, so both property objects must stay alive until the text is
    // written.
    MPropertiesHelper helper(driver.get(), device.get());
    // The caller's text is assigned last; if a store read or the writing raises, it stays as it
    // was.
    m_document = helper.WriteXML();
  });
}

void MCommandGetToolStatus::Execute() {
  static MDiagnosticsLocation location(kGetToolStatusClass, "Execute");
  RunCommandBody(location, this, [this] {
    const int32_t state = m_machine.GetState();
    if (state == kError) Helper::RaiseFailedPreviously();
    if (state == kDisconnected) Helper::RaisePrecondition();
    std::unique_ptr<MCommonDeviceProperties> device = m_store.GetDeviceProperties();
    m_toolStatus = device->ToolStatus;
  });
}

// Needs no state test: every state class accepts the move to Error with an empty transition, so no
// device hook runs on this path.
void MCommandFail::Execute() {
  static MDiagnosticsLocation location(kFailClass, "Execute");
  RunCommandBody(location, this, [this] { m_machine.ChangeState(kError, nullptr); });
}

void MCommandAsynchronousFail::Execute() {
  static MDiagnosticsLocation location(kAsynchronousFailClass, "Execute");
  RunCommandBody(location, this, [this] { m_machine.ChangeState(kError, nullptr); });
}

void MCommandDeviceChange::Execute() {
  static MDiagnosticsLocation location(kDeviceChangeClass, "Execute");
  RunCommandBody(location, this, [this] {
    // The driver may have been disconnected between the queuing and the run; the change is then
    // dropped without an error.
    if (m_machine.GetState() == kDisconnected) return;
    auto holder = std::make_shared<MExceptionHolder>();
    MCommandGetProperties properties(m_machine, m_store, m_document, holder);
    // Run directly, because this is already the command thread: queuing the inner command and
    // waiting for it would block, as it could not start before this one ended. A failure arrives
    // here as an exception and skips the event.
    properties.Execute();
    if (!m_document.IsEmpty()) m_sender->SendDeviceChange(m_deviceName, m_document);
  });
}

MCommandAsynchronousDisconnect::MCommandAsynchronousDisconnect(
    IDeviceDriverStateMachine& machine, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
    ISpontaneousErrorHandler* failureHandler)
    : MSpontaneousErrorRelayOwner(failureHandler),
      MCommandAsynchronous(GetRelay(failureHandler)),
      m_machine(machine),
      m_disconnector(std::move(disconnector)) {
  static MDiagnosticsLocation location(kAsynchronousDisconnectClass, kAsynchronousDisconnectClass);
  // Tests the member, since the argument has already been moved from. Raising here reports the
  // missing disconnector to whoever builds the command, before anything is queued.
  if (!m_disconnector) RaiseRootError(location, this, __LINE__, u"DisconnectorNull");
}

void MCommandAsynchronousDisconnect::Execute() {
  static MDiagnosticsLocation location(kAsynchronousDisconnectClass, "Execute");
  MDiagnosticsObjectScope scope(location, this);
  m_disconnector->Disconnect();
}
