// Astrolabe's static settings file, the measurement settings text and the two property
// documents.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Astrolabe/Settings/MOptotrakDriverMeasurementSettings.h"
#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "Astrolabe/Settings/MOptotrakProperties.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::ReadFile;
using test_support::Utf8;

// The document without its layout (line breaks and tabs).
std::string Compact(const std::string& text) {
  // Spaces are kept, since values such as the tray path contain them; only the characters used for
  // layout go.
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') compact += c;
  return compact;
}

// The base class gives each test a root directory of its own, under which the default settings
// path lies, so the tests neither see nor change a user's real file.
class StaticSettingsFile : public test_support::TempRootTest {};

TEST_F(StaticSettingsFile, AMissingFileIsCreatedWithTheTenDefaults) {
  const MString path = MOptotrakDriverStaticSettings::GetDefaultFilePath();
  EXPECT_EQ(Utf8(path), Root().string() + "/data/Zelto/Plenar4/Localisers/OptotrakDriver/OptotrakStaticSettings.mxml");
  MOptotrakDriverStaticSettings settings;
  // A value other than the default is set first: the file must still say 6776, which shows that
  // the defaults are written and not what the object happens to hold.
  settings.TooltrayPort = 1;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  const std::string text = ReadFile(Utf8(path));
  // The text stops after the seventh setting and leaves the root element open, so it is searched
  // for as a part of the document. The two trigger frequencies and BackGroundMode are checked
  // through the reread below.
  const std::string expected =
      "<QVOptotrakStaticSettings><Version type=\"uint\">4</Version>"
      "<TooltrayPath type=\"string\">C:\\Program Files\\NDI\\Portable CMM\\ToolTray\\ndtooltray.exe</TooltrayPath>"
      "<TooltrayIP type=\"string\">127.0.0.1</TooltrayIP><TooltrayPort type=\"uint\">6776</TooltrayPort>"
      "<Logfile type=\"string\" /><TriggerActiveState type=\"bool\">0</TriggerActiveState>"
      "<MinAssertTime_us type=\"uint\">1000</MinAssertTime_us>"
      "<MaxReconstructedPositions type=\"uint\">1</MaxReconstructedPositions>";
  EXPECT_NE(Compact(text).find(expected), std::string::npos) << text;

  // Two members are zeroed before reading, so that 6776 and 80.0 can only come from the file and
  // not from the constructor's own defaults.
  MOptotrakDriverStaticSettings reread;
  reread.TooltrayPort = 0;
  reread.MaxTriggerFrequency = 0;
  reread.ReadFromFile(path);
  EXPECT_EQ(reread.TooltrayPort, 6776u);
  EXPECT_EQ(reread.MaxTriggerFrequency, 80.0);
  EXPECT_EQ(reread.MinTriggerFrequency, 21.0);
  EXPECT_EQ(reread.BackGroundMode, 3u);
  EXPECT_EQ(reread.MinAssertTime_us, 1000u);
  EXPECT_EQ(reread.MaxReconstructedPositions, 1u);
  EXPECT_FALSE(reread.TriggerActiveState);
  EXPECT_EQ(reread.GetTooltrayIP(), MString(u"127.0.0.1"));
  EXPECT_TRUE(reread.GetLogfile().IsEmpty());
}

// Both ways of copying are covered, `b` by the constructor and `c` by assignment to an object that
// already holds defaults. The values differ from the file defaults, so a member left out of either
// copy would show.
TEST_F(StaticSettingsFile, CopiesCarryEveryMember) {
  MOptotrakDriverStaticSettings a;
  a.TooltrayPath = u"/opt/tray";
  a.TooltrayPort = 7000;
  a.MaxTriggerFrequency = 60.0;
  a.BackGroundMode = 2;
  a.TriggerActiveState = true;
  const MOptotrakDriverStaticSettings b(a);
  MOptotrakDriverStaticSettings c;
  c = a;
  // The cast gives both pointers the same const type, without which the braced list has no single
  // element type to deduce.
  for (const MOptotrakDriverStaticSettings* s : {&b, static_cast<const MOptotrakDriverStaticSettings*>(&c)}) {
    EXPECT_EQ(s->GetTooltrayPath(), MString(u"/opt/tray"));
    EXPECT_EQ(s->TooltrayPort, 7000u);
    EXPECT_EQ(s->MaxTriggerFrequency, 60.0);
    EXPECT_EQ(s->BackGroundMode, 2u);
    EXPECT_TRUE(s->TriggerActiveState);
  }
  // A copy writes and reads like the original: it has entries of its own.
  b.WriteToFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
  // The file was written through the copy `b`. Had its entries still referred to another object's
  // members, the port 7000 could be lost on the way; a default would read as 6776.
  MOptotrakDriverStaticSettings d;
  d.ReadFromFile(MOptotrakDriverStaticSettings::GetDefaultFilePath());
  EXPECT_EQ(d.TooltrayPort, 7000u);
}

// The user's tray settings survive a byte their file's encoding cannot explain: the file
// is read, left as it is, and the log tells which byte was read as what.
TEST_F(StaticSettingsFile, AStrayByteKeepsTheUsersValuesAndTheFileWithOneWarning) {
  const MString path = MOptotrakDriverStaticSettings::GetDefaultFilePath();
  MOptotrakDriverStaticSettings user;
  user.TooltrayPath = u"/opt/ndi/tooltray";
  user.TooltrayIP = u"10.1.2.3";
  user.TooltrayPort = 7001;
  user.WriteToFile(path);
  std::string bytes = ReadFile(Utf8(path));
  const std::string element = "<QVOptotrakStaticSettings>";
  ASSERT_NE(bytes.find(element), std::string::npos) << bytes;
  // In UTF-8 the byte E9 must be followed by two continuation bytes, and here a space follows, so
  // decoding fails. As windows-1252 it is an accented e. It sits in an XML comment just inside the
  // root element, so no setting's value is touched.
  bytes.insert(bytes.find(element) + element.size(), "<!-- set up at the caf\xE9 -->");
  test_support::WriteFile(Utf8(path), bytes);
  // The offset is counted in bytes from the start of the file, not in characters or from the start
  // of a line, and must match the number in the warning.
  const size_t offset = bytes.find('\xE9');

  // The capture starts after the file was written and before it is read, so that just the messages
  // of the read are collected.
  test_support::CapturedDebugOutput log(test_support::CapturedDebugOutput::Root::Current);
  MOptotrakDriverStaticSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  EXPECT_EQ(settings.GetTooltrayPath(), MString(u"/opt/ndi/tooltray"));
  EXPECT_EQ(settings.GetTooltrayIP(), MString(u"10.1.2.3"));
  EXPECT_EQ(settings.TooltrayPort, 7001u);
  // The file must not be set aside under another name, nor rewritten: the next line compares it
  // byte for byte with what was put there, stray byte included.
  EXPECT_FALSE(std::filesystem::exists(Utf8(path) + ".bad"));
  EXPECT_EQ(ReadFile(Utf8(path)), bytes);
  // Comparing the whole list, not searching it, also fails on a second warning.
  EXPECT_EQ(log.WarningMessages(),
            std::vector<std::string>{"Bytes of \"" + Utf8(path) +
                                     "\" that could not be read as UTF-8 were read as windows-1252 characters, the "
                                     "first at byte offset " +
                                     std::to_string(offset)});
}

// ---- measurement settings ----

std::string MeasurementText(const std::string& content) {
  return "<MFilerTaggedXml><AstrolabeMeasurementSettings>" + content + "</AstrolabeMeasurementSettings></MFilerTaggedXml>";
}

// Reads the settings from a document whose root and element names match MeasurementText. The pair
// has a reader and no writer, which makes it the reading direction. The result is true only if the
// element was found, its content was accepted and the element could be left again.
bool ReadMeasurement(const std::string& text, MOptotrakDriverMeasurementSettings& settings) {
  MInFilerTaggedXml reader(MString(text.c_str()), u"MFilerTaggedXml", nullptr);
  const MFilerTaggedPair pair(&reader, nullptr);
  if (!pair.IntoElem(u"AstrolabeMeasurementSettings")) return false;
  const bool read = settings.Read(pair, settings);
  // OutOfElem stands first so that it runs even when Read has failed; with the operands swapped,
  // the short circuit would skip it.
  return pair.OutOfElem() && read;
}

// One settings text and what is expected of it. When `readable` is false the test stops after the
// result of the read, so the remaining fields of such a case are placeholders.
struct MeasurementCase {
  const char* name;
  std::string content;
  bool readable;
  bool scanning;
  bool triggering;
  uint16_t priority;
};

class MeasurementSettingsText : public ::testing::TestWithParam<MeasurementCase> {};

TEST_P(MeasurementSettingsText, ReadsAsTheDriverParsesIt) {
  const MeasurementCase& c = GetParam();
  // Both flags start as false, so a true afterwards must come from the text. The priority starts
  // at 0 for the same reason.
  MOptotrakDriverMeasurementSettings settings(false, false);
  ASSERT_EQ(ReadMeasurement(MeasurementText(c.content), settings), c.readable);
  if (!c.readable) return;
  EXPECT_EQ(settings.Scanning, c.scanning);
  EXPECT_EQ(settings.Triggering, c.triggering);
  EXPECT_EQ(settings.AcquisitionThreadPriority, c.priority);
}

// Version, Scanning and Triggering are needed and the version must be 1; the priority is optional.
// Without it the result is 0 even when triggering is on, although the constructor would choose 15
// for triggering. A priority of 70000 does not fit in 16 bits: it gives 0, not the wrapped value
// 4464, and the rest of the text is still accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeasurementSettingsText,
    ::testing::Values(
        MeasurementCase{"AllThree",
                        "<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"
                        "<Triggering type=\"bool\">1</Triggering>"
                        "<AcquisitionThreadPriority type=\"uint\">80</AcquisitionThreadPriority>",
                        true, true, true, 80},
        MeasurementCase{"WithoutPriority",
                        "<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"
                        "<Triggering type=\"bool\">0</Triggering>",
                        true, true, false, 0},
        MeasurementCase{"TriggeringWithoutPriorityStillZero",
                        "<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"
                        "<Triggering type=\"bool\">1</Triggering>",
                        true, true, true, 0},
        MeasurementCase{"PriorityTooLarge",
                        "<Version type=\"uint\">1</Version><Scanning type=\"bool\">0</Scanning>"
                        "<Triggering type=\"bool\">0</Triggering>"
                        "<AcquisitionThreadPriority type=\"uint\">70000</AcquisitionThreadPriority>",
                        true, false, false, 0},
        MeasurementCase{"OtherVersion",
                        "<Version type=\"uint\">2</Version><Scanning type=\"bool\">1</Scanning>"
                        "<Triggering type=\"bool\">0</Triggering>",
                        false, false, false, 0},
        MeasurementCase{"NoVersion", "<Scanning type=\"bool\">1</Scanning><Triggering type=\"bool\">0</Triggering>",
                        false, false, false, 0},
        MeasurementCase{"NoTriggering", "<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>",
                        false, false, false, 0}),
    [](const ::testing::TestParamInfo<MeasurementCase>& info) { return info.param.name; });

TEST(MeasurementSettings, DefaultsFollowTheConstructorAndWriteReadsBack) {
  // The default priority depends on the second argument, triggering: 15 with it and 0 without.
  EXPECT_EQ(MOptotrakDriverMeasurementSettings(true, true).AcquisitionThreadPriority, 15);
  EXPECT_EQ(MOptotrakDriverMeasurementSettings(true, false).AcquisitionThreadPriority, 0);

  MOptotrakDriverMeasurementSettings written(true, true);
  // 42 is neither of the two defaults, so it can only come back through the document.
  written.AcquisitionThreadPriority = 42;
  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  // Here the writer takes the second place and there is no reader, which turns the same pair type
  // to writing.
  const MFilerTaggedPair pair(nullptr, &writer);
  ASSERT_TRUE(pair.IntoElem(u"AstrolabeMeasurementSettings"));
  ASSERT_TRUE(written.Write(pair));
  // The element has to be closed before the document is taken from the writer.
  ASSERT_TRUE(pair.OutOfElem());
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  MOptotrakDriverMeasurementSettings read(false, false);
  ASSERT_TRUE(ReadMeasurement(Utf8(text), read));
  EXPECT_TRUE(read.Scanning);
  EXPECT_TRUE(read.Triggering);
  EXPECT_EQ(read.AcquisitionThreadPriority, 42);
}

TEST(MeasurementSettings, ExpectedFrequencyCountsOnlyAChange) {
  MOptotrakDriverMeasurementSettings settings(true, false);
  // Setting 0.0 on a new object does not raise the changed flag, whereas 25.0 does: the flag
  // follows the value, not the call.
  settings.SetExpectedTriggerFrequency(0.0);
  EXPECT_FALSE(settings.IsExpectedTriggerFrequencyChanged());
  settings.SetExpectedTriggerFrequency(25.0);
  EXPECT_TRUE(settings.IsExpectedTriggerFrequencyChanged());
  EXPECT_EQ(settings.GetExpectedTriggerFrequency(), 25.0);
  const MOptotrakDriverMeasurementSettings copy(settings);
  EXPECT_EQ(copy.GetExpectedTriggerFrequency(), 25.0);
  // Nothing in this test sets this member, so true is its default here, unlike the member of the
  // same name in the static settings, whose file default is 0.
  EXPECT_TRUE(copy.TriggerActiveState);
}

// ---- property documents ----

MOptotrakDeviceProperties SampleDevice() {
  // A device with both info blocks marked valid and one button, so that the tests below can tell a
  // value that was carried over from a default.
  MOptotrakDeviceProperties device;
  device.InternalName = kProseriesModel;
  device.DisplayName = u"Tauro";
  device.ConfigurationIdentity = u"Tauro_Probe A";
  device.AddButton(0, u"#FF0000", u"Lumeda trigger Button");
  device.OptotrakInfo.InfoValid = true;
  // The line break is deliberate. An XML parser turns a bare CR LF into LF, so the serial number
  // comes back unchanged only if the writer escapes the carriage return.
  device.OptotrakInfo.SerialNumber = u"Tauro\r\n123";
  device.ProbeInfo.InfoValid = true;
  device.ProbeInfo.ProbeName = u"Probe A";
  device.ProbeInfo.TipName = u"-";
  device.ProbeInfo.Radius = 1.5;
  device.ProbeInfo.Type = u"ScanTRAKII";
  device.ProbeInfo.LastCalibration = u"-";
  return device;
}

TEST(PropertyDocuments, WriteAndReadBackThroughThePropertyWriter) {
  MOptotrakDriverProperties driver;
  driver.InternalName = u"OptotrakDriver";
  driver.SupportedDevices.push_back(kProseriesModel);
  driver.OptotrakUsbDriverVersion = u"1.2.3.4";
  MOptotrakDeviceProperties device = SampleDevice();
  const MString text = MPropertiesHelper(&driver, &device).WriteXML();
  // The compacted text serves only the searches; ReadXML gets the original `text`, as compacting
  // could also remove line breaks that belong to a value.
  const std::string xml = Compact(Utf8(text));
  EXPECT_NE(xml.find("<OptotrakUsbDriverVersion type=\"string\">1.2.3.4</OptotrakUsbDriverVersion>"), std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<ProbeInfo><InfoValid type=\"bool\">1</InfoValid>"), std::string::npos) << xml;

  MOptotrakDriverProperties driverRead;
  MOptotrakDeviceProperties deviceRead;
  MPropertiesHelper(&driverRead, &deviceRead).ReadXML(text);
  EXPECT_EQ(driverRead.OptotrakUsbDriverVersion, MString(u"1.2.3.4"));
  EXPECT_EQ(deviceRead.OptotrakInfo.SerialNumber, MString(u"Tauro\r\n123"));
  EXPECT_TRUE(deviceRead.OptotrakInfo.InfoValid);
  EXPECT_EQ(deviceRead.ProbeInfo.ProbeName, MString(u"Probe A"));
  EXPECT_EQ(deviceRead.ProbeInfo.Radius, 1.5);
  EXPECT_EQ(deviceRead.ProbeInfo.Type, MString(u"ScanTRAKII"));
  EXPECT_EQ(deviceRead.ProbeInfo.LastCalibration, MString(u"-"));
  // Buttons is a pointer, so it is asserted before it is dereferenced.
  ASSERT_TRUE(deviceRead.Buttons);
  EXPECT_EQ(deviceRead.Buttons->size(), 1u);
}

TEST(PropertyDocuments, NewerVersionsAreNotRead) {
  MOptotrakDriverProperties driver;
  MOptotrakDeviceProperties device = SampleDevice();
  // The patterns below span two neighbouring elements and would not match with line breaks or tabs
  // between them, hence the compacted text.
  const std::string xml = Compact(Utf8(MPropertiesHelper(&driver, &device).WriteXML()));
  // Each pair raises one version number by one: the driver part from 1 to 2, the device part from
  // 2 to 3. The closing tag in front picks out the Version that follows the common properties, as
  // other Version elements may hold the same number.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"</CommonDriverProperties><Version type=\"uint\">1<",
                                                                       "</CommonDriverProperties><Version type=\"uint\">2<"},
                                 {"</CommonDeviceProperties><Version type=\"uint\">2<",
                                  "</CommonDeviceProperties><Version type=\"uint\">3<"}}) {
    std::string changed = xml;
    const size_t at = changed.find(from);
    // Without this check a pattern that no longer matches would leave the document unchanged, and
    // the test would not be about a newer version at all.
    ASSERT_NE(at, std::string::npos) << xml;
    changed.replace(at, from.size(), to);
    MOptotrakDriverProperties driverRead;
    MOptotrakDeviceProperties deviceRead;
    // The pattern itself tells the cases apart: only the driver's closing tag contains "Driver". A
    // newer driver part makes the whole read throw.
    if (from.find("Driver") != std::string::npos) {
      EXPECT_THROW(MPropertiesHelper(&driverRead, &deviceRead).ReadXML(MString(changed.c_str())), MException);
    } else {
      // The device part is optional in the document: a newer one is left unread.
      MPropertiesHelper(&driverRead, &deviceRead).ReadXML(MString(changed.c_str()));
      // The document says 1 here, so false means that the object kept its default.
      EXPECT_FALSE(deviceRead.OptotrakInfo.InfoValid);
    }
  }
}

TEST(PropertyDocuments, CopiesCarryEveryMemberAndTheButtons) {
  const MOptotrakDeviceProperties device = SampleDevice();
  const MOptotrakDeviceProperties copy(device);
  EXPECT_EQ(copy.OptotrakInfo.SerialNumber, device.OptotrakInfo.SerialNumber);
  EXPECT_EQ(copy.ProbeInfo.Radius, 1.5);
  EXPECT_EQ(copy.ConfigurationIdentity, MString(u"Tauro_Probe A"));
  ASSERT_TRUE(copy.Buttons);
  EXPECT_EQ((*copy.Buttons)[0].Colour, MString(u"#FF0000"));
  // The copy owns a button list of its own; with a shared one, adding a button to either object
  // would change both.
  EXPECT_NE(copy.Buttons.get(), device.Buttons.get());
  const MOptotrakDeviceProperties empty;
  // An unknown radius is NaN and not 0, and as NaN never equals itself it has to be tested with
  // isnan.
  EXPECT_TRUE(std::isnan(empty.ProbeInfo.Radius));
  EXPECT_FALSE(empty.ProbeInfo.InfoValid);
}

}  // namespace
