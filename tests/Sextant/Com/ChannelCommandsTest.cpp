// Sextant's answers on its channel: the control data "OcmmLocaliserCtrlData" from the
// driver's property document, and the records a control panel sends in the wrong order
// or that Sextant does not take.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DeviceDriver/DriversIpc.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "Platform/Xml/XmlDocument.h"
#include "Sextant/Com/OcmmControlData.h"
#include "Sextant/Com/OcmmIpcCommands.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "tests/Sextant/Driver/OcmmDriverFixture.h"
#include "tests/support/ChannelErrorLog.h"
#include "tests/support/IpcClient.h"
#include "tests/support/QueueBudget.h"

namespace {

using test_support::Utf8;

struct Element {
  std::string name;
  std::string type;
  std::string text;
};

// The answer in comparable form, with the elements kept in document order.
struct ControlData {
  std::string root;
  std::string version;
  std::vector<Element> elements;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Element& element : elements) names.push_back(element.name);
    return names;
  }
  std::string Text(const std::string& name) const {
    for (const Element& element : elements)
      if (element.name == name) return element.text;
    // Differs from both "-" and "", which are valid contents, so an absent element cannot pass for
    // an unreported value.
    return "<missing>";
  }
};

// Text that cannot be parsed gives an empty ControlData, so the callers' comparisons of names fail
// instead of the parser reporting anything itself.
ControlData Parse(const std::u16string& text) {
  ControlData data;
  Platform::XmlDocument document;
  if (!document.SetDoc(text) || !document.FindElem()) return data;
  data.root = Platform::Utf16ToUtf8(document.GetTagName());
  // The root's attribute is read before IntoElem, which moves the position down to the children.
  data.version = Platform::Utf16ToUtf8(document.GetAttrib(u"version"));
  if (!document.IntoElem()) return data;
  // FindElem steps to the next sibling at this level, so the loop ends after the last child of the
  // root.
  while (document.FindElem()) {
    data.elements.push_back({Platform::Utf16ToUtf8(document.GetTagName()),
                             Platform::Utf16ToUtf8(document.GetAttrib(u"type")),
                             Platform::Utf16ToUtf8(document.GetData())});
  }
  return data;
}

// Compared as a whole vector, so the order of the elements is fixed along with their names.
const std::vector<std::string> kElementNames = {"Description", "DriverVersion", "CorvexVersion", "CameraSN",
                                                "LumedaSN",    "MaxScanRate",   "StylonSN",      "StylonTN",
                                                "StylonTD",    "NumberOfLeds"};

MString PropertiesDocument(const MOcmmDeviceProperties& device) {
  MOcmmDriverProperties driver;
  driver.DisplayName = MString(u"Zelto Metrology driver for OCMM");
  driver.DriverVersion = MString(u"3.1.4.15");
  // The helper gets a pointer to a device that is not const, so it works on a copy and the
  // caller's device stays as it was.
  MOcmmDeviceProperties copy(device);
  return MPropertiesHelper(&driver, &copy).WriteXML();
}

// ---- the document ----

TEST(OcmmControlData, TenStringElementsWithADashForWhatTheDeviceDoesNotReport) {
  // Stands for a tip radius that is not known; the expected diameter is then a dash although the
  // tip number is shown.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double maxScan;
    int32_t tip;
    double radius;
    int32_t leds;
    const char* cameras;
    std::vector<std::string> expected;  // MaxScanRate, StylonTN, StylonTD, NumberOfLeds, CameraSN
  };
  // The scan rate is rounded to whole hertz (60.4 and 59.5 both give 60), and 0.1 still counts as
  // not reported. The diameter is twice the radius: 1.5 gives "3.0 mm". Tips 12 and 13 give a dash
  // for number and diameter even with a radius set, while 0, 3 and 11 show their number.
  const Row kRows[] = {
      {"measured", 60.4, 3, 1.5, 24, "C1 C2 ", {"60 Hz", "3", "3.0 mm", "24", "C1 C2 "}},
      {"rounded up", 59.5, 0, 0.25, 1, "C1 ", {"60 Hz", "0", "0.5 mm", "1", "C1 "}},
      {"nothing reported", 0.0, 12, 1.5, 0, "", {"-", "-", "-", "-", "-"}},
      {"at the scan floor", 0.1, 11, nan, 0, "", {"-", "11", "-", "-", "-"}},
      {"no tactile tip", 120.0, 13, 2.0, 6, "X ", {"120 Hz", "-", "-", "6", "X "}},
  };
  for (const Row& row : kRows) {
    MOcmmDeviceProperties device;
    device.MaxScanningFrequency = row.maxScan;
    device.StylonTipNumber = row.tip;
    device.StylonTipRadius = row.radius;
    device.NumberOfLEDs = row.leds;
    device.ConnectedCameras = MString(Platform::Utf8ToUtf16(row.cameras));
    device.Corvexversion = MString(u"7.2.1");
    const ControlData data = Parse(OcmmControlDataFromProperties(0, PropertiesDocument(device)).Str());
    EXPECT_EQ(data.root, "OcmmLocaliserCtrlData") << row.name;
    EXPECT_EQ(data.version, "1") << row.name;
    EXPECT_EQ(data.Names(), kElementNames) << row.name;
    for (const Element& element : data.elements) EXPECT_EQ(element.type, "string") << row.name << element.name;
    // The order must match the comment on Row::expected, which is not the order of the elements in
    // the document.
    EXPECT_EQ((std::vector<std::string>{data.Text("MaxScanRate"), data.Text("StylonTN"), data.Text("StylonTD"),
                                        data.Text("NumberOfLeds"), data.Text("CameraSN")}),
              row.expected)
        << row.name;
    EXPECT_EQ(data.Text("Description"), "Zelto Metrology driver for OCMM");
    EXPECT_EQ(data.Text("DriverVersion"), "3.1.4.15");
    EXPECT_EQ(data.Text("CorvexVersion"), "7.2.1");
    // The rows set no serial numbers, so both probes show a dash.
    EXPECT_EQ(data.Text("LumedaSN"), "-");
    EXPECT_EQ(data.Text("StylonSN"), "-");
  }
}

// All ten elements remain, but empty: a dash means that the device reported no value, an empty
// text that there were no properties to read from.
TEST(OcmmControlData, WithoutPropertiesOnlyTheDriverVersionSaysWhy) {
  const ControlData data = Parse(OcmmControlDataFromProperties(2, MString()).Str());
  EXPECT_EQ(data.Names(), kElementNames);
  for (const Element& element : data.elements) {
    EXPECT_EQ(element.text, element.name == "DriverVersion" ? "error retrieving the driver properties" : "")
        << element.name;
  }
}

// ---- on the channel ----

class OcmmChannel : public test_support::TempRootTest {
 protected:
  // Receives the channel's commands and passes them on unchanged to the command handler under
  // test, to which it also gives itself as the channel's owner.
  class ChannelOwner : public Zelto::DriversIpcLib::DriversIpcSupplement {
   public:
    explicit ChannelOwner(MOcmmDriver& driver) : m_commands(MakeOcmmChannelCommands(driver, driver, this)) {}
    void HandleCommand(uint32_t code, const std::string& text) override { m_commands->HandleCommand(code, text); }

   private:
    std::unique_ptr<ShellChannelCommands> m_commands;
  };

  // Built from the inside out: the driver, the owner whose commands use it, the channel that calls
  // the owner, and last the panel, which needs the channel's name to connect.
  void SetUp() override {
    TempRootTest::SetUp();
    under = std::make_unique<ocmm_driver_test::DriverUnderTest>();
    // A name of its own keeps the channel apart from those of other tests.
    const std::string name = test_support::UniqueName("sextant");
    owner = std::make_unique<ChannelOwner>(*under->driver);
    ASSERT_TRUE(test_support::MadeWithinQueueBudget([&] {
      channel = std::make_unique<Zelto::DriversIpcLib::DriversIpc>(owner.get(), MString(Platform::Utf8ToUtf16(name)),
                                                                    &channelErrors);
      return channel->IsInitialized();
    }));
    panel = std::make_unique<test_support::Client>(test_support::UniqueName("panel"));
    ASSERT_EQ(panel->Created(), 0);
    ASSERT_TRUE(panel->Connect(name));
  }
  void TearDown() override {
    // The channel's thread calls into the driver: it goes first.
    channel.reset();
    // The owner's commands were made from the driver, so the owner goes before it.
    owner.reset();
    panel.reset();
    under.reset();
  }

  // The full exchange of a well-behaved panel: announce, send code 2, receive code 21. The text
  // sent with code 2 has no effect on the answer.
  ControlData RequestControlData() {
    EXPECT_EQ(panel->Announce(), 0);
    EXPECT_EQ(panel->Send(2, "ignored"), 0);
    const auto answer = panel->Receive();
    if (!answer) {
      // ASSERT macros cannot be used in a function that returns a value, so the failure is added
      // by hand and the empty result fails the caller's checks too.
      ADD_FAILURE() << "no answer";
      return {};
    }
    EXPECT_EQ(answer->code, 21u);
    return Parse(Platform::Utf8ToUtf16(test_support::AnswerText(answer->data)));
  }
  bool ChannelErrorCame(const std::string& described) {
    // The command is handled on the channel's own thread, so the error may arrive some time after
    // Send has returned. Errors are not cleared between calls: an equal text from an earlier
    // command would match as well.
    return test_support::Eventually([&] {
      for (const std::string& error : channelErrors.Errors())
        if (error == described) return true;
      return false;
    });
  }

  // Members are destroyed in reverse order, so even without TearDown the channel goes before the
  // owner, the error log and the driver it uses.
  std::unique_ptr<ocmm_driver_test::DriverUnderTest> under;
  test_support::ChannelErrorLog channelErrors;
  std::unique_ptr<ChannelOwner> owner;
  std::unique_ptr<Zelto::DriversIpcLib::DriversIpc> channel;
  std::unique_ptr<test_support::Client> panel;
};

TEST_F(OcmmChannel, DriverDataBeforeThePanelAnnouncedItselfFails) {
  // Sent without Announce, so there is no panel to answer: the command fails with -6 in the error
  // log.
  ASSERT_EQ(panel->Send(2, ""), 0);
  ASSERT_TRUE(ChannelErrorCame("CCoMOcmmDriver.HandleCommand:HANDLING_IPC_COMMAND_FAILED ResponseResult=-6"));
  EXPECT_FALSE(panel->Receive(false));
}

TEST_F(OcmmChannel, OtherCodesAreNotSupported) {
  ASSERT_EQ(panel->Announce(), 0);
  // 21 is the code of Sextant's own answer and is refused as a request. The code is part of the
  // error text, so each wait finds the error of its own command.
  for (uint32_t code : {0u, 6u, 9u, 21u}) {
    ASSERT_EQ(panel->Send(code, "text"), 0);
    ASSERT_TRUE(ChannelErrorCame("CCoMOcmmDriver.HandleCommand:IPC_COMMAND_NOT_SUPPORTED CommandId=" +
                                 std::to_string(code)));
  }
  EXPECT_FALSE(panel->Receive(false));
}

// The panel does announce itself here, so an answer comes; what is lacking is the driver's
// Connect.
TEST_F(OcmmChannel, ADisconnectedDriverHasNoProperties) {
  const ControlData data = RequestControlData();
  EXPECT_EQ(data.Names(), kElementNames);
  EXPECT_EQ(data.Text("DriverVersion"), "error retrieving the driver properties");
  EXPECT_EQ(data.Text("MaxScanRate"), "");
}

TEST_F(OcmmChannel, AConnectedDriverTellsWhatTheServerReported) {
  ASSERT_EQ(under->driver->Connect(), 0u);
  MOcmmDeviceProperties device;
  device.MaxScanningFrequency = 60.4;
  device.StylonTipNumber = 3;
  device.StylonTipRadius = 1.5;
  device.ConnectedStylonSerial = MString(u"ST-77");
  // The device report is handed straight to the engine's driver in place of a server message,
  // after Connect.
  under->engine->Driver().OnDeviceChangeEvent(device);
  const ControlData data = RequestControlData();
  EXPECT_EQ(data.Names(), kElementNames);
  EXPECT_EQ(data.Text("Description"), "Zelto Metrology driver for OCMM");
  EXPECT_EQ(data.Text("DriverVersion"), "3.1.4.15");
  EXPECT_EQ(data.Text("MaxScanRate"), "60 Hz");
  EXPECT_EQ(data.Text("StylonSN"), "ST-77");
  EXPECT_EQ(data.Text("StylonTN"), "3");
  EXPECT_EQ(data.Text("StylonTD"), "3.0 mm");
  // The number of LEDs was left unset above, and a dash shows that.
  EXPECT_EQ(data.Text("NumberOfLeds"), "-");
  EXPECT_TRUE(channelErrors.Errors().empty());
}

}  // namespace
