// Button events through the dispatcher and the measurement-event helper into tactile
// scan-line events, and the grouping settings that steer them.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/BasicLib/MStringPrinter.h"
#include "DeviceDriver/MButtonEventDispatch.h"
#include "BasicLib/MException.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "DeviceDriver/MMeasurementEventHelper.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "tests/support/Exceptions.h"

namespace {

using Event = MButtonEvent<void*>;

using test_support::CaughtFrom;
using test_support::LastCode;
using test_support::LastParameter;

// The grouping is inserted as it stands, without escaping or trimming, so a caller can pass wrong
// values such as "Both " with its trailing space.
MString EventSettings(const char* grouping) {
  return MString(std::string("<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version>"
                             "<Grouping type=\"string\">") +
                 grouping + "</Grouping></MeasurementEventSettings></MFilerTaggedXml>");
}

// The driver as Sextant wires it: consumer of forwarded button events and of scan-line
// events; it writes down what reaches it.
class RecordingDriver : public IButtonEventConsumer<void*>, public IMeasurementEventConsumer {
 public:
  void OnButtonEvent(const Event& event) override {
    // An entry reads button id, then event kind: "button0:2" is a LongDown of button 0. Scan-line
    // events are logged as plain words, so one list shows the order of both sorts of event.
    log.push_back("button" + std::to_string(event.ButtonId) + ":" + std::to_string(event.Event));
  }
  void OnStartTactileScanning() override { log.push_back("start"); }
  void OnStopTactileScanning() override { log.push_back("stop"); }
  std::vector<std::string> log;
};

// Joins the three objects into one chain: Press feeds the dispatcher, the dispatcher passes what
// its masks allow to the helper, and the helper either turns an event into a scan-line call or
// forwards it to the driver. Both kinds of output end in driver.log.
class MeasurementEventTest : public ::testing::Test {
 protected:
  // With the argument 1 the dispatcher serves buttons 0 and 1; an event for button 2 is ignored.
  MeasurementEventTest() : dispatch(1) {
    helper.SetButtonEventConsumer(&driver);
    helper.SetButtonStateHelper(&dispatch);
    helper.AddMeasurementEventConsumer(&driver);
  }

  // Enters at the dispatcher and not at the helper, so the masks apply to every simulated press.
  void Press(uint8_t button, int32_t kind) { dispatch.OnButtonEvent(Event{kind, nullptr, button}); }

  void StartTactile(const char* grouping) {
    // The grouping is set before the measurement starts, so it is already in force when the
    // measurement is initialized.
    helper.SetSettings(EventSettings(grouping));
    // The fixture has already added the driver as a consumer. Passing it again here makes no
    // second entry, or each start would be logged twice.
    helper.InitializeTactileMeasurement(true, &driver);
  }

  MMeasurementEventHelper<void*> helper;
  MButtonEventDispatch<void*> dispatch;
  RecordingDriver driver;
};

// In this grouping a ShortUp of button 0 switches the scan line on, and the next one switches it
// off. Down of button 0 leaves no trace, while its LongDown is forwarded as "button0:2". Button 1
// takes no part in scanning, so its Down and ShortUp both arrive as button events.
TEST_F(MeasurementEventTest, ScanningTogglesScanLinesWithShortUp) {
  StartTactile("Scanning");
  EXPECT_EQ(helper.GetGrouping(), kGroupingScanning);
  Press(0, ButtonEvent::Down);
  Press(0, ButtonEvent::ShortUp);
  EXPECT_TRUE(helper.IsScanLineActive());
  Press(0, ButtonEvent::Down);
  Press(0, ButtonEvent::ShortUp);
  Press(0, ButtonEvent::LongDown);
  Press(1, ButtonEvent::Down);
  Press(1, ButtonEvent::ShortUp);
  EXPECT_EQ(driver.log, (std::vector<std::string>{"start", "stop", "button0:2", "button1:0", "button1:1"}));
  EXPECT_FALSE(helper.IsScanLineActive());
}

// LongDown isn't a toggle in this grouping: two in a row log "start" twice. The first LongUp logs
// "stop" and ends the scan line, so the second finds none active and goes to the driver as
// "button0:3". ShortUp and DoubleDown have no scanning role here and are forwarded.
TEST_F(MeasurementEventTest, BothStartsWithLongDownAndStopsWithLongUp) {
  StartTactile("Both");
  Press(0, ButtonEvent::Down);  // dropped by the dispatcher
  Press(1, ButtonEvent::Down);
  Press(0, ButtonEvent::LongDown);
  Press(0, ButtonEvent::LongDown);
  Press(0, ButtonEvent::LongUp);
  Press(0, ButtonEvent::LongUp);  // no scan line: forwarded
  Press(0, ButtonEvent::ShortUp);
  Press(0, ButtonEvent::DoubleDown);
  EXPECT_EQ(driver.log, (std::vector<std::string>{"button1:0", "start", "start", "stop", "button0:3", "button0:1",
                                                  "button0:4"}));
}

TEST_F(MeasurementEventTest, SinglePointForwardsAllButDown) {
  StartTactile("SinglePoint");
  // Runs through kinds 0 to 5. Only kind 0, Down, is missing from the log, and no "start" or
  // "stop" appears.
  for (int32_t kind = 0; kind < ButtonEvent::kKindCount; ++kind) Press(0, kind);
  EXPECT_EQ(driver.log, (std::vector<std::string>{"button0:1", "button0:2", "button0:3", "button0:4", "button0:5"}));
}

// The measurement is never initialized here, so the grouping has no effect and the dispatcher's
// starting masks alone choose what reaches the driver.
TEST_F(MeasurementEventTest, OutsideTactileMeasurementOnlyTheMasksDecide) {
  Press(0, ButtonEvent::Down);
  Press(0, ButtonEvent::ShortUp);  // the initial mask lets only Down pass
  EXPECT_EQ(driver.log, (std::vector<std::string>{"button0:0"}));
}

TEST_F(MeasurementEventTest, EndingTactileMeasurementClearsTheScanLineWithoutStop) {
  StartTactile("Both");
  // Moves the index away from zero, so that the zero checked below proves a reset.
  helper.IncrementCycleIndex();
  Press(0, ButtonEvent::LongDown);
  ASSERT_TRUE(helper.IsScanLineActive());
  helper.InitializeTactileMeasurement(false, &driver);
  EXPECT_FALSE(helper.IsScanLineActive());
  EXPECT_FALSE(helper.IsTactileMeasurement());
  EXPECT_EQ(helper.GetCycleIndex(), 0u);
  // The scan line was active when the measurement ended, yet no "stop" is logged: a consumer can't
  // count on getting one in this case.
  EXPECT_EQ(driver.log, (std::vector<std::string>{"start"}));
  // 0x3F has six bits set, one for each event kind, so after the measurement both buttons let
  // everything through again.
  EXPECT_EQ(dispatch.GetMask(0), 0x3F);
  EXPECT_EQ(dispatch.GetMask(1), 0x3F);
  // The driver is no longer a measurement-event consumer.
  EXPECT_EQ(LastCode(CaughtFrom([&] { helper.FireOnStartTactileScanning(); })),
            u"MMeasurementEventHelper.FireOnStartTactileScanning:MeasurementEventConsumerNotSet");
}

TEST_F(MeasurementEventTest, GroupingSettings) {
  EXPECT_EQ(helper.GetGrouping(), kGroupingBoth);
  // An empty settings string is accepted without an error and leaves the grouping alone.
  helper.SetSettings(MString());
  EXPECT_EQ(helper.GetGrouping(), kGroupingBoth);

  struct Case {
    MString text;
    uint32_t grouping;           // after the call
    const char16_t* code;        // null: no error
    const char16_t* parameter;   // name of the parameter checked
    MString value;
  };
  const MString otherRoot(u"<Other><MeasurementEventSettings/></Other>");
  const MString noVersion(u"<MFilerTaggedXml><MeasurementEventSettings><Grouping type=\"string\">Scanning</Grouping>"
                          u"</MeasurementEventSettings></MFilerTaggedXml>");
  const MString noGrouping(u"<MFilerTaggedXml><MeasurementEventSettings><Version type=\"uint\">1</Version>"
                           u"</MeasurementEventSettings></MFilerTaggedXml>");
  // The cases share one helper and depend on their order. "SinglePoint" sets the grouping to 0,
  // and the five failing cases after it must all leave it at 0; the last case then moves it to 2.
  // The names are compared exactly, so neither a lower-case first letter nor a trailing space is
  // accepted.
  const Case cases[] = {
      {EventSettings("Scanning"), 1, nullptr, nullptr, MString()},
      {EventSettings("SinglePoint"), 0, nullptr, nullptr, MString()},
      // Both values must be there; the grouping stays as it was.
      {noGrouping, 0, u"MMeasurementEventHelper.SetSettings:SettingsCouldNotBeRead", u"Xml", noGrouping},
      {noVersion, 0, u"MMeasurementEventHelper.SetSettings:SettingsCouldNotBeRead", u"Xml", noVersion},
      {EventSettings("scanning"), 0, u"MMeasurementEventSettings.GroupingFromString:IncorrectGroupingString", u"String",
       MString(u"scanning")},
      {EventSettings("Both "), 0, u"MMeasurementEventSettings.GroupingFromString:IncorrectGroupingString", u"String",
       MString(u"Both ")},
      {otherRoot, 0, u"MMeasurementEventHelper.SetSettings:SettingsCouldNotBeRead", u"Xml", otherRoot},
      {EventSettings("Both"), 2, nullptr, nullptr, MString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(c.text.Str()));
    if (c.code == nullptr) {
      EXPECT_NO_THROW(helper.SetSettings(c.text));
    } else {
      const MException e = CaughtFrom([&] { helper.SetSettings(c.text); });
      EXPECT_EQ(LastCode(e), c.code);
      EXPECT_EQ(LastParameter(e, c.parameter), c.value);
    }
    // Checked after failures as well, so a call that raises an error must not have changed the
    // grouping first.
    EXPECT_EQ(helper.GetGrouping(), c.grouping);
  }
}

TEST(MeasurementEventGroupingTest, ParseNeedsAKnownCurrentGrouping) {
  MInFilerTaggedXml reader(EventSettings("Scanning"), u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  ASSERT_TRUE(pair.IntoElem(u"MeasurementEventSettings"));
  // 7 is no valid grouping, so finding it unchanged after the error shows that the output was not
  // written.
  uint32_t grouping = 7;
  // The last argument is the current grouping. It has to be convertible to text even though the
  // document holds a valid "Scanning", so 3 raises an error that names the value "3".
  const MException e = CaughtFrom([&] { ParseMeasurementEventGrouping(grouping, pair, 3); });
  EXPECT_EQ(LastCode(e), u"MMeasurementEventSettings.GroupingToString:IncorrectGrouping");
  EXPECT_EQ(LastParameter(e, u"Grouping"), MString(u"3"));
  EXPECT_EQ(grouping, 7u);
  EXPECT_TRUE(ParseMeasurementEventGrouping(grouping, pair, 2));
  EXPECT_EQ(grouping, kGroupingScanning);

  const MFilerTaggedPair nothing(nullptr, nullptr);
  // A pair with neither reader nor writer gives false. The output keeps the 1 from the call before
  // and doesn't take on the current grouping 0 passed here.
  EXPECT_FALSE(ParseMeasurementEventGrouping(grouping, nothing, 0));
  EXPECT_EQ(grouping, kGroupingScanning);
  EXPECT_EQ(MMeasurementEventSettings::GroupingToString(2), MString(u"Both"));
}

TEST_F(MeasurementEventTest, MisuseRaisesItsCodes) {
  struct Case {
    std::function<void(MMeasurementEventHelper<void*>&)> call;
    const char16_t* code;
  };
  RecordingDriver other;
  const Case cases[] = {
      {[](auto& h) { h.InitializeTactileMeasurement(true, nullptr); },
       u"MMeasurementEventHelper.InitializeTactileMeasurement:MeasurementEventConsumerIsNull"},
      {[](auto& h) { h.AddMeasurementEventConsumer(nullptr); },
       u"MMeasurementEventHelper.AddMeasurementEventConsumer:MeasurementEventConsumerIsNull"},
      {[](auto& h) { h.RemoveMeasurementEventConsumer(nullptr); },
       u"MMeasurementEventHelper.RemoveMeasurementEventConsumer:MeasurementEventConsumerIsNull"},
      {[](auto& h) { h.FireOnStartTactileScanning(); },
       u"MMeasurementEventHelper.FireOnStartTactileScanning:MeasurementEventConsumerNotSet"},
      {[](auto& h) { h.FireOnStopTactileScanning(); },
       u"MMeasurementEventHelper.FireOnStopTactileScanning:MeasurementEventConsumerNotSet"},
      {[](auto& h) { h.OnButtonEvent(Event{ButtonEvent::Down, nullptr, 0}); },
       u"MMeasurementEventHelper.OnButtonEvent:ButtonEventConsumerNotSet"},
      {[&](auto& h) { h.InitializeTactileMeasurement(true, &other); },
       u"MMeasurementEventHelper.InitializeTactileMeasurement:ButtonStateHelperNotSet"},
  };
  for (const Case& c : cases) {
    // A new helper for each case, with nothing connected to it, so that no earlier call can supply
    // what the case expects to be absent.
    MMeasurementEventHelper<void*> bare;
    EXPECT_EQ(LastCode(CaughtFrom([&] { c.call(bare); })), c.code);
  }
  // Without a dispatcher the flags and the list have changed all the same.
  MMeasurementEventHelper<void*> bare;
  CaughtFrom([&] { bare.InitializeTactileMeasurement(true, &other); });
  EXPECT_TRUE(bare.IsTactileMeasurement());
  // This call raises no error, which shows that the failed initialization had already added the
  // consumer.
  bare.FireOnStartTactileScanning();
  EXPECT_EQ(other.log, (std::vector<std::string>{"start"}));
}

TEST_F(MeasurementEventTest, ConsumerListKeepsOneEntryPerConsumer) {
  // The fixture added the driver once already. A single removal below is enough to empty the list,
  // so this second add must not have left an extra entry.
  helper.AddMeasurementEventConsumer(&driver);
  helper.FireOnStartTactileScanning();
  EXPECT_EQ(driver.log, (std::vector<std::string>{"start"}));
  helper.RemoveMeasurementEventConsumer(&driver);
  EXPECT_EQ(LastCode(CaughtFrom([&] { helper.FireOnStopTactileScanning(); })),
            u"MMeasurementEventHelper.FireOnStopTactileScanning:MeasurementEventConsumerNotSet");
}

TEST_F(MeasurementEventTest, DispatcherIgnoresOtherButtonsAndRefusesUnknownKinds) {
  // Every kind is enabled first, so the silence that follows comes from the button number and not
  // from a mask.
  dispatch.EnableAllButtonEvents(true);
  Press(2, ButtonEvent::Down);
  EXPECT_TRUE(driver.log.empty());
  // An unknown kind for a served button throws, unlike an unknown button, which is ignored.
  // EnableButtonEvent reports both mistakes by returning false.
  EXPECT_THROW(Press(0, 6), std::out_of_range);
  EXPECT_THROW(Press(1, -1), std::out_of_range);
  EXPECT_FALSE(dispatch.EnableButtonEvent(2, ButtonEvent::Down, true));
  EXPECT_FALSE(dispatch.EnableButtonEvent(0, 6, true));
  EXPECT_TRUE(dispatch.EnableButtonEvent(1, ButtonEvent::LongUp, false));
  // LongUp is kind 3, so bit 3 (0x08) is cleared from 0x3F, which leaves 0x37.
  EXPECT_EQ(dispatch.GetMask(1), 0x37);
  EXPECT_TRUE(dispatch.EnableAllButtonEvents(false));
  Press(0, ButtonEvent::Down);
  EXPECT_TRUE(driver.log.empty());

  // Disconnecting the dispatcher: its events no longer reach the helper.
  dispatch.EnableAllButtonEvents(true);
  // The masks were opened again just before, so the empty log below is due to the missing
  // connection.
  helper.SetButtonStateHelper(nullptr);
  Press(0, ButtonEvent::Down);
  EXPECT_TRUE(driver.log.empty());
}

}  // namespace
