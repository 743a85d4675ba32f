/*
 * Lets tests steer and watch a driver's state machine with no device behind it. A test requests a
 * transition, and the recording states and device hooks append to one log in the driver, in the
 * order they run, while the sender collects outgoing events under a mutex of its own. The test
 * thread reads copies of these records or polls them through Eventually; switches and counters
 * that are touched outside a lock are atomic. Hook modes, the trigger properties to grant and the
 * trace callback must be set before the transition that uses them.
 */
#pragma once
// A test driver whose device hooks can be told to succeed, fail or block, an event
// sender that records what it was asked to send, and a counting disconnector.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "DeviceDriver/MDeviceDriver.h"
#include "DeviceDriver/MDeviceDriverCommands.h"
#include "DeviceDriver/MDeviceDriverMeasurementParameters.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "tests/support/Exceptions.h"

namespace DriverTest {

using test_support::CodeAt;
using test_support::LastCode;
using test_support::RootCode;

// The doubles raise from this one location, so the word tells the sources apart: DeviceFailure for
// a driver hook, StoreFailed for the property store, DisconnectFailed for the disconnector. Being
// noreturn, it relies on Raise throwing.
[[noreturn]] inline void RaiseHookError(const char16_t* word) {
  static MDiagnosticsLocation location("TestDriver", "Hook");
  MError error;
  location.MakeRootError(error, word);
  location.Raise(error);
}

// Polls until the condition holds; a guard against hangs, not a timing check.
template <class Pred>
bool Eventually(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30)) {
  // The steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so it runs at least once even with a zero limit.
  // It may run many times, so any side effect in it is repeated on each poll.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Root code of the MException that f raised ("" if none).
template <class F>
std::u16string RootCodeRaisedBy(F&& f) {
  // Only MException is turned into a code; an exception of another type passes through to the
  // caller.
  try {
    f();
  } catch (const MException& e) {
    return RootCode(e);
  }
  return std::u16string();
}

// Stands in for the program's final error handler.
class ThreadErrorSink : public IThreadErrorHandler {
 public:
  // Only the number of errors is kept, not the exception itself.
  void OnSpontaneousError(const MException&) override { count.fetch_add(1); }
  void OnUnhandledException(const Platform::CrashInfo*) override { crashes.fetch_add(1); }
  std::atomic<int> count{0};
  std::atomic<int> crashes{0};
};

// Keeps what the driver sends, for a test thread to inspect while driver threads may still be
// sending.
class RecordingSender : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    buttons.emplace_back(buttonId, buttonEvent);
  }
  void SendError(const MException& exception) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    errors.push_back(exception);
  }
  bool SendStatusMessage(const MString& text) override {
    // Read once, so the counter chosen below and the returned value agree even if a test flips the
    // switch during the call. A refused text is recorded too, which keeps the number of texts
    // equal to delivered plus failed.
    const bool delivered = accept.load();
    std::lock_guard<std::mutex> lock(m_mutex);
    statusTexts.push_back(text.Str());
    (delivered ? delivered_ : failed_)++;
    return delivered;
  }
  void SendStateChange(uint32_t localiserState) override {
    {
      // The lock ends with this inner block, before trace is called. A callback may therefore use
      // the getters of this sender; with the non-recursive mutex still held, it would deadlock.
      std::lock_guard<std::mutex> lock(m_mutex);
      stateChanges.push_back(localiserState);
    }
    if (trace) trace("event:" + std::to_string(localiserState));
  }
  void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    measurements.emplace_back(measurementEvent, cycleIndex);
  }
  void SendDeviceChange(const MString& deviceName, const MString& document) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    deviceChanges.emplace_back(deviceName.Str(), document.Str());
  }

  // The getters return copies made under the lock, so a test can loop over the result while more
  // events arrive.
  std::vector<MException> Errors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return errors;
  }
  std::vector<uint32_t> StateChanges() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return stateChanges;
  }
  std::vector<std::u16string> StatusTexts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return statusTexts;
  }
  std::vector<std::pair<uint8_t, uint32_t>> Buttons() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return buttons;
  }
  std::vector<std::pair<uint32_t, uint32_t>> Measurements() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return measurements;
  }
  std::vector<std::pair<std::u16string, std::u16string>> DeviceChanges() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceChanges;
  }
  size_t DeviceChangeCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return deviceChanges.size();
  }
  int Delivered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return delivered_;
  }
  int Failed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return failed_;
  }
  // Status texts and the delivered and failed counters are kept. A test that needs a fresh start
  // for those compares with a value taken earlier.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    errors.clear();
    stateChanges.clear();
    deviceChanges.clear();
    buttons.clear();
    measurements.clear();
  }

  // Whether a client sink accepts status texts.
  std::atomic<bool> accept{true};
  // Also told of each state-change event, when set before the driver runs commands.
  std::function<void(const std::string&)> trace;

 private:
  // Guards the vectors and both counters, but not accept, which is atomic, nor trace, which is
  // read without a lock.
  std::mutex m_mutex;
  std::vector<MException> errors;
  std::vector<uint32_t> stateChanges;
  std::vector<std::u16string> statusTexts;
  std::vector<std::pair<uint8_t, uint32_t>> buttons;
  std::vector<std::pair<uint32_t, uint32_t>> measurements;
  std::vector<std::pair<std::u16string, std::u16string>> deviceChanges;
  int delivered_ = 0;
  int failed_ = 0;
};

class CountingDisconnector : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override {
    // Counted before the possible failure, so count includes the requests that raise.
    count.fetch_add(1);
    if (fail.load()) RaiseHookError(u"DisconnectFailed");
  }
  std::atomic<int> count{0};
  std::atomic<bool> fail{false};
};

// Builds a new object on each call and hands it to the caller, so changes to one result don't show
// up in the next. One switch makes both reads fail.
class TestPropertyStore : public IPropertyStoreRead {
 public:
  std::unique_ptr<MCommonDriverProperties> GetDriverProperties() override {
    if (fail.load()) RaiseHookError(u"StoreFailed");
    auto driver = std::make_unique<MCommonDriverProperties>();
    driver->InternalName = u"TestDriver";
    driver->DisplayName = u"Test driver";
    return driver;
  }
  std::unique_ptr<MCommonDeviceProperties> GetDeviceProperties() override {
    if (fail.load()) RaiseHookError(u"StoreFailed");
    auto device = std::make_unique<MCommonDeviceProperties>();
    device->InternalName = u"TestDevice";
    device->ToolStatus = 7;
    return device;
  }
  std::atomic<bool> fail{false};
};

enum class HookMode { Succeed, Fail, Block };

// Declared early because the state template stores a pointer to it; the template's members are
// defined after the full class, where Record can be called.
class TestDriver;

// A framework state that records its entries and exits in the driver's log.
template <class Base>
class RecordingState : public Base {
 public:
  RecordingState(TestDriver* driver, const char* name);
  void OnStateEntry() override;
  void OnStateExit() override;

 private:
  TestDriver* m_test;
  std::string m_name;
};

// Runs one transition request on the command thread, as a concrete driver's own
// command would.
class MCommandRequestState : public MCommandSynchronous {
 public:
  static constexpr char kClassName[] = "MCommandRequestState";

  MCommandRequestState(IDeviceDriverStateMachine& machine, int32_t target, std::shared_ptr<MExceptionHolder> holder)
      : MCommandSynchronous(std::move(holder)), m_machine(machine), m_target(target) {}

 protected:
  void Execute() override {
    static MDiagnosticsLocation location(kClassName, "Execute");
    try {
      // No parameters go with the request, which is the null case that Take accepts.
      m_machine.ChangeState(m_target, nullptr);
    } catch (const MException& caught) {
      // The caught exception is passed on as the cause, with this command's location added, so the
      // original failure isn't lost to the caller.
      MError error;
      location.MakeCascadeError(error, nullptr);
      location.RaiseCascade(caught, error);
    }
  }

 private:
  // A reference, so the state machine must outlive the command.
  IDeviceDriverStateMachine& m_machine;
  int32_t m_target;
};

class TestDriver : public MDeviceDriver {
 public:
  TestDriver(IDeviceDriverEventSender* sender, std::shared_ptr<IDeviceDriverDisconnector> disconnector,
             ::IThreadErrorHandler* finalHandler = nullptr)
      : MDeviceDriver(sender, std::move(disconnector), finalHandler) {
    // Each state gets a recording version with its own log name. Ready and Measuring share the
    // Running class, so only the name tells "entry:Ready" from "entry:Measuring".
    SetStateObject(kDisconnected, std::make_unique<RecordingState<MDeviceDriverStateDisconnected>>(this, "Disconnected"));
    SetStateObject(kIdle, std::make_unique<RecordingState<MDeviceDriverStateIdle>>(this, "Idle"));
    SetStateObject(kBusy, std::make_unique<RecordingState<MDeviceDriverStateBusy>>(this, "Busy"));
    SetStateObject(kReady, std::make_unique<RecordingState<MDeviceDriverStateRunning>>(this, "Ready"));
    SetStateObject(kInterrupted,
                   std::make_unique<RecordingState<MDeviceDriverStateInterrupted>>(this, "Interrupted"));
    // Neither real driver serves Measuring; here a Running object does, so it can be reached.
    SetStateObject(kMeasuring, std::make_unique<RecordingState<MDeviceDriverStateRunning>>(this, "Measuring"));
    SetStateObject(kError, std::make_unique<RecordingState<MDeviceDriverStateError>>(this, "Error"));
  }
  ~TestDriver() override {
    // Must happen here and not be left to the base class: once this destructor ends, the log, the
    // mutex and the hook overrides of this class are gone, and a hook called later could not reach
    // them.
    Shutdown(true);
  }

  // The key must match the name the hook passes to Hook, such as "InitialiseDevice"; any other key
  // has no effect. A mode stays set until it is replaced, and hooks without one succeed.
  void SetMode(const std::string& hook, HookMode mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modes[hook] = mode;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Never reset, so after one Release every later hook in Block mode passes straight through.
    m_released = true;
    m_cv.notify_all();
  }
  bool IsBlocked() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocked;
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
  }
  // Hook calls only, without state entries and exits.
  std::vector<std::string> Hooks() {
    std::vector<std::string> hooks;
    for (const std::string& entry : Log()) {
      // State entries carry a colon and hook names don't. A log of "exit:Disconnected",
      // "ConnectToDevice", "entry:Idle" yields just "ConnectToDevice".
      if (entry.find(':') == std::string::npos) hooks.push_back(entry);
    }
    return hooks;
  }
  void ClearLog() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.clear();
  }
  void Record(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back(entry);
  }

  uint32_t RequestState(int32_t target) {
    // The command and ExecuteCommand share this holder, giving both sides one place for an
    // exception. It is shared because ownership of the command itself is moved away.
    auto holder = std::make_shared<MExceptionHolder>();
    return ExecuteCommand(std::make_unique<MCommandRequestState>(GetStateMachine(), target, holder), holder);
  }
  ::IDeviceDriverStateMachine& GetStateMachineForTest() { return GetStateMachine(); }
  uint32_t RunFail() {
    auto holder = std::make_shared<MExceptionHolder>();
    return ExecuteCommand(std::make_unique<MCommandFail>(GetStateMachine()), holder);
  }

  MTriggerProperties chosen;               // what InitialiseDevice grants
  std::unique_ptr<ICycleConsumer> consumer;  // taken by InitialiseDevice
  std::atomic<double> lastFrequency{0.0};

 protected:
  void ConnectToDevice(IStateChangeParameters* parameters) override {
    // The call is logged, and may block or raise, before the parameters are checked.
    Hook("ConnectToDevice");
    EXPECT_EQ(parameters, nullptr);
  }
  void DisconnectFromDevice() override { Hook("DisconnectFromDevice"); }
  void InitialiseDevice(IStateChangeParameters* parameters) override {
    // Comes before Take, so a failing hook leaves the cycle consumer with the parameters and
    // grants no trigger properties.
    Hook("InitialiseDevice");
    Take(parameters);
  }
  void ReinitialiseDevice(IStateChangeParameters* parameters) override {
    Hook("ReinitialiseDevice");
    Take(parameters);
  }
  void DisableDevice() override { Hook("DisableDevice"); }

 private:
  void Take(IStateChangeParameters* parameters) {
    // A test's own transition request into Measuring carries none.
    if (parameters == nullptr) return;
    auto* measurement = dynamic_cast<MDeviceDriverMeasurementParameters*>(parameters);
    // On a mismatch this returns from Take at once, so the null pointer is not used below.
    ASSERT_NE(measurement, nullptr);
    lastFrequency.store(measurement->GetExpectedTriggerFrequency());
    // Ownership moves to the driver, and a consumer kept from an earlier measurement is destroyed.
    consumer = measurement->ReleaseCycleConsumer();
    measurement->SetTriggerProperties(chosen);
  }

  void Hook(const std::string& name) {
    HookMode mode = HookMode::Succeed;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      // Logged before the mode is applied, so blocked and failing calls appear in the log too.
      m_log.push_back(name);
      auto it = m_modes.find(name);
      if (it != m_modes.end()) mode = it->second;
      if (mode == HookMode::Block) {
        m_blocked = true;
        // Waiting gives up the mutex, so a test can still call IsBlocked, Log and Release. The
        // mode was already read, so changing it now doesn't affect this call, which returns
        // normally once released.
        m_cv.wait(lock, [this] { return m_released; });
        m_blocked = false;
      }
    }
    // Raised after the lock has been dropped.
    if (mode == HookMode::Fail) RaiseHookError(u"DeviceFailure");
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<std::string, HookMode> m_modes;
  std::vector<std::string> m_log;
  bool m_released = false;
  bool m_blocked = false;
};

template <class Base>
RecordingState<Base>::RecordingState(TestDriver* driver, const char* name)
    : Base(driver), m_test(driver), m_name(name) {}
template <class Base>
void RecordingState<Base>::OnStateEntry() {
  m_test->Record("entry:" + m_name);
}
template <class Base>
void RecordingState<Base>::OnStateExit() {
  m_test->Record("exit:" + m_name);
}

}  // namespace DriverTest
