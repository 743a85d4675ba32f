// The class names that the adapters, property documents, static settings and the
// measurement-event helper register at start-up: an event dump prints them by name.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "ComTriggerPropertiesWrapper.h"
#include "MCycleConsumerSamplingToolWrapper.h"
#include "MDiagnostics.h"
#include "MException.h"
#include "MMeasurementEventHelper.h"
#include "MMeasurementEventSettings.h"
#include "MOcmmStaticSettings.h"
#include "MPropertiesHelper.h"
#include "support/Events.h"

namespace {

using test_support::DumpEvents;

TEST(ClassNameRegistrationTest, RaisedErrorsShowTheirClassByName) {
  struct Case {
    std::function<void()> raise;
    const char* expected;
  };
  const Case cases[] = {
      {[] { MMeasurementEventHelper<void*>().AddMeasurementEventConsumer(nullptr); },
       "% Root_error MeasurementEventConsumerIsNull in_class MMeasurementEventHelper at AddMeasurementEventConsumer"},
      {[] { MMeasurementEventSettings::GroupingToString(9); },
       "% Root_error IncorrectGrouping in_class MMeasurementEventSettings at GroupingToString"},
      {[] { MPropertiesHelper(nullptr, nullptr).ReadXML(MString(u"<Properties/>")); },
       "% Root_error ReadImpTagged in_class MPropertiesHelper at ReadXML"},
      {[] { MOcmmStaticSettings().ReadFromFile(MString(u"/nonexistent/OcmmStaticSettings.mxml")); },
       "% Root_error OpenFile in_class MStaticSettingsBase at ReadFromFile"},
      {[] { ComTriggerPropertiesWrapper wrapper{ComPtr<IUnknown>()}; },
       "% Root_error ArgumentNull in_class ComTriggerPropertiesWrapper at ComTriggerPropertiesWrapper"},
      {[] { MCycleConsumerSamplingToolWrapper wrapper{ComPtr<IUnknown>()}; },
       "% Root_error ArgumentNull in_class MCycleConsumerSamplingToolWrapper at MCycleConsumerSamplingToolWrapper"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DumpEvents();  // start from an empty ring
    EXPECT_THROW(c.raise(), MException);
    const std::string events = DumpEvents();
    EXPECT_NE(events.find(c.expected), std::string::npos) << events;
  }
}

}  // namespace
