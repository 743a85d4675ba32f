// The driver core through its real command processor: every command in every state,
// failing hooks, forbidden transitions, a stopped processor and Shutdown.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <tuple>

#include "tests/DeviceDriver/DriverTestDoubles.h"
#include "DeviceDriver/MDeviceDriverStatusHelper.h"

using namespace DriverTest;

namespace {

// The expected root codes are compared as whole strings, so renaming a class, method or code word
// in the driver breaks these tests.
constexpr char16_t kFailedPreviously[] = u"MDeviceDriverStatusHelper.RaiseFailedPreviously:ErrorOccurredEarlier";
// Work refused by a stopped processor has two codes. Commands the caller waits for return status 4
// and send an error event with this one; queued ones raise the other directly to the caller.
constexpr char16_t kProcessorStopped[] = u"MCommandProcessor.ExecuteSynchronously:ProcessorStopped";
constexpr char16_t kQueueStopped[] = u"MCommandProcessor.ExecuteAsynchronously:ProcessorStopped";
constexpr char16_t kForbidden[] = u"MDeviceDriverState.TransitionTo:Forbidden";

// A missing error yields a marker text, so the comparison fails with a readable message instead of
// dereferencing null.
std::u16string Parameter(const MException& e, int32_t index, const char16_t* name) {
  const MError* error = e.GetError(index);
  return error == nullptr ? u"<no error>" : test_support::Parameter(*error, name).Str();
}

// Gives each test a driver wired to recording doubles. Tests bring it into a state with Reach, run
// one operation, and then compare the returned status, the driver's log and the events at the
// sender.
class DriverFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    disconnector = std::make_shared<CountingDisconnector>();
    driver = std::make_unique<TestDriver>(&sender, disconnector);
    // These values differ from the defaults of MTriggerProperties, for instance 5000 against 4000
    // for the pulse width, so a test can tell whether they reached the client's object.
    driver->chosen.SetMinTriggerFrequency(10.0);
    driver->chosen.SetMaxTriggerFrequency(250.0);
    driver->chosen.SetMaxReconstructedPositions(3);
    driver->chosen.SetTriggerActiveState(1);
    driver->chosen.SetMinPulseWidth(5000);
  }
  // Ends the driver while the sender and the store that it works with still exist.
  void TearDown() override { driver.reset(); }

  uint32_t Initialise(ITriggerProperties& client, double frequency = 100.0) {
    return driver->Initialise(u"<MeasurementSettings/>", u"<EventSettings/>", frequency, client, nullptr);
  }
  // For tests that do not look at the properties handed back; they land in a local object and are
  // dropped.
  uint32_t Initialise() {
    MTriggerProperties client;
    return Initialise(client);
  }

  // Brings the driver into a state the way a client (or, for 4 and 5, a concrete
  // driver's own command) would, then forgets what that sent.
  void Reach(int32_t state) {
    // The asserts leave only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well. States build on each other: for 4 the driver connects into 1, initialises
    // into 3 and then requests 4.
    switch (state) {
      case 0:
        break;
      case 1:
        ASSERT_EQ(driver->Connect(), 0u);
        break;
      case 2:
        ASSERT_EQ(driver->Connect(), 0u);
        ASSERT_EQ(driver->Block(), 0u);
        break;
      case 3:
        ASSERT_EQ(driver->Connect(), 0u);
        ASSERT_EQ(Initialise(), 0u);
        break;
      case 4:
      case 5:
        ASSERT_EQ(driver->Connect(), 0u);
        ASSERT_EQ(Initialise(), 0u);
        // No row of kRows ends in 4 or 5, so these states have to be requested directly.
        ASSERT_EQ(driver->RequestState(state), 0u);
        break;
      case 6:
        // The error state is entered through a real failure. The hook is then set to succeed
        // again, because Resume from state 6 calls it and is expected to work.
        driver->SetMode("ConnectToDevice", HookMode::Fail);
        ASSERT_EQ(driver->Connect(), 4u);
        driver->SetMode("ConnectToDevice", HookMode::Succeed);
        break;
    }
    // Checked before the log is cleared, so a wrong starting state is reported here and not as a
    // puzzling mismatch later.
    ASSERT_EQ(driver->GetState(), state);
    driver->ClearLog();
    sender.Clear();
  }

  // Members are destroyed in reverse order, so the driver, declared last, goes before the objects
  // it was given.
  RecordingSender sender;
  TestPropertyStore store;
  std::shared_ptr<CountingDisconnector> disconnector;
  std::unique_ptr<TestDriver> driver;
};

// ---- every command in every state ----

enum class Op {
  // Each row of kRows names its operation, so the order here need not match the order of the rows.
  Connect,
  Disconnect,
  Block,
  Unblock,
  Disable,
  Resume,
  Initialise,
  GetProperties,
  GetToolStatus,
  Fail,
  AsynchronousFail,
  DeviceChange,
  AsynchronousDisconnect
};

// The expected outcome of one operation in one starting state. Status 0 is success, 1 and 2 are
// refusals that send no error event, and 4 comes with exactly one.
struct Cell {
  uint32_t status;
  const char* hook;  // "" for none
  // States that are entered again are written as themselves, for example 3 for Initialise in state
  // 3; the test treats that like -1 and expects no state event.
  int32_t end;       // state afterwards; -1 means unchanged
};

struct Row {
  const char* name;
  Op op;
  // Indexed by the driver state at the start, 0 to 6, where 0 is Disconnected, 1 Idle, 2 Busy, 3
  // Ready and 6 Error.
  std::array<Cell, 7> cells;
};

// For operations that are refused or have nothing to do: no hook runs and the state stays.
constexpr Cell Same(uint32_t status) { return {status, "", -1}; }

// Read a row from left to right by starting state. Initialise is refused with 2 in state 0, runs
// InitialiseDevice from 1 and ends in 3, is refused with 1 in state 2, runs ReinitialiseDevice in
// 3, and answers 4 in state 6. The position of a row is the test parameter, so a new row also
// needs a larger range in the instantiation below.
const Row kRows[] = {
    {"Connect", Op::Connect, {{{0, "ConnectToDevice", 1}, Same(2), Same(2), Same(2), Same(2), Same(2), Same(4)}}},
    {"Disconnect",
     Op::Disconnect,
     {{{0, "", 0},
       {0, "DisconnectFromDevice", 0},
       {0, "DisconnectFromDevice", 0},
       {0, "DisconnectFromDevice", 0},
       {0, "DisconnectFromDevice", 0},
       {0, "DisconnectFromDevice", 0},
       {0, "DisconnectFromDevice", 0}}}},
    {"Block", Op::Block, {{Same(2), {0, "", 2}, Same(1), Same(2), Same(2), Same(2), Same(2)}}},
    {"Unblock", Op::Unblock, {{Same(0), Same(0), {0, "", 1}, Same(2), Same(2), Same(2), Same(0)}}},
    {"Disable",
     Op::Disable,
     {{Same(2), Same(0), Same(1), {0, "DisableDevice", 1}, Same(1), {0, "DisableDevice", 1}, Same(4)}}},
    {"Resume", Op::Resume, {{Same(2), Same(0), Same(2), Same(2), Same(2), Same(2), {0, "ConnectToDevice", 1}}}},
    {"Initialise",
     Op::Initialise,
     {{Same(2), {0, "InitialiseDevice", 3}, Same(1), {0, "ReinitialiseDevice", 3}, Same(2), Same(2), Same(4)}}},
    {"GetProperties", Op::GetProperties, {{Same(2), Same(0), Same(0), Same(0), Same(0), Same(0), Same(0)}}},
    {"GetToolStatus", Op::GetToolStatus, {{Same(2), Same(0), Same(0), Same(0), Same(0), Same(0), Same(4)}}},
    {"Fail",
     Op::Fail,
     {{{0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}}}},
    {"AsynchronousFail",
     Op::AsynchronousFail,
     {{{0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}, {0, "", 6}}}},
    {"DeviceChange", Op::DeviceChange, {{Same(0), Same(0), Same(0), Same(0), Same(0), Same(0), Same(0)}}},
    {"AsynchronousDisconnect",
     Op::AsynchronousDisconnect,
     {{Same(0), Same(0), Same(0), Same(0), Same(0), Same(0), Same(0)}}},
};

// Translates a driver state into the number the client sees in a state event. The mapping is not
// one to one: 3 and 5 are both reported as 3, and the error state 6 as 5.
constexpr uint32_t kLocaliserState[] = {0, 1, 2, 3, 4, 3, 5};

// The first parameter picks the row of kRows, the second the starting state.
class DriverCommandTable : public DriverFixture, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(DriverCommandTable, StatusHookAndEvents) {
  const Row& row = kRows[std::get<0>(GetParam())];
  const int32_t state = std::get<1>(GetParam());
  const Cell& cell = row.cells[static_cast<size_t>(state)];
  SCOPED_TRACE(std::string(row.name) + " in state " + std::to_string(state));
  ASSERT_NO_FATAL_FAILURE(Reach(state));

  // Declared outside the switch so that the name still exists when the posted command runs, which
  // may be after the switch has ended.
  const MString deviceName(u"Device 1");
  // Stays 0 for the operations that only queue work and return no status, and their rows expect 0.
  uint32_t status = 0;
  MString document;
  uint32_t toolStatus = 0;
  switch (row.op) {
    case Op::Connect: status = driver->Connect(); break;
    case Op::Disconnect: status = driver->Disconnect(); break;
    case Op::Block: status = driver->Block(); break;
    case Op::Unblock: status = driver->Unblock(); break;
    case Op::Disable: status = driver->Disable(); break;
    case Op::Resume: status = driver->Resume(); break;
    case Op::Initialise: status = Initialise(); break;
    case Op::GetProperties: status = driver->GetProperties(store, document); break;
    case Op::GetToolStatus: status = driver->GetToolStatus(store, toolStatus); break;
    case Op::Fail: status = driver->RunFail(); break;
    case Op::AsynchronousFail: {
      try {
        // Raised and caught on the spot to obtain an exception like the one a worker thread would
        // pass on.
        RaiseHookError(u"WorkerFailure");
      } catch (const MException& e) {
        // Despite its name this call takes the driver to state 6 from every state, as its row
        // says.
        driver->OnBenignAsynchronousError(e);
      }
      break;
    }
    case Op::DeviceChange: driver->PostDeviceChange(deviceName, store); break;
    case Op::AsynchronousDisconnect: driver->ScheduleShutdown(); break;
  }
  // Commands run in order: once a later one has run, the queued ones have too.
  MString flush;
  (void)driver->GetProperties(store, flush);

  // GetProperties suits as the flush because its own row expects no hook, no state change and no
  // error event in any state. Its status is ignored, since it is refused in state 0.
  EXPECT_EQ(status, cell.status);
  const int32_t end = cell.end < 0 ? state : cell.end;
  EXPECT_EQ(driver->GetState(), end);

  const std::vector<std::string> hooks = driver->Hooks();
  if (cell.hook[0] == '\0') {
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(hooks.empty()) << hooks.front();
  } else {
    // Comparing with a list of one also catches a hook that runs twice.
    EXPECT_EQ(hooks, std::vector<std::string>{cell.hook});
  }

  // A state event is due only when the state differs at the end. Fail in state 6 or Initialise in
  // state 3 leave and enter the same state and must send none.
  const std::vector<uint32_t> expectedStates =
      end != state ? std::vector<uint32_t>{kLocaliserState[end]} : std::vector<uint32_t>{};
  EXPECT_EQ(sender.StateChanges(), expectedStates);

  // Two sources of error events: a command that answers 4, and a worker error, whose status stays
  // 0. The Fail operation changes the state but sends no error event itself.
  const bool errorEvent = cell.status == 4 || row.op == Op::AsynchronousFail;
  const std::vector<MException> errors = sender.Errors();
  // Must be fatal, because errors[0] is read next.
  ASSERT_EQ(errors.size(), errorEvent ? 1u : 0u);
  if (cell.status == 4) {
    // Within this table a 4 arises only in state 6, where a command is turned down because of the
    // earlier failure.
    EXPECT_EQ(RootCode(errors[0]), kFailedPreviously);
  }
  if (row.op == Op::GetProperties && status == 0) {
    EXPECT_NE(document.Str().find(u"TestDriver"), std::u16string::npos);
  }
  if (row.op == Op::GetToolStatus && status == 0) {
    EXPECT_EQ(toolStatus, 7u);
  }
  if (row.op == Op::DeviceChange) {
    // Without a connection the posted change is dropped silently; in every other state it produces
    // one event.
    EXPECT_EQ(sender.DeviceChangeCount(), state == 0 ? 0u : 1u);
  }
  // ScheduleShutdown works through the disconnector, and nothing else in the table may call it.
  EXPECT_EQ(disconnector->count.load(), row.op == Op::AsynchronousDisconnect ? 1 : 0);
}

// Range excludes its end, so this covers rows 0 to 12 and states 0 to 6, which makes 91 cases. The
// 13 must equal the number of rows: a smaller value skips rows, a larger one reads past the array.
INSTANTIATE_TEST_SUITE_P(AllCommandsAllStates, DriverCommandTable,
                         ::testing::Combine(::testing::Range(0, 13), ::testing::Range(0, 7)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                           // Test names may hold only letters, digits and underscores, so the row
                           // names must keep to that. The first case is called Connect_State0.
                           return std::string(kRows[std::get<0>(info.param)].name) + "_State" +
                                  std::to_string(std::get<1>(info.param));
                         });

// ---- failures ----

TEST_F(DriverFixture, FailingHookSendsOneErrorThenErrorStateAndLaterRefusal) {
  driver->SetMode("ConnectToDevice", HookMode::Fail);
  EXPECT_EQ(driver->Connect(), 4u);

  std::vector<MException> errors = sender.Errors();
  ASSERT_EQ(errors.size(), 1u);
  // The root is the error where it arose in the hook; the command that was running adds the
  // second.
  ASSERT_EQ(errors[0].GetErrorCount(), 2);
  EXPECT_EQ(RootCode(errors[0]), u"TestDriver.Hook:DeviceFailure");
  EXPECT_EQ(LastCode(errors[0]), u"MCommandConnect.Execute");
  // The client's number for the driver's error state 6.
  EXPECT_EQ(sender.StateChanges(), std::vector<uint32_t>{5});
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kError);
  // The failed transition left Disconnected without entering Idle; Fail then left it again.
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Disconnected", "ConnectToDevice", "exit:Disconnected",
                                                     "entry:Error"}));

  sender.Clear();
  driver->ClearLog();
  // The hook is still set to fail, but the empty log below shows that this refusal came before any
  // hook ran.
  EXPECT_EQ(driver->Connect(), 4u);
  errors = sender.Errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(RootCode(errors[0]), kFailedPreviously);
  EXPECT_EQ(LastCode(errors[0]), u"MCommandConnect.Execute");
  EXPECT_TRUE(sender.StateChanges().empty());
  EXPECT_TRUE(driver->Log().empty());
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kError);

  // Refused by state, not failed: no trace with the client.
  EXPECT_EQ(driver->Block(), 2u);
  // Still the one event from the second Connect, since the sender was cleared before it.
  EXPECT_EQ(sender.Errors().size(), 1u);

  // Releasing the device works after a failed connection.
  EXPECT_EQ(driver->Disconnect(), 0u);
  EXPECT_EQ(driver->Hooks(), std::vector<std::string>{"DisconnectFromDevice"});
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kDisconnected);
}

TEST_F(DriverFixture, FailingReinitialiseLeavesReadyThenGoesToError) {
  ASSERT_NO_FATAL_FAILURE(Reach(3));
  driver->SetMode("ReinitialiseDevice", HookMode::Fail);
  MTriggerProperties client;
  // The value 1234 is neither the default 4000 nor the driver's chosen 5000, so overwriting from
  // either source would be noticed.
  client.SetMinPulseWidth(1234);
  EXPECT_EQ(Initialise(client), 4u);
  // Ready is left twice: once for the attempted transition to itself, whose hook fails before the
  // entry, and once more on the way to Error.
  EXPECT_EQ(driver->Log(),
            (std::vector<std::string>{"exit:Ready", "ReinitialiseDevice", "exit:Ready", "entry:Error"}));
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(LastCode(sender.Errors()[0]), u"MCommandInitialise.Execute");
  EXPECT_EQ(sender.StateChanges(), std::vector<uint32_t>{5});
  // A failed Initialise leaves the client's object alone.
  EXPECT_EQ(client.GetMinPulseWidth(), 1234u);
  EXPECT_EQ(client.GetMaxTriggerFrequency(), 0.0);
}

TEST_F(DriverFixture, InitialiseHandsTriggerPropertiesToClient) {
  ASSERT_NO_FATAL_FAILURE(Reach(1));
  MTriggerProperties client;
  // A frequency other than the fixture's default of 100 shows that the caller's value reaches the
  // driver.
  EXPECT_EQ(Initialise(client, 120.0), 0u);
  EXPECT_EQ(driver->lastFrequency.load(), 120.0);
  EXPECT_EQ(client.GetMinTriggerFrequency(), 10.0);
  EXPECT_EQ(client.GetMaxTriggerFrequency(), 250.0);
  EXPECT_EQ(client.GetMaxReconstructedPositions(), 3u);
  EXPECT_EQ(client.GetTriggerActiveState(), 1u);
  EXPECT_EQ(client.GetMinPulseWidth(), 5000u);
  EXPECT_EQ(sender.StateChanges(), std::vector<uint32_t>{3});

  // Again while Ready: the driver's re-initialisation, no state-change event.
  sender.Clear();
  driver->chosen.SetMaxTriggerFrequency(500.0);
  EXPECT_EQ(Initialise(client, 60.0), 0u);
  // The log was not cleared after the first Initialise, so both hooks appear: the first call left
  // Idle, the second found the driver in Ready.
  EXPECT_EQ(driver->Hooks(), (std::vector<std::string>{"InitialiseDevice", "ReinitialiseDevice"}));
  EXPECT_EQ(driver->lastFrequency.load(), 60.0);  // the new parameters
  EXPECT_TRUE(sender.StateChanges().empty());
  // The second Initialise fills the client's object again and does not leave the values of the
  // first in place.
  EXPECT_EQ(client.GetMaxTriggerFrequency(), 500.0);
}

TEST_F(DriverFixture, ForbiddenTransitionsNameFromAndTo) {
  struct Case {
    int32_t from;
    int32_t target;
    const char16_t* fromName;
    const char16_t* toName;
  };
  const Case cases[] = {
      {3, 2, u"Ready", u"Busy"},
      {2, 3, u"Busy", u"Measuring"},
      {4, 1, u"Interrupted", u"Idle"},
      {0, 2, u"Disconnected", u"Busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Each case ends in the error state, so the next one needs a new driver.
    driver = std::make_unique<TestDriver>(&sender, disconnector);
    ASSERT_NO_FATAL_FAILURE(Reach(c.from));
    // Unlike a client command refused with 2, a forbidden transition counts as a failure: it
    // returns 4, sends an error event and leaves the driver in Error.
    EXPECT_EQ(driver->RequestState(c.target), 4u);
    const std::vector<MException> errors = sender.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(RootCode(errors[0]), kForbidden);
    EXPECT_EQ(Parameter(errors[0], 0, u"from"), c.fromName);
    EXPECT_EQ(Parameter(errors[0], 0, u"to"), c.toName);
    EXPECT_EQ(LastCode(errors[0]), u"MCommandRequestState.Execute");
    // The transition is rejected before it touches the device.
    EXPECT_TRUE(driver->Hooks().empty());
    EXPECT_EQ(driver->GetState(), MDeviceDriver::kError);
  }
}

TEST_F(DriverFixture, TransitionRunsExitHookEventEntryInThatOrder) {
  // Writes the sender's events into the driver's own log, because the order between hooks and
  // events cannot be seen from two separate lists.
  sender.trace = [this](const std::string& entry) { driver->Record(entry); };
  EXPECT_EQ(driver->Connect(), 0u);
  EXPECT_EQ(Initialise(), 0u);
  EXPECT_EQ(driver->Disable(), 0u);
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Disconnected", "ConnectToDevice", "event:1", "entry:Idle",
                                                     "exit:Idle", "InitialiseDevice", "event:3", "entry:Ready",
                                                     "exit:Ready", "DisableDevice", "event:1", "entry:Idle"}));
  // The callback uses the driver, so it is removed before TearDown destroys the driver.
  sender.trace = nullptr;
}

TEST_F(DriverFixture, AllowedTransitionsWithoutHooks) {
  // Interrupted to Ready, and each state to itself where allowed, run no hook.
  ASSERT_NO_FATAL_FAILURE(Reach(4));
  EXPECT_EQ(driver->RequestState(3), 0u);
  EXPECT_TRUE(driver->Hooks().empty());
  EXPECT_EQ(sender.StateChanges(), std::vector<uint32_t>{3});

  // Brings the driver from Ready to Idle, the starting point for the transition to itself.
  ASSERT_EQ(driver->Disable(), 0u);
  driver->ClearLog();
  sender.Clear();
  // Exit and entry run even when the state stays the same, but the client hears nothing.
  EXPECT_EQ(driver->RequestState(1), 0u);
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Idle", "entry:Idle"}));
  EXPECT_TRUE(sender.StateChanges().empty());
}

TEST_F(DriverFixture, SpontaneousErrorStopsAllFurtherCommands) {
  ThreadErrorSink finalHandler;
  driver = std::make_unique<TestDriver>(&sender, disconnector, &finalHandler);
  ASSERT_NO_FATAL_FAILURE(Reach(1));

  // A failing asynchronous command goes to the driver's spontaneous-error handler.
  store.fail = true;
  const MString deviceName(u"Device 1");
  driver->PostDeviceChange(deviceName, store);
  // The command runs on the driver's own thread, so the test polls for the event instead of
  // expecting it at once.
  ASSERT_TRUE(Eventually([&] { return sender.Errors().size() == 1; }));
  EXPECT_EQ(RootCode(sender.Errors()[0]), u"TestDriver.Hook:StoreFailed");
  EXPECT_EQ(LastCode(sender.Errors()[0]), u"MCommandDeviceChange.Execute");
  EXPECT_EQ(finalHandler.count.load(), 1);
  // The store works again, so the refusals of GetProperties and GetToolStatus below can only come
  // from the stopped processor.
  store.fail = false;

  MTriggerProperties client;
  MString document;
  uint32_t toolStatus = 0;
  const std::function<uint32_t()> operations[] = {
      [&] { return driver->Connect(); },
      [&] { return driver->Disconnect(); },
      [&] { return driver->Block(); },
      [&] { return driver->Unblock(); },
      [&] { return driver->GetProperties(store, document); },
      [&] { return driver->GetToolStatus(store, toolStatus); },
      [&] { return Initialise(client); },
      [&] { return driver->Disable(); },
      [&] { return driver->Resume(); },
  };
  size_t expectedErrors = 1;
  for (const auto& operation : operations) {
    // Even operations that the table accepts in Idle, such as Disconnect and Unblock, now answer
    // 4.
    EXPECT_EQ(operation(), 4u);
    const std::vector<MException> errors = sender.Errors();
    // Every refused operation adds one event, so the nine calls take the total from 1 to 10.
    ASSERT_EQ(errors.size(), ++expectedErrors);
    EXPECT_EQ(RootCode(errors.back()), kProcessorStopped);
  }
  // Entering the error state would itself take a command, and none can run any more, so the state
  // stays at Idle and no state event is sent.
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);
  EXPECT_TRUE(sender.StateChanges().empty());
  EXPECT_TRUE(driver->Hooks().empty());
  // Queued work has no status to return, so the refusal is raised to the caller.
  EXPECT_EQ(RootCodeRaisedBy([&] { driver->ScheduleShutdown(); }), kQueueStopped);
  EXPECT_EQ(RootCodeRaisedBy([&] { driver->PostDeviceChange(deviceName, store); }), kQueueStopped);
}

TEST_F(DriverFixture, CrashOnAFrameworkThreadStopsTheDriverAndReachesTheFinalHandler) {
  ThreadErrorSink finalHandler;
  driver = std::make_unique<TestDriver>(&sender, disconnector, &finalHandler);
  ASSERT_NO_FATAL_FAILURE(Reach(1));

  // Passes no exception, as when the cause is unknown; the driver then reports an error of its
  // own.
  driver->OnUnhandledException(nullptr);

  EXPECT_EQ(finalHandler.count.load(), 1);
  // The same single report is also counted as a crash, which the failing command in the previous
  // test does not check.
  EXPECT_EQ(finalHandler.crashes.load(), 1);
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(RootCode(sender.Errors()[0]), u"MDeviceDriver.OnUnhandledException");
  // No command was running, so no command name is added after the root.
  EXPECT_EQ(sender.Errors()[0].GetErrorCount(), 1);
  EXPECT_EQ(driver->Connect(), 4u);
  EXPECT_EQ(RootCode(sender.Errors().back()), kProcessorStopped);
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kIdle);
}

TEST_F(DriverFixture, WorkerErrorInErrorStateSendsOnlyTheErrorEvent) {
  ASSERT_NO_FATAL_FAILURE(Reach(6));
  try {
    RaiseHookError(u"WorkerFailure");
  } catch (const MException& e) {
    driver->OnBenignAsynchronousError(e);
  }
  MString flush;
  (void)driver->GetProperties(store, flush);
  // The worker's error is still reported although the driver had already failed.
  EXPECT_EQ(sender.Errors().size(), 1u);
  EXPECT_TRUE(sender.StateChanges().empty());
  // The driver leaves and enters Error again, which the client cannot see because the state number
  // does not change.
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Error", "entry:Error"}));
}

// ---- shutdown ----

TEST_F(DriverFixture, ShutdownFromReadyDisconnectsTheDeviceWithoutEvents) {
  ASSERT_NO_FATAL_FAILURE(Reach(3));
  driver->Shutdown(true);
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Ready", "DisconnectFromDevice", "entry:Disconnected"}));
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kDisconnected);
  // The driver went from Ready to Disconnected without telling the client. The Disconnect command
  // makes the same move but does send a state event.
  EXPECT_TRUE(sender.StateChanges().empty());
  EXPECT_TRUE(sender.Errors().empty());
  // Its disconnect command ran before the processor stopped.
  EXPECT_EQ(disconnector->count.load(), 1);

  EXPECT_EQ(driver->Connect(), 4u);
  // The sender stays in use after Shutdown: a late command is still answered with an error event.
  ASSERT_EQ(sender.Errors().size(), 1u);
  EXPECT_EQ(RootCode(sender.Errors()[0]), kProcessorStopped);
}

TEST_F(DriverFixture, ShutdownEndsDisconnectedEvenWhenTheHookFails) {
  ASSERT_NO_FATAL_FAILURE(Reach(1));
  driver->SetMode("DisconnectFromDevice", HookMode::Fail);
  driver->Shutdown(true);
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kDisconnected);
  // The entry runs although the hook failed. In an ordinary transition a failing hook leads to
  // Error instead.
  EXPECT_EQ(driver->Log(), (std::vector<std::string>{"exit:Idle", "DisconnectFromDevice", "entry:Disconnected"}));
  // The hook's failure is not passed on to the client.
  EXPECT_TRUE(sender.Errors().empty());
}

// ---- concurrency ----

TEST_F(DriverFixture, CallersWaitInTurnWhileGetStateDoesNot) {
  // Holds the hook until Release is called, so the command thread is certainly occupied during the
  // checks.
  driver->SetMode("ConnectToDevice", HookMode::Block);
  // The value 99 is no status used here, so a call that never returned one would fail the check.
  uint32_t connectStatus = 99;
  uint32_t blockStatus = 99;
  std::thread connecting([&] { connectStatus = driver->Connect(); });
  // Waits until Connect is inside its hook, which guarantees that Connect comes first and Block
  // second.
  ASSERT_TRUE(Eventually([&] { return driver->IsBlocked(); }));
  // Block is refused with 2 in state 0, so the status 0 expected below proves that it ran only
  // after Connect had finished.
  std::thread blocking([&] { blockStatus = driver->Block(); });
  // The command thread is busy: the state is read without it.
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kDisconnected);
  driver->Release();
  // Both threads are joined before their statuses are read, as the variables have no other
  // synchronisation.
  connecting.join();
  blocking.join();
  EXPECT_EQ(connectStatus, 0u);
  EXPECT_EQ(blockStatus, 0u);
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kBusy);
  EXPECT_EQ(sender.StateChanges(), (std::vector<uint32_t>{1, 2}));
}

// ---- helpers ----

TEST(DriverMapping, LocaliserStates) {
  for (int32_t state = 0; state < 7; ++state)
    EXPECT_EQ(MDeviceDriver::DeviceDriverStateToLocaliserState(state), kLocaliserState[state]);
  // The values just outside either end of the range must raise instead of being mapped.
  for (int32_t state : {7, -1}) {
    try {
      (void)MDeviceDriver::DeviceDriverStateToLocaliserState(state);
      ADD_FAILURE() << "no raise for " << state;
    } catch (const MException& e) {
      EXPECT_EQ(RootCode(e), u"MDeviceDriver.DeviceDriverStateToLocaliserState:Unexpected");
    }
  }
}

TEST(DriverStatusHelper, RecognisersCompareTheRootCodeExactly) {
  // Calls a function that is expected to raise and hands back its exception. If nothing is raised,
  // the result is an empty exception, which IsBlocked rejects, as the last check here shows.
  auto raised = [](void (*raise)()) {
    try {
      raise();
    } catch (const MException& e) {
      return e;
    }
    return MException();
  };
  const MException blocked = raised(&MDeviceDriverStatusHelper::RaiseBlocked);
  EXPECT_EQ(RootCode(blocked), u"MDeviceDriverStatusHelper.RaiseBlocked:InUse");
  EXPECT_TRUE(MDeviceDriverStatusHelper::IsBlocked(blocked));
  EXPECT_FALSE(MDeviceDriverStatusHelper::IsPrecondition(blocked));
  EXPECT_TRUE(MDeviceDriverStatusHelper::IsPrecondition(raised(&MDeviceDriverStatusHelper::RaisePrecondition)));
  EXPECT_TRUE(
      MDeviceDriverStatusHelper::IsFailedPreviously(raised(&MDeviceDriverStatusHelper::RaiseFailedPreviously)));

  // Another case of the same text, or the code further down the chain, is no refusal.
  EXPECT_FALSE(MDeviceDriverStatusHelper::IsBlocked(MException(MError(u"MDeviceDriverStatusHelper.RaiseBlocked:inUse"))));
  // The first error is the root. The blocked code is added behind it and so must not count,
  // although it is present in the chain.
  MException later(MError(u"Other.Root:Cause"));
  later.Add(MError(u"MDeviceDriverStatusHelper.RaiseBlocked:InUse"));
  EXPECT_FALSE(MDeviceDriverStatusHelper::IsBlocked(later));
  EXPECT_FALSE(MDeviceDriverStatusHelper::IsBlocked(MException()));
}

TEST_F(DriverFixture, SetLocaleFailureIsNoErrorEvent) {
  // No satellite exists for either culture here.
  EXPECT_EQ(driver->SetLocale(u"xx-XX"), 4u);
  EXPECT_EQ(driver->SetLocale(u"../x"), 4u);
  EXPECT_TRUE(sender.Errors().empty());
}

}  // namespace
