// The engine's commands over its five states, Abort and the destructor.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Sextant/Communication/MOcmmCommunicationStates.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Utf8.h"

namespace communication_test {
namespace {

using test_support::CaughtFrom;
using test_support::CodeAt;
using test_support::LastCode;
using test_support::RootCode;
using Machine = IOcmmCommunicationStateMachine;

// Drives one engine through its public calls and checks three things after each: the state it ends
// in, the hooks it ran in order, and the chain of errors the caller receives. Tests name a command
// as a value, which Run turns into the engine call, while Reach brings a fresh engine to a
// starting state and empties the hook record. The table test covers the 25 pairs of state and
// command; the others look closer at forbidden moves, failing hooks, Abort and destruction. The
// engine and its scripted hooks come from the fixture, so a test that loops must rebuild the
// engine before each case.
enum class Command { Connect, Disconnect, StartTactile, StartScanning, Stop };

const char* CommandName(Command command) {
  switch (command) {
    case Command::Connect: return "Connect";
    case Command::Disconnect: return "Disconnect";
    case Command::StartTactile: return "StartTactile";
    case Command::StartScanning: return "StartScanning";
    case Command::Stop: return "Stop";
  }
  return "?";
}

// One expected outcome. The error codes are the two ends of the chain: root is what went wrong
// first, last is what the engine's public call put on top.
struct Row {
  uint32_t from;
  Command command;
  uint32_t to;
  std::vector<std::string> hooks;  // run by the command, the move to Error included
  std::u16string root;             // empty: the command succeeds
  std::u16string last;
};

// The outermost codes name the public call, so both kinds of start share one of them and only the
// root tells a refused precondition from a forbidden move.
const std::u16string kConnectFailed = u"MOcmmCommunication.Connect:CommandConnect";
const std::u16string kDisconnectFailed = u"MOcmmCommunication.Disconnect:CommandDisconnect";
const std::u16string kStartFailed = u"MOcmmCommunication.StartMeasurement:CommandStartMeasurement";
const std::u16string kConnectPrecondition = u"MOcmmCommunicationCommandConnect.Execute:Precondition";
const std::u16string kDisconnectPrecondition = u"MOcmmCommunicationCommandDisconnect.Execute:Precondition";
const std::u16string kStartPrecondition = u"MOcmmCommunicationCommandStartMeasurement.Execute:Precondition";
// Unlike the preconditions, this one comes from the transition itself: a start is let through in
// either measuring state and fails only when it would switch from one kind of measurement to the
// other.
const std::u16string kForbidden = u"MOcmmCommunicationState.TransitionTo:Forbidden";

// Any failure ends in Error, and the hooks show what that move cost. Connect while ActiveTactile
// is refused before the connect hook runs, yet the row lists the stop hook, because going to Error
// ends the running measurement. The same kind of refusal while Disconnected lists no hook, as
// nothing was running. Stop outside a measurement succeeds without a hook and does not clear
// Error; Connect and Disconnect do lead out of it.
const std::vector<Row> kRows = {
    {Machine::kDisconnected, Command::Connect, Machine::kInactive, {kConnectHook}, u"", u""},
    {Machine::kDisconnected, Command::Disconnect, Machine::kDisconnected, {}, u"", u""},
    {Machine::kDisconnected, Command::StartTactile, Machine::kError, {}, kStartPrecondition, kStartFailed},
    {Machine::kDisconnected, Command::StartScanning, Machine::kError, {}, kStartPrecondition, kStartFailed},
    {Machine::kDisconnected, Command::Stop, Machine::kDisconnected, {}, u"", u""},

    {Machine::kInactive, Command::Connect, Machine::kInactive, {}, u"", u""},
    {Machine::kInactive, Command::Disconnect, Machine::kDisconnected, {kDisconnectHook}, u"", u""},
    {Machine::kInactive, Command::StartTactile, Machine::kActiveTactile, {kStartHook}, u"", u""},
    {Machine::kInactive, Command::StartScanning, Machine::kActiveScanning, {kStartHook}, u"", u""},
    {Machine::kInactive, Command::Stop, Machine::kInactive, {}, u"", u""},

    {Machine::kActiveTactile, Command::Connect, Machine::kError, {kStopHook}, kConnectPrecondition, kConnectFailed},
    {Machine::kActiveTactile, Command::Disconnect, Machine::kError, {kStopHook}, kDisconnectPrecondition,
     kDisconnectFailed},
    {Machine::kActiveTactile, Command::StartTactile, Machine::kActiveTactile, {kStartHook}, u"", u""},
    {Machine::kActiveTactile, Command::StartScanning, Machine::kError, {kStopHook}, kForbidden, kStartFailed},
    {Machine::kActiveTactile, Command::Stop, Machine::kInactive, {kStopHook}, u"", u""},

    {Machine::kActiveScanning, Command::Connect, Machine::kError, {kStopHook}, kConnectPrecondition, kConnectFailed},
    {Machine::kActiveScanning, Command::Disconnect, Machine::kError, {kStopHook}, kDisconnectPrecondition,
     kDisconnectFailed},
    {Machine::kActiveScanning, Command::StartTactile, Machine::kError, {kStopHook}, kForbidden, kStartFailed},
    {Machine::kActiveScanning, Command::StartScanning, Machine::kActiveScanning, {kStartHook}, u"", u""},
    {Machine::kActiveScanning, Command::Stop, Machine::kInactive, {kStopHook}, u"", u""},

    {Machine::kError, Command::Connect, Machine::kInactive, {kConnectHook}, u"", u""},
    {Machine::kError, Command::Disconnect, Machine::kDisconnected, {kDisconnectHook}, u"", u""},
    {Machine::kError, Command::StartTactile, Machine::kError, {}, kStartPrecondition, kStartFailed},
    {Machine::kError, Command::StartScanning, Machine::kError, {}, kStartPrecondition, kStartFailed},
    {Machine::kError, Command::Stop, Machine::kError, {}, u"", u""},
};

class StateMachineTest : public EngineFixture {
 protected:
  // Lets the engine's exception pass to the caller, so it can be wrapped in either CaughtFrom or
  // EXPECT_NO_THROW. The measurements are started without sinks, which is enough for looking at
  // states.
  void Run(Command command) {
    switch (command) {
      case Command::Connect: engine->Connect(staticSettings, &driver); break;
      case Command::Disconnect: engine->Disconnect(); break;
      case Command::StartTactile: engine->StartMeasurement(Measurement(false), nullptr, nullptr); break;
      case Command::StartScanning: engine->StartMeasurement(Measurement(true), nullptr, nullptr); break;
      case Command::Stop: engine->StopMeasurement(); break;
    }
  }

  // Brings a fresh engine to the state through the commands that lead there.
  void Reach(uint32_t state) {
    // The paths start from Disconnected, so the engine must not have been used before.
    switch (state) {
      case Machine::kDisconnected: break;
      case Machine::kInactive: Run(Command::Connect); break;
      case Machine::kActiveTactile: Run(Command::Connect), Run(Command::StartTactile); break;
      case Machine::kActiveScanning: Run(Command::Connect), Run(Command::StartScanning); break;
      // A start while Disconnected is the shortest way to Error: it fails its precondition and
      // runs no hook. The exception is expected and dropped.
      case Machine::kError: (void)CaughtFrom([this] { Run(Command::StartTactile); }); break;
    }
    // A fatal assertion returns only from this helper, and the calling test goes on.
    ASSERT_EQ(engine->GetCurrentState(), state);
    // Drops the hooks of the way here. ActiveTactile, for example, is reached through the connect
    // and start hooks, which would otherwise stand in front of those of the command under test.
    hooks.ClearCalls();
  }
};

TEST_F(StateMachineTest, EveryCommandInEveryState) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(CommandName(row.command)) + " in " + test_support::Utf8(MString(MOcmmCommunication::StateName(row.from))));
    // The framework calls SetUp once per test, so the loop calls it again for each row. Without a
    // new engine a row would begin where the previous one ended, often in Error.
    engine.reset();
    SetUp();
    Reach(row.from);
    if (row.root.empty()) {
      EXPECT_NO_THROW(Run(row.command));
    } else {
      const MException e = CaughtFrom([&] { Run(row.command); });
      EXPECT_EQ(RootCode(e), row.root);
      EXPECT_EQ(LastCode(e), row.last);
    }
    EXPECT_EQ(engine->GetCurrentState(), row.to);
    // Compares whole lists, so an extra, missing or reordered hook fails the row.
    EXPECT_EQ(hooks.Calls(), row.hooks);
  }
}

TEST_F(StateMachineTest, ForbiddenNamesBothStates) {
  Reach(Machine::kActiveTactile);
  const MException e = CaughtFrom([this] { Run(Command::StartScanning); });
  // Fatal, because the next lines read parameters that only this error carries.
  ASSERT_EQ(RootCode(e), kForbidden);
  EXPECT_EQ(test_support::Parameter(*e.GetError(0), u"from"), MString(u"ActiveTactile"));
  EXPECT_EQ(test_support::Parameter(*e.GetError(0), u"to"), MString(u"ActiveScanning"));
  // Index 0 is the root, so index 1 is the first context added on the way out, by the command that
  // tried the transition.
  EXPECT_EQ(CodeAt(e, 1), u"MOcmmCommunicationCommandStartMeasurement.Execute");
}

TEST_F(StateMachineTest, StartHandsTheSettingsAndTheSelectedStateOn) {
  Reach(Machine::kInactive);
  MOcmmMeasurementSettings settings = Measurement(true);
  settings.ScanningFrequency = 50.0;
  // Two separate objects of one type, so that handing them on in swapped order would show in the
  // pointer comparisons below.
  struct Sink : ICycleSinkSamplingTool {
    void OnCycleSamplingTool(const MCycleSamplingTool&) override {}
  } clientSink, driverSink;
  engine->StartMeasurement(settings, &clientSink, &driverSink);
  MOcmmCommunicationMeasurementParameters* start = hooks.LastStart();
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->MeasurementSettings.Scanning);
  EXPECT_EQ(start->MeasurementSettings.ScanningFrequency, 50.0);
  EXPECT_EQ(start->ClientSink, &clientSink);
  EXPECT_EQ(start->DriverSink, &driverSink);
  // The configurator is the scanning state itself: it asks for the selected Lumeda probe.
  ASSERT_NE(start->Configurator, nullptr);
  CorvexSettings corvex;
  // The failure is the proof: its code carries the scanning state's name, which a configurator of
  // the tactile state would not produce.
  const MException e = CaughtFrom([&] { start->Configurator->ConfigureCorvexSettings(&settings, corvex); });
  EXPECT_EQ(RootCode(e), u"MOcmmCommunicationStateActiveScanning.ConfigureCorvexSettings:NoLumedaProbe");
}

// A failing hook keeps the state; the move to Error follows and the caller gets the
// hook's chain as the command left it.
TEST_F(StateMachineTest, FailingHookKeepsTheStateThenFails) {
  // The expected chain has three entries: the scripted failure of the hook, then execute from the
  // command, then last from the public call.
  struct Case {
    uint32_t from;
    Command command;
    const char* hook;
    std::vector<std::string> calls;
    std::u16string execute;
    std::u16string last;
  };
  // In the last case the stop hook fails and the engine still counts as scanning, so the move to
  // Error calls the same hook a second time. That call fails too, but the engine reaches Error all
  // the same and the chain stays at three entries.
  const std::vector<Case> cases = {
      {Machine::kDisconnected, Command::Connect, kConnectHook, {kConnectHook},
       u"MOcmmCommunicationCommandConnect.Execute", kConnectFailed},
      {Machine::kInactive, Command::Disconnect, kDisconnectHook, {kDisconnectHook},
       u"MOcmmCommunicationCommandDisconnect.Execute", kDisconnectFailed},
      // Still measuring after the failed restart: the move to Error stops it.
      {Machine::kActiveTactile, Command::StartTactile, kStartHook, {kStartHook, kStopHook},
       u"MOcmmCommunicationCommandStartMeasurement.Execute", kStartFailed},
      {Machine::kActiveScanning, Command::Stop, kStopHook, {kStopHook, kStopHook},
       u"MOcmmCommunicationCommandStopMeasurement.Execute",
       u"MOcmmCommunication.StopMeasurement:CommandStopMeasurement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hook);
    engine.reset();
    // Must come before Reach: the first case leaves the connect hook failing, and the second case
    // needs a working Connect to become Inactive.
    hooks.failing.clear();
    SetUp();
    Reach(c.from);
    // Set only now, since Reach may need the very hook that is to fail, as it does for the start
    // hook in the third case.
    hooks.failing.insert(c.hook);
    const MException e = CaughtFrom([&] { Run(c.command); });
    ASSERT_EQ(e.GetErrorCount(), 3);
    EXPECT_EQ(RootCode(e), u"FakeHooks.Hook:Scripted");
    EXPECT_EQ(CodeAt(e, 1), c.execute);
    EXPECT_EQ(LastCode(e), c.last);
    EXPECT_EQ(hooks.Calls(), c.calls);
    EXPECT_EQ(engine->GetCurrentState(), Machine::kError);
  }
}

// Uses state objects built directly on the engine, because the public calls give no way to leave
// the parameters out. The null is refused before the start hook runs.
TEST_F(StateMachineTest, ReentryWithoutParametersIsRefused) {
  MOcmmCommunicationStateActiveTactile tactile(*engine);
  MOcmmCommunicationStateActiveScanning scanning(*engine);
  EXPECT_EQ(RootCode(CaughtFrom([&] { tactile.TransitionTo_ActiveTactile(tactile, nullptr); })),
            u"MOcmmCommunicationStateActiveTactile.TransitionTo:NullPointer");
  EXPECT_EQ(RootCode(CaughtFrom([&] { scanning.TransitionTo_ActiveScanning(scanning, nullptr); })),
            u"MOcmmCommunicationStateActiveScanning.TransitionTo:NullPointer");
  EXPECT_TRUE(hooks.Calls().empty());
}

TEST_F(StateMachineTest, DisconnectedAndErrorDoNotConfigure) {
  MOcmmCommunicationStateDisconnected disconnected(*engine);
  MOcmmCommunicationStateError error(*engine);
  CorvexSettings corvex;
  // The casts give both list elements one type, without which the loop's list could not be
  // deduced. The expected code names the common base, so both states share its refusal, which
  // comes even with null settings.
  for (MOcmmCommunicationState* state : {static_cast<MOcmmCommunicationState*>(&disconnected),
                                         static_cast<MOcmmCommunicationState*>(&error)}) {
    EXPECT_EQ(RootCode(CaughtFrom([&] { state->ConfigureCorvexSettings(nullptr, corvex); })),
              u"MOcmmCommunicationState.ConfigureCorvexSettings:NotSupported");
  }
}

TEST_F(StateMachineTest, AbortReleasesAWaitingCaller) {
  hooks.blocking = kConnectHook;
  MException caught;
  // Tells a caught exception apart from the default-constructed one in caught. Both are written by
  // the caller's thread and read only after the join, so they need no lock.
  bool raised = false;
  std::thread caller([&] {
    try {
      engine->Connect(staticSettings, &driver);
    } catch (const MException& e) {
      caught = e;
      raised = true;
    }
  });
  // Abort must find the command already inside the hook. If it came first, Connect would be
  // refused with ProcessorStopped, the later case, instead of being released while waiting.
  hooks.gate.WaitEntered();
  engine->Abort();
  caller.join();  // released while the hook still waits
  EXPECT_TRUE(raised);
  EXPECT_EQ(RootCode(caught), u"MCommandProcessor.ExecuteSynchronously:CommandProcessingAborted");
  // The released caller gets the processor's error alone, without the context that a failing
  // command collects.
  EXPECT_EQ(caught.GetErrorCount(), 1);
  // Lets the hook return, as the engine's thread is still held at the gate.
  hooks.gate.Release();
  // Refused from now on.
  const MException later = CaughtFrom([this] { engine->Disconnect(); });
  EXPECT_EQ(RootCode(later), u"MCommandProcessor.ExecuteSynchronously:ProcessorStopped");
}

TEST_F(StateMachineTest, StoppingATactileMeasurementEndsTheHelpersTactileMode) {
  MOcmmButtonEventDispatch dispatch(MOcmmButtonEventDispatch::kAllKinds);
  MOcmmMeasurementEventHelper helper;
  helper.SetButtonStateHelper(&dispatch);
  // The fixture's engine has neither this helper nor this dispatch, so it is replaced, and the
  // hooks are then pointed at the new engine.
  engine = std::make_unique<MOcmmCommunication>(&driver, &driver, &helper, &dispatch, &hooks);
  hooks.engine = engine.get();
  Reach(Machine::kActiveTactile);
  helper.InitializeTactileMeasurement(true, engine.get());  // as the driver does
  engine->StopMeasurement();
  EXPECT_FALSE(helper.IsTactileMeasurement());
  // The engine holds pointers to the local helper and dispatch, and the fixture would destroy it
  // only after both are gone.
  engine.reset();
}

// Records what leaves on the command connection, beyond the connection's life.
class RecordingNetObject : public test_support::ScriptedNetObject {
 public:
  explicit RecordingNetObject(std::shared_ptr<std::vector<uint8_t>> sent)
      : ScriptedNetObject(40000, 40000), m_record(std::move(sent)) {}
  // Records before passing the bytes on, so an attempt counts even if the base then reports a
  // failure. The base's result and sent count go back unchanged.
  int Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) override {
    m_record->insert(m_record->end(), buffer, buffer + length);
    return ScriptedNetObject::Send_interfaceFunction(buffer, length, sent);
  }

 private:
  std::shared_ptr<std::vector<uint8_t>> m_record;
};

TEST_F(StateMachineTest, DestructorNeitherDisconnectsNorStops) {
  auto sent = std::make_shared<std::vector<uint8_t>>();
  hooks.connectScripted = false;
  // Capturing the pointer by value keeps the record alive for the callback and for each connection
  // made from it.
  hooks.onConnect = [sent](MOcmmCommunication& engine) {
    engine.GetConnection().GetClient().AcceptConnections(std::make_unique<RecordingNetObject>(sent),
                                                         std::make_unique<test_support::ScriptedNetObject>(40000, 40000));
  };
  Run(Command::Connect);
  Run(Command::StartTactile);
  hooks.ClearCalls();
  engine.reset();
  EXPECT_TRUE(hooks.Calls().empty());
  // The record was not emptied along with the hooks, so this also shows that connecting and
  // starting sent nothing here.
  EXPECT_TRUE(sent->empty());
}

}  // namespace
}  // namespace communication_test
