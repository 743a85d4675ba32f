// What the hooks refuse before they touch the server: parameters of the wrong kind and a
// connect without anyone to report to.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Sextant/Hooks/MOcmmCommunicationFactory.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/Exceptions.h"
#include "tests/support/TempRoot.h"

namespace {

using communication_test::DriverDouble;
using test_support::CaughtFrom;
using test_support::CodeAt;
using test_support::RootCode;

// Builds an engine with neither a measurement-event helper nor a button dispatch (the two null
// arguments), since the calls tested here are refused before either would matter.
class HookParameters : public ::testing::Test {
 protected:
  test_support::TempRoot root;
  DriverDouble driver;
  // Takes the address of `driver`, so it must stay declared after it: members are destroyed in
  // reverse order and the engine goes first.
  MOcmmCommunicationWithHooks communication{&driver, &driver, nullptr, nullptr};
  MOcmmStaticSettings staticSettings;
  MOcmmMeasurementSettings measurementSettings;
};

TEST_F(HookParameters, WrongKindsOfParametersAreRefusedBeforeAnythingRuns) {
  // Raised before the hook uses the engine, so they may run on the test's thread.
  MOcmmCommunicationHooks& hooks = communication.Hooks();
  // Both objects are properly built, so a refusal can only come from handing them to the wrong
  // hook.
  MOcmmCommunicationConnectionParameters connection(staticSettings, &driver);
  MOcmmCommunicationMeasurementParameters measurement(measurementSettings, nullptr, nullptr, nullptr);
  struct Row {
    std::function<void()> call;
    std::u16string code;
  };
  // The calls capture the locals above by reference and run only in the loop below, so those must
  // outlive the table.
  const std::vector<Row> rows = {
      {[&] { hooks.ConnectToHardware(nullptr); }, u"MOcmmCommunication.ConnectToHardware:InvalidParameters"},
      {[&] { hooks.ConnectToHardware(&measurement); }, u"MOcmmCommunication.ConnectToHardware:InvalidParameters"},
      {[&] { hooks.StartMeasurement(nullptr); }, u"MOcmmCommunication.StartMeasurement:InvalidParameters"},
      {[&] { hooks.StartMeasurement(&connection); }, u"MOcmmCommunication.StartMeasurement:InvalidParameters"},
      {[&] { hooks.DisconnectFromHardware(&connection); },
       u"MOcmmCommunication.DisconnectFromHardware:InvalidParameters"},
  };
  for (const Row& row : rows) EXPECT_EQ(RootCode(CaughtFrom(row.call)), row.code);
}

TEST_F(HookParameters, ConnectWithoutDeviceEventConsumerFailsAndLeavesTheEngineInError) {
  // The driver given at construction does not stand in for the null consumer passed here. The root
  // code names that cause, while the last code is the one Connect puts around it.
  const MException e = CaughtFrom([&] { communication.Connect(staticSettings, nullptr); });
  EXPECT_EQ(RootCode(e), u"MOcmmCommunication.ConnectToHardware:MissingDeviceEventConsumer");
  EXPECT_EQ(test_support::LastCode(e), u"MOcmmCommunication.Connect:CommandConnect");
  EXPECT_EQ(communication.Engine().GetCurrentState(), IOcmmCommunicationStateMachine::kError);
}

}  // namespace
