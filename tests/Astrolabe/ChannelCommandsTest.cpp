// Astrolabe's answers on its channel against the stand-in tray: the control data, and
// the tray dialogs (sent from whichever thread drives the tray client, refused when the
// name is unknown or there is no tray client).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "Platform/Xml/XmlDocument.h"
#include "tests/Astrolabe/AstrolabeChannelFixture.h"

namespace {

using astrolabe_test::AstrolabeChannelFixture;
using test_support::AnswerText;
using test_support::Utf8;

// PrepareTray splits each option at its first blank, so "--on-connect" becomes one argument and
// the rest, blanks included, the next. The 6.000000 sent here is what the control data must show
// as "6.0 mm".
const std::vector<std::string> kProbe = {"--on-connect NDI 7000 6.000000", "--on-connect NDI 7001 Tip 6",
                                         "--on-connect NDI 7002 (Multi-Sided Probe)",
                                         "--on-connect NDI 7003 Multi-Sided Probe"};

struct Element {
  std::string name;
  std::string type;
  std::string text;
};

// The root's name and version, and its elements in order.
struct ControlData {
  std::string root;
  std::string version;
  std::vector<Element> elements;

  // Gives the first element of that name. "<missing>" keeps an absent element apart from one that
  // is there with empty text, which several tests expect.
  std::string Text(const std::string& name) const {
    for (const Element& element : elements)
      if (element.name == name) return element.text;
    return "<missing>";
  }
};

// A failure gives back whatever was read so far: an answer that does not parse leaves root,
// version and elements empty, so the callers' comparisons fail rather than this function.
ControlData ParseControlData(const std::string& answerBytes) {
  ControlData data;
  Platform::XmlDocument document;
  if (!document.SetDoc(Platform::Utf8ToUtf16(AnswerText(answerBytes))) || !document.FindElem())
    return data;
  data.root = Platform::Utf16ToUtf8(document.GetTagName());
  data.version = Platform::Utf16ToUtf8(document.GetAttrib(u"version"));
  if (!document.IntoElem()) return data;
  // Each FindElem moves on to the next sibling, so the elements keep the order of the document,
  // which the test of the disconnected driver compares by index.
  while (document.FindElem()) {
    data.elements.push_back({Platform::Utf16ToUtf8(document.GetTagName()),
                             Platform::Utf16ToUtf8(document.GetAttrib(u"type")),
                             Platform::Utf16ToUtf8(document.GetData())});
  }
  return data;
}

class AstrolabeChannel : public AstrolabeChannelFixture {
 protected:
  // Announces the panel, asks for the control data and reads it.
  ControlData RequestControlData() {
    // The announcement has to come first: a sender the channel does not know cannot be answered.
    // EXPECT is used here because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(panel->Announce(), 0);
    EXPECT_EQ(panel->Send(2, ""), 0);
    const auto answer = panel->Receive();
    if (!answer) {
      ADD_FAILURE() << "no answer";
      return {};
    }
    EXPECT_EQ(answer->code, 21u);
    return ParseControlData(answer->data);
  }

  // Announces the panel, asks for a dialog and waits for the answer.
  std::optional<test_support::Record> AskDialog(const std::u16string& name) {
    // Leaves it to the caller to assert that an answer came. Use it only where one is due; tests
    // of a refusal send the command themselves and wait for the channel's error.
    EXPECT_EQ(panel->Announce(), 0);
    EXPECT_EQ(panel->SendUtf16(6, name), 0);
    return panel->Receive();
  }
  // Counts dialog requests of any name. Next to TrayCount for one line, it shows that no other
  // dialog was sent as well.
  size_t DialogLinesAtTray() const {
    size_t count = 0;
    for (const std::string& line : TrayLines()) count += line.rfind("DPR(", 0) == 0 ? 1 : 0;
    return count;
  }
};

TEST_F(AstrolabeChannel, ControlDataOfADisconnectedDriverHasOnlyTheErrorAndTheBackgroundMode) {
  MakeDriver({}, 2);
  OpenChannel();
  const std::filesystem::path settings = Utf8(MOptotrakDriverStaticSettings::GetDefaultFilePath());
  // The file was written with background mode 2 and goes only after the driver is made. An answer
  // of 3 therefore comes from the file made anew during the request, not from the settings written
  // before.
  std::filesystem::remove(settings);

  const ControlData data = RequestControlData();
  EXPECT_EQ(data.root, "OptotrakLocaliserCtrlData");
  EXPECT_EQ(data.version, "1");
  const std::vector<std::string> names = {"Description", "DriverVersion", "UsbDriverVersion", "TrackerType",
                                          "TrackerSN", "ProbeType", "ProbeSN", "ProbeTip", "ProbeDiameter",
                                          "ProbeCalibrationDate", "AmbiantLightCompensation"};
  // Fatal on a mismatch, since the loop below indexes both lists up to the same bound.
  ASSERT_EQ(data.elements.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    const Element& element = data.elements[i];
    EXPECT_EQ(element.name, names[i]);
    // Only the last of the names, the light compensation, is an "int"; for 11 names that is i =
    // 10.
    EXPECT_EQ(element.type, i + 1 == names.size() ? "int" : "string") << element.name;
    if (element.name == "DriverVersion") {
      EXPECT_EQ(element.text, "error retrieving the driver properties");
    } else if (element.name == "AmbiantLightCompensation") {
      EXPECT_EQ(element.text, "3") << "the missing file is made anew with the default";
    } else {
      EXPECT_EQ(element.text, "") << element.name;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(settings));
}

TEST_F(AstrolabeChannel, ControlDataOfAConnectedDriverNamesTrackerAndProbe) {
  MakeDriver(kProbe, 2);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  const ControlData data = RequestControlData();
  EXPECT_EQ(data.Text("Description"), "Zelto Metrology driver for Corvex localizers");
  EXPECT_EQ(data.Text("DriverVersion"), "2.5.0.7");
  EXPECT_EQ(data.Text("UsbDriverVersion"), "1.2.3.4");
  EXPECT_EQ(data.Text("TrackerType"), "Tauro");
  // PrepareTray starts the tray with tracker "Tauro_123". The type is expected as the part before
  // the underscore, the serial number as the whole with a line break in the underscore's place.
  EXPECT_EQ(data.Text("TrackerSN"), "Tauro\r\n123");
  EXPECT_EQ(data.Text("ProbeType"), "Multi-Sided Probe");
  EXPECT_EQ(data.Text("ProbeSN"), "Multi-Sided Probe");
  EXPECT_EQ(data.Text("ProbeTip"), "Tip 6");
  EXPECT_EQ(data.Text("ProbeDiameter"), "6.0 mm");
  EXPECT_EQ(data.Text("ProbeCalibrationDate"), "") << "no tip file: no date";
  // The 2 given to MakeDriver as background mode, here with the settings file still in place.
  EXPECT_EQ(data.Text("AmbiantLightCompensation"), "2");
}

TEST_F(AstrolabeChannel, AScannerHasNoProbeDiameter) {
  // The tray reports a diameter of 0.000000 with the scanner, which must come out as "-" and not
  // as a length in mm.
  MakeDriver({"--on-connect NDI 7000 0.000000", "--on-connect NDI 7003 ScanTRAKII"});
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  EXPECT_EQ(RequestControlData().Text("ProbeDiameter"), "-");
}

// ---- tray dialogs ----

struct DialogCase {
  std::u16string name;
  std::string trayLine;
};

class TrayDialogs : public AstrolabeChannel, public ::testing::WithParamInterface<DialogCase> {};

// In Idle the preview's acquisition thread drives the tray client: it sends the dialog.
TEST_P(TrayDialogs, ReachTheTrayAndAnswerWithAnEmptyText) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  const auto answer = AskDialog(GetParam().name);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, 25u);
  EXPECT_EQ(AnswerText(answer->data), "");
  // One UTF-16 zero unit, two bytes.
  EXPECT_EQ(answer->data.size(), 2u) << "the terminator only";
  // Read without waiting, so the tray must have recorded the line by the time the panel has its
  // answer.
  EXPECT_EQ(TrayCount(GetParam().trayLine), 1u);
  EXPECT_EQ(DialogLinesAtTray(), 1u);
  EXPECT_TRUE(ChannelErrors().empty());
}

INSTANTIATE_TEST_SUITE_P(SixNames, TrayDialogs,
                         ::testing::Values(DialogCase{u"NewSession", "DPR(NEW)"},
                                           DialogCase{u"Disable", "DPR(DISABLE)"},
                                           DialogCase{u"Survey", "DPR(SURVEY)"},
                                           DialogCase{u"Configuration", "DPR(CONFIG)"},
                                           DialogCase{u"AdvancedConfiguration", "DPR(CONFIGADV)"},
                                           DialogCase{u"TargetViewer", "DPR(VIEW)"}));

// Blocked for a calibration, no acquisition thread runs: the command thread sends it.
TEST_F(AstrolabeChannel, ADialogWhileBlockedIsSentFromTheCommandThread) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // Without the block this would be the Idle case above, where the acquisition thread does the
  // sending.
  ASSERT_EQ(driver->Block(), 0u);
  const auto answer = AskDialog(u"Survey");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, 25u);
  EXPECT_EQ(TrayCount("DPR(SURVEY)"), 1u);
  // Sending the dialog must not lift the block.
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kBusy);
}

// The run's thread keeps taking poses while it sends the dialogs between two passes.
TEST_F(AstrolabeChannel, DialogsDuringARunAreSentByTheAcquisitionThread) {
  std::vector<std::string> options = kProbe;
  // PrepareTray puts its own "--pose-rate 0" ahead of these options, so the test needs the later
  // value to win; without poses no cycles would come.
  options.push_back("--pose-rate 100");
  MakeDriver(options);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  MTriggerProperties granted;
  ASSERT_EQ(Initialise(true, false, 25.0, granted, Consumer()), 0u) << LastErrorCode();
  // Makes sure the run is under way before the first dialog is asked for.
  ASSERT_TRUE(test_support::WaitUntil([&] { return log->Count() > 20; })) << LastErrorCode();
  for (const char16_t* name : {u"NewSession", u"TargetViewer", u"Disable"}) {
    const auto answer = AskDialog(name);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, 25u);
  }
  EXPECT_EQ(TrayCount("DPR(NEW)"), 1u);
  EXPECT_EQ(TrayCount("DPR(VIEW)"), 1u);
  EXPECT_EQ(TrayCount("DPR(DISABLE)"), 1u);
  // Taken after the last answer, so only later cycles count: with 30 here the wait ends at 51.
  const size_t before = log->Count();
  ASSERT_TRUE(test_support::WaitUntil([&] { return log->Count() > before + 20; })) << "the run goes on";
  EXPECT_EQ(driver->GetState(), MDeviceDriver::kReady);
  EXPECT_TRUE(Errors().empty()) << LastErrorCode();
}

TEST_F(AstrolabeChannel, AnUnknownDialogIsRefusedWithNothingSentAndNoAnswer) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  ASSERT_EQ(panel->Announce(), 0);
  // Wrong case, a trailing blank, an empty name and a longer name: a dialog's name must match
  // exactly.
  for (const std::u16string& name : {std::u16string(u"survey"), std::u16string(u"Survey "), std::u16string(u""),
                                     std::u16string(u"NewSessionX")}) {
    ASSERT_EQ(panel->SendUtf16(6, name), 0);
  }
  ASSERT_EQ(panel->SendBytes(6, std::string()), 0) << "no payload at all";
  // A known name after them: its answer is the first the panel gets.
  const auto answer = AskDialog(u"Configuration");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->code, 25u);
  EXPECT_FALSE(panel->Receive(false));
  EXPECT_EQ(DialogLinesAtTray(), 1u);
  EXPECT_EQ(TrayCount("DPR(CONFIG)"), 1u);
  // Needs no waiting: commands are handled in the order sent, so the answer to the last one means
  // the earlier refusals are already logged. Four names and the command without payload make five.
  const auto errors = ChannelErrors();
  ASSERT_EQ(errors.size(), 5u);
  for (const std::string& error : errors)
    EXPECT_EQ(error, "CCoMOptotrakDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED CommandId=6");
}

TEST_F(AstrolabeChannel, ADialogWithoutTrayClientIsNotConnected) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(panel->Announce(), 0);
  ASSERT_EQ(panel->SendUtf16(6, u"Survey"), 0);
  // Waiting for the error shows the command was handled; only then does an empty receive mean that
  // no answer was sent.
  ASSERT_TRUE(ChannelErrorCame("CCoMOptotrakDriver.HandleCommand:NotConnectedToOptotrak"));
  EXPECT_FALSE(panel->Receive(false));
  EXPECT_EQ(DialogLinesAtTray(), 0u);
}

TEST_F(AstrolabeChannel, ADialogFromASenderThatNeverAnnouncedItselfCannotBeAnswered) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(driver->Connect(), 0u) << LastErrorCode();
  // Sent without Announce, unlike in AskDialog. The driver is connected, so the missing
  // announcement is all that stands in the way of an answer.
  ASSERT_EQ(panel->SendUtf16(6, u"Survey"), 0);
  ASSERT_TRUE(ChannelErrorCame("CCoMOptotrakDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED ResponseResult=-28"));
  EXPECT_FALSE(panel->Receive(false));
}

TEST_F(AstrolabeChannel, OtherCodesAreNotSupported) {
  MakeDriver(kProbe);
  OpenChannel();
  ASSERT_EQ(panel->Announce(), 0);
  // The payload is a valid dialog name, so the refusal is due to code 7 alone. The driver is not
  // connected either, yet the error is about the code and not the connection.
  ASSERT_EQ(panel->Send(7, "Survey"), 0);
  ASSERT_TRUE(ChannelErrorCame("CCoMOptotrakDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED CommandId=7"));
  EXPECT_FALSE(panel->Receive(false));
}

}  // namespace
