// The class names that the driver framework's units register at start-up: an event
// dump prints them by name, never as "(unknown)".
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "DeviceDriver/ComTriggerPropertiesWrapper.h"
#include "tests/DeviceDriver/DriverTestDoubles.h"
#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/MCycleConsumerSamplingToolWrapper.h"
#include "DeviceDriver/MDeviceDriverStatusHelper.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "DeviceDriver/MStaticSettingsBase.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "tests/support/Events.h"

namespace {

using namespace DriverTest;
using test_support::DumpEvents;

// The smallest static settings a driver could have.
class EmptySettings : public MTaggedSettingsListWithVer<EmptySettings, uint32_t>,
                      public MLocalizerStaticSettingsBase<EmptySettings> {
 public:
  // Makes the framework's classes raise errors or run commands and searches the event dump for the
  // line that names the class. The first test needs no driver: it calls the units directly, with
  // EmptySettings standing for a driver's settings. The second gives each case its own driver,
  // lets act work on it and reads the dump after the driver is gone. Both clear the events before
  // a case, so that a line left by an earlier one cannot satisfy it.
  static const char16_t* FolderName() { return u"Empty"; }
  static const char16_t* FileName() { return u"EmptyStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVEmptyStaticSettings"; }
  EmptySettings() : MTaggedSettingsListWithVer<EmptySettings, uint32_t>(1) {}
};

TEST(ClassNameRegistrationTest, RaisedErrorsShowTheirClassByName) {
  struct Case {
    std::function<void()> raise;
    const char* expected;
  };
  // Each call is given something it must refuse: a null pointer, a grouping of 9, a missing file
  // or a call that always raises. The settings case reports MStaticSettingsBase and not
  // EmptySettings, because the name belongs to the shared base code that raises the error.
  const Case cases[] = {
      {[] { MMeasurementEventHelper<void*>().AddMeasurementEventConsumer(nullptr); },
       "% Root_error MeasurementEventConsumerIsNull in_class MMeasurementEventHelper at AddMeasurementEventConsumer"},
      {[] { MMeasurementEventSettings::GroupingToString(9); },
       "% Root_error IncorrectGrouping in_class MMeasurementEventSettings at GroupingToString"},
      {[] { MPropertiesHelper(nullptr, nullptr).ReadXML(MString(u"<Properties/>")); },
       "% Root_error ReadImpTagged in_class MPropertiesHelper at ReadXML"},
      {[] { EmptySettings().ReadFromFile(MString(u"/nonexistent/EmptyStaticSettings.mxml")); },
       "% Root_error OpenFile in_class MStaticSettingsBase at ReadFromFile"},
      {[] { ComTriggerPropertiesWrapper wrapper{ComPtr<IUnknown>()}; },
       "% Root_error ArgumentNull in_class ComTriggerPropertiesWrapper at ComTriggerPropertiesWrapper"},
      {[] { MCycleConsumerSamplingToolWrapper wrapper{ComPtr<IUnknown>()}; },
       "% Root_error ArgumentNull in_class MCycleConsumerSamplingToolWrapper at MCycleConsumerSamplingToolWrapper"},
      {[] { MDeviceDriverStatusHelper::RaisePrecondition(); },
       "% Root_error CommandNotAvailableInCurrentState in_class MDeviceDriverStatusHelper at RaisePrecondition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DumpEvents();  // start from an empty ring
    // The exception is caught here, so the dump can be read afterwards and still holds the event
    // written when it was raised.
    EXPECT_THROW(c.raise(), MException);
    const std::string events = DumpEvents();
    EXPECT_NE(events.find(c.expected), std::string::npos) << events;
  }
}

// Each case drives a fresh driver (its command and status threads included) from
// construction to destruction; the dump of that life must name the class, and no
// event of it may name an unregistered one.
TEST(ClassNameRegistrationTest, DriverEventsShowTheirClassByName) {
  // Without this the events of the test's own command would print as "(unknown)" and fail the last
  // check of every case that calls RequestState.
  RegisterClassName(MCommandRequestState::kClassName);  // the test's own command
  struct Case {
    std::function<void(TestDriver&, TestPropertyStore&)> act;
    const char* expected;
  };
  const auto none = [](TestDriver&, TestPropertyStore&) {};
  // The expected text is one line of the dump and need not be the last. RequestState with kBusy
  // therefore serves two cases: one looks for the forbidden transition, the other for the fail
  // command that comes after it.
  const Case cases[] = {
      {none, "% Construction in_class MDeviceDriver at MDeviceDriver"},
      {none, "% Scope_push in_class MDeviceDriverStatusMessage at ThreadFunction"},
      {[](TestDriver& d, TestPropertyStore&) { d.RequestState(MDeviceDriver::kBusy); },
       "% Root_error Forbidden in_class MDeviceDriverState at TransitionTo"},
      {[](TestDriver& d, TestPropertyStore&) { d.Connect(); }, "% Scope_push in_class MCommandConnect at Execute"},
      {[](TestDriver& d, TestPropertyStore&) { d.Disconnect(); },
       "% Scope_push in_class MCommandDisconnect at Execute"},
      {[](TestDriver& d, TestPropertyStore&) { d.Block(); }, "% Scope_push in_class MCommandBlock at Execute"},
      {[](TestDriver& d, TestPropertyStore&) { d.Unblock(); }, "% Scope_push in_class MCommandUnblock at Execute"},
      {[](TestDriver& d, TestPropertyStore&) { d.Disable(); }, "% Scope_push in_class MCommandDisable at Execute"},
      {[](TestDriver& d, TestPropertyStore&) { d.Resume(); }, "% Scope_push in_class MCommandResume at Execute"},
      {[](TestDriver& d, TestPropertyStore&) {
         MTriggerProperties client;
         d.Initialise(u"<MeasurementSettings/>", u"<EventSettings/>", 100.0, client, nullptr);
       },
       "% Scope_push in_class MCommandInitialise at Execute"},
      {[](TestDriver& d, TestPropertyStore& store) {
         MString document;
         d.GetProperties(store, document);
       },
       "% Scope_push in_class MCommandGetProperties at Execute"},
      {[](TestDriver& d, TestPropertyStore& store) {
         uint32_t status = 0;
         d.GetToolStatus(store, status);
       },
       "% Scope_push in_class MCommandGetToolStatus at Execute"},
      // A failed command sends its error and then fails the driver.
      {[](TestDriver& d, TestPropertyStore&) { d.RequestState(MDeviceDriver::kBusy); },
       "% Scope_push in_class MCommandFail at Execute"},
      // Asynchronous commands are waited for behind a synchronous one.
      {[](TestDriver& d, TestPropertyStore&) {
         // The order of the two calls matters: Unblock has to be queued behind the asynchronous
         // command, since only then does its return show that the command before it was run.
         d.OnBenignAsynchronousError(MException());
         d.Unblock();
       },
       "% Scope_push in_class MCommandAsynchronousFail at Execute"},
      {[](TestDriver& d, TestPropertyStore& store) {
         // Static, so that the name outlives this lambda and the reference stays valid whenever
         // the command thread uses it.
         static const MString kDeviceName(u"TestDevice");  // the command keeps a reference
         d.Connect();
         d.PostDeviceChange(kDeviceName, store);
         d.Unblock();
       },
       "% Scope_push in_class MCommandDeviceChange at Execute"},
      {[](TestDriver& d, TestPropertyStore&) {
         d.ScheduleShutdown();
         d.Unblock();
       },
       "% Scope_push in_class MCommandAsynchronousDisconnect at Execute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // The sender and the store are declared outside the block of the driver and so outlive it; its
    // threads may use them until its destructor is done.
    RecordingSender sender;
    TestPropertyStore store;
    // Cleared right before the driver is built, because the first case looks for the event of its
    // construction.
    DumpEvents();
    {
      TestDriver driver(&sender, std::make_shared<CountingDisconnector>());
      c.act(driver, store);
    }
    // Read only after the block has destroyed the driver, so that the events of its threads and of
    // its destruction are in the dump as well.
    const std::string events = DumpEvents();
    EXPECT_NE(events.find(c.expected), std::string::npos) << events;
    // This covers the whole dump and not just the expected line, so a class left unregistered
    // fails every case in which it writes an event.
    EXPECT_EQ(events.find("in_class (unknown)"), std::string::npos) << events;
  }
}

}  // namespace
