// Sextant's property records in the property document, and the records the driver hands
// out: the driver record it gathers and the device record with its fixed names and
// button orders.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "Sextant/Properties/MOcmmProperties.h"
#include "Sextant/Properties/MOcmmPropertyStore.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::Utf8;

// Drops line feeds, carriage returns and tabs, so that expected XML can be written as one run of
// text. Spaces are kept because values may hold them: the camera list "C1 C2 " ends in one that
// has to survive the round trip.
std::string Compact(const std::string& text) {
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') compact += c;
  return compact;
}

// Replaces the first occurrence only. If the searched text is absent, the test is marked failed
// and the text comes back unchanged, so an edit that no longer matches the written XML cannot pass
// unnoticed.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Gives the record values that can be told from the defaults where the tests depend on it: tip 3
// instead of 12, a scanning frequency of 120 instead of 0. The probe serial holds YRD, which
// matters once the record goes through the store.
MOcmmDeviceProperties SampleDevice() {
  MOcmmDeviceProperties device;
  device.InternalName = u"Corvex";
  device.DisplayName = u"Default OCMM device";
  device.ConfigurationIdentity = u"YRD-0042";
  device.AddButton(0, u"#FF0000", u"Lumeda trigger Button");
  device.ConnectedStylonSerial = u"STY-7";
  device.ConnectedCameras = u"C1 C2 ";
  device.ConnectedLumedaProbeSerial = u"YRD-0042";
  device.ActiveProbeSerial = u"YRD-0042";
  device.Corvexversion = u"4.2.1";
  device.MaxScanningFrequency = 120.0;
  device.StylonTipNumber = 3;
  device.StylonTipRadius = 1.5;
  // The top bit is set, so the value does not fit a signed 32-bit integer. It has to appear in the
  // document as the uint 4027252736.
  device.StylonTipStatus = 0xF00B0000u;
  device.NumberOfLEDs = 16;
  return device;
}

// Compares field by field so that a failure names the field. Exact equality is fine for the
// floating-point values because 120.0 and 1.5 have exact binary forms and the document writes them
// with 15 decimals. A field added to the record needs a line here, or its loss in a round trip
// goes unseen.
void ExpectSameDevice(const MOcmmDeviceProperties& a, const MOcmmDeviceProperties& b) {
  EXPECT_EQ(a.InternalName, b.InternalName);
  EXPECT_EQ(a.DisplayName, b.DisplayName);
  EXPECT_EQ(a.ConfigurationIdentity, b.ConfigurationIdentity);
  EXPECT_EQ(a.ConnectedStylonSerial, b.ConnectedStylonSerial);
  EXPECT_EQ(a.ConnectedCameras, b.ConnectedCameras);
  EXPECT_EQ(a.ConnectedLumedaProbeSerial, b.ConnectedLumedaProbeSerial);
  EXPECT_EQ(a.ActiveProbeSerial, b.ActiveProbeSerial);
  EXPECT_EQ(a.Corvexversion, b.Corvexversion);
  EXPECT_EQ(a.MaxScanningFrequency, b.MaxScanningFrequency);
  EXPECT_EQ(a.StylonTipNumber, b.StylonTipNumber);
  EXPECT_EQ(a.StylonTipRadius, b.StylonTipRadius);
  EXPECT_EQ(a.StylonTipStatus, b.StylonTipStatus);
  EXPECT_EQ(a.NumberOfLEDs, b.NumberOfLEDs);
  // Buttons may be null, and two null lists count as equal. Presence and then size are asserted
  // before the loop because it dereferences both lists with one index; a failed assert leaves this
  // helper, not the calling test.
  ASSERT_EQ(a.Buttons != nullptr, b.Buttons != nullptr);
  if (a.Buttons) {
    ASSERT_EQ(a.Buttons->size(), b.Buttons->size());
    for (size_t i = 0; i < a.Buttons->size(); ++i) {
      EXPECT_EQ((*a.Buttons)[i].ButtonID, (*b.Buttons)[i].ButtonID);
      EXPECT_EQ((*a.Buttons)[i].DisplayName, (*b.Buttons)[i].DisplayName);
      EXPECT_EQ((*a.Buttons)[i].Colour, (*b.Buttons)[i].Colour);
    }
  }
}

// The device record alone, in an element of its own.
std::string WriteDevice(const MOcmmDeviceProperties& device) {
  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  // Only the writer half of the pair is set; reading uses the other half.
  EXPECT_TRUE(device.WriteImpTagged(MFilerTaggedPair(nullptr, &writer), u"Device"));
  MString text;
  EXPECT_TRUE(writer.GetDocument(&text));
  return Compact(Utf8(text));
}

// Hands back the record's own verdict instead of asserting it, so that a test can also expect a
// refusal.
bool ReadDevice(const std::string& text, MOcmmDeviceProperties& device) {
  MInFilerTaggedXml reader(MString(text.c_str()), u"MFilerTaggedXml", nullptr);
  return device.ReadImpTagged(MFilerTaggedPair(&reader, nullptr), u"Device", device);
}

// ---- the records in the document ----

TEST(OcmmPropertyRecords, TheDeviceRecordWritesItsTenValuesInOrderAndReadsBackEqual) {
  const MOcmmDeviceProperties device = SampleDevice();
  const std::string xml = WriteDevice(device);
  // The expected text starts at the closing tag of the common part and ends at the closing tag of
  // the device. Anything inserted between, before or after the ten values would therefore break
  // the match, as would a change of order.
  const std::string own =
      "</CommonDeviceProperties><Version type=\"int\">1</Version>"
      "<ConnectedStylonSerial type=\"string\">STY-7</ConnectedStylonSerial>"
      "<ConnectedLumedaProbeSerial type=\"string\">YRD-0042</ConnectedLumedaProbeSerial>"
      "<ConnectedCameras type=\"string\">C1 C2 </ConnectedCameras>"
      "<ActiveProbeSerial type=\"string\">YRD-0042</ActiveProbeSerial>"
      "<Corvexversion type=\"string\">4.2.1</Corvexversion>"
      "<MaxScanningFrequency type=\"float\">1.200000000000000e+02</MaxScanningFrequency>"
      "<StylonTipNumber type=\"int\">3</StylonTipNumber>"
      "<StylonTipRadius type=\"float\">1.500000000000000e+00</StylonTipRadius>"
      "<StylonTipStatus type=\"uint\">4027252736</StylonTipStatus>"
      "<NumberOfLEDs type=\"int\">16</NumberOfLEDs></Device>";
  EXPECT_NE(xml.find(own), std::string::npos) << xml;

  MOcmmDeviceProperties read;
  ASSERT_TRUE(ReadDevice(xml, read));
  ExpectSameDevice(read, device);
}

TEST(OcmmPropertyRecords, MissingDeviceValuesTakeTheirDefaultsAndNewerVersionsAreRefused) {
  const std::string xml = WriteDevice(SampleDevice());
  // Without the Lumeda serial and the tip number: the values after them are still read.
  std::string gaps = ReplaceOnce(xml, "<ConnectedLumedaProbeSerial type=\"string\">YRD-0042</ConnectedLumedaProbeSerial>", "");
  // The tip number sits between the scanning frequency and the radius, so the radius and LED count
  // checked below show that a gap does not stop the reading.
  gaps = ReplaceOnce(gaps, "<StylonTipNumber type=\"int\">3</StylonTipNumber>", "");
  MOcmmDeviceProperties read = SampleDevice();  // defaults come from the record's own table
  ASSERT_TRUE(ReadDevice(gaps, read));
  // The record held YRD-0042 and tip 3 before the read. A reader that merely skipped missing
  // elements would leave those in place, so these two checks prove that missing values are reset.
  EXPECT_EQ(read.ConnectedLumedaProbeSerial, MString(u""));
  EXPECT_EQ(read.StylonTipNumber, MOcmmDeviceProperties::kNoStylonTip);
  EXPECT_EQ(read.ConnectedCameras, MString(u"C1 C2 "));
  EXPECT_EQ(read.StylonTipRadius, 1.5);
  EXPECT_EQ(read.NumberOfLEDs, 16);

  // The version is checked against an upper limit only: 0 and even -1 pass, 2 is refused. Raising
  // the record's version means moving this limit in the table as well.
  const std::pair<const char*, bool> versions[] = {{"0", true}, {"1", true}, {"2", false}, {"-1", true}};
  for (const auto& [version, accepted] : versions) {
    SCOPED_TRACE(version);
    MOcmmDeviceProperties other;
    // The search text runs on into "<Connected" to hit the version that stands directly before the
    // device's own values. For version 1 the replacement equals the original, which makes that row
    // the control case.
    EXPECT_EQ(ReadDevice(ReplaceOnce(xml, "<Version type=\"int\">1</Version><Connected",
                                     std::string("<Version type=\"int\">") + version + "</Version><Connected"),
                         other),
              accepted);
  }
}

// Goes through the helper that puts driver and device into one document, so it also shows that the
// two records do not disturb each other when read back.
TEST(OcmmPropertyRecords, TheDriverRecordIsVersionOneAndRefusedAtTwo) {
  MOcmmDriverProperties driver;
  driver.InternalName = u"OpticalCmmDriver";
  driver.DisplayName = u"Zelto Metrology driver for OCMM";
  driver.DriverVersion = u"3.1.4.15";
  driver.SupportedDevices = {u"Corvex"};
  driver.SupportedFacets = {u"IMeasurementFacetTactileHandheld", u"IMeasurementFacetScanningHandheld",
                            u"IMeasurementFacetScanningPassive"};
  MOcmmDeviceProperties device = SampleDevice();
  const std::string xml = Compact(Utf8(MPropertiesHelper(&driver, &device).WriteXML()));
  // The driver's own part consists of the version alone; its names, devices and facets belong to
  // the common part before it.
  EXPECT_NE(xml.find("</CommonDriverProperties><Version type=\"int\">1</Version></Driver>"), std::string::npos) << xml;

  MOcmmDriverProperties driverRead;
  MOcmmDeviceProperties deviceRead;
  MPropertiesHelper(&driverRead, &deviceRead).ReadXML(MString(xml.c_str()));
  EXPECT_EQ(driverRead.DriverVersion, MString(u"3.1.4.15"));
  EXPECT_EQ(driverRead.SupportedFacets, driver.SupportedFacets);
  ExpectSameDevice(deviceRead, device);

  // The device in the same document also has a version 1 element. Starting the match at the end of
  // the common driver part makes sure the driver's version is the one changed.
  const std::string newer = ReplaceOnce(xml, "</CommonDriverProperties><Version type=\"int\">1<",
                                        "</CommonDriverProperties><Version type=\"int\">2<");
  MOcmmDriverProperties refused;
  // Through the helper a refused record surfaces as an exception, while the direct device read
  // above answers false.
  EXPECT_THROW(MPropertiesHelper(&refused, &deviceRead).ReadXML(MString(newer.c_str())), MException);
  // Without a version the record counts as version 0 and is read.
  const std::string none = ReplaceOnce(xml, "<Version type=\"int\">1</Version></Driver>", "</Driver>");
  MOcmmDriverProperties older;
  EXPECT_NO_THROW(MPropertiesHelper(&older, &deviceRead).ReadXML(MString(none.c_str())));
  EXPECT_EQ(older.InternalName, MString(u"OpticalCmmDriver"));
}

// ---- the records handed out ----

struct ButtonRow {
  uint32_t id;
  const char16_t* name;
  const char16_t* colour;
};

// Checks the buttons by position, since the order is part of what is handed out. The list must
// exist and have the expected length before it is indexed.
void ExpectButtons(const MCommonDeviceProperties& device, const std::vector<ButtonRow>& rows) {
  ASSERT_TRUE(device.Buttons);
  ASSERT_EQ(device.Buttons->size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*device.Buttons)[i].ButtonID, rows[i].id);
    EXPECT_EQ((*device.Buttons)[i].DisplayName, MString(rows[i].name));
    EXPECT_EQ((*device.Buttons)[i].Colour, MString(rows[i].colour));
  }
}

// Both orders hold the same four buttons. Name and colour stay together, but the id follows the
// position: the Stylon trigger is button 0 here and button 2 in the other order.
const std::vector<ButtonRow> kStylonFirst = {{0, u"Stylon trigger Button", u"#000000"},
                                             {1, u"Stylon function Button", u"#FF0000"},
                                             {2, u"Lumeda trigger Button", u"#FF0000"},
                                             {3, u"Lumeda function Button", u"#C0C0C0"}};
// The two Lumeda buttons move to the front as a pair, and trigger still comes before function
// within each pair.
const std::vector<ButtonRow> kLumedaFirst = {{0, u"Lumeda trigger Button", u"#FF0000"},
                                             {1, u"Lumeda function Button", u"#C0C0C0"},
                                             {2, u"Stylon trigger Button", u"#000000"},
                                             {3, u"Stylon function Button", u"#FF0000"}};

TEST(OcmmPropertyStore, BeforeAnyDeviceChangeTheDefaultsWithTheStylonOrder) {
  MOcmmPropertyStore store;
  const auto device = store.GetDeviceProperties();
  // The store returns the record through its common base type. The cast reaches the tip number and
  // the other added fields, and proves that the full record was handed out and not just its common
  // part.
  const auto* ocmm = dynamic_cast<const MOcmmDeviceProperties*>(device.get());
  ASSERT_NE(ocmm, nullptr);
  EXPECT_EQ(ocmm->InternalName, MString(u"Corvex"));
  EXPECT_EQ(ocmm->DisplayName, MString(u"Default OCMM device"));
  EXPECT_TRUE(ocmm->ConfigurationIdentity.IsEmpty());
  EXPECT_TRUE(ocmm->ActiveProbeSerial.IsEmpty());
  EXPECT_EQ(ocmm->StylonTipNumber, 12);
  EXPECT_EQ(ocmm->MaxScanningFrequency, 0.0);
  ExpectButtons(*ocmm, kStylonFirst);

  const auto driver = store.GetDriverProperties();
  ASSERT_NE(dynamic_cast<const MOcmmDriverProperties*>(driver.get()), nullptr);
  // The driver record exists from the start but stays unfilled until GatherDriverProperties has
  // run.
  EXPECT_TRUE(driver->InternalName.IsEmpty());
}

TEST(OcmmPropertyStore, AnActiveProbeSerialHoldingYrdSelectsTheLumedaOrder) {
  // The rows pin a case-sensitive search for the unbroken letters YRD anywhere in the serial:
  // alone, in the middle and at the end match, while lower case and "YR D" do not.
  const std::pair<const char16_t*, bool> serials[] = {
      {u"YRD", true}, {u"P-YRD-1", true}, {u"123YRD", true}, {u"yrd-1", false}, {u"YR D", false}, {u"STY-7", false}};
  for (const auto& [serial, lumeda] : serials) {
    SCOPED_TRACE(Utf8(MString(serial)));
    // A new store for each row keeps the order chosen for one serial from carrying over to the
    // next.
    MOcmmPropertyStore store;
    MOcmmDeviceProperties reported;
    reported.ActiveProbeSerial = serial;
    // These three values are planted to be overwritten. The identity must become the active probe
    // serial, the internal name the fixed one, and button 9 must give way to the four standard
    // buttons.
    reported.ConfigurationIdentity = u"stale";
    reported.InternalName = u"stale";
    reported.AddButton(9, u"#123456", u"stale");
    store.SetDeviceProperties(reported);
    const auto device = store.GetDeviceProperties();
    EXPECT_EQ(device->ConfigurationIdentity, MString(serial));
    EXPECT_EQ(device->InternalName, MString(u"Corvex"));
    ExpectButtons(*device, lumeda ? kLumedaFirst : kStylonFirst);
  }
}

TEST(OcmmPropertyStore, HandedOutDeviceRecordsAreCopiesAndWrittenBack) {
  MOcmmPropertyStore store;
  MOcmmDeviceProperties reported = SampleDevice();
  // Replaces the sample's YRD-0042, so the identity has to change to STY-7 and the buttons have to
  // take the Stylon order.
  reported.ActiveProbeSerial = u"STY-7";
  store.SetDeviceProperties(reported);
  auto first = store.GetDeviceProperties();
  // Changes only the caller's copy. The second record still has the default name, so the store
  // shares no state with what it handed out.
  first->DisplayName = u"changed by the caller";
  auto second = store.GetDeviceProperties();
  const auto* ocmm = dynamic_cast<const MOcmmDeviceProperties*>(second.get());
  ASSERT_NE(ocmm, nullptr);
  EXPECT_EQ(ocmm->DisplayName, MString(u"Default OCMM device"));
  EXPECT_EQ(ocmm->ConfigurationIdentity, MString(u"STY-7"));
  // Values the store does not fix itself, such as cameras and LED count, come through as reported.
  EXPECT_EQ(ocmm->ConnectedCameras, MString(u"C1 C2 "));
  EXPECT_EQ(ocmm->NumberOfLEDs, 16);
  ExpectButtons(*ocmm, kStylonFirst);
}

TEST(OcmmPropertyStore, GatheringFillsSextantsDriverRecord) {
  MOcmmPropertyStore store;
  // Has to run before the record is fetched, as the store does not gather on its own when asked
  // for it.
  store.GatherDriverProperties();
  const auto driver = store.GetDriverProperties();
  EXPECT_EQ(driver->InternalName, MString(u"OpticalCmmDriver"));
  EXPECT_EQ(driver->DisplayName, MString(u"Zelto Metrology driver for OCMM"));
  EXPECT_EQ(driver->DriverVersion, MString(u"3.1.4.15"));  // the test program's own record
  EXPECT_EQ(driver->SupportedDevices, std::vector<MString>{MString(u"Corvex")});
  EXPECT_EQ(driver->SupportedFacets,
            (std::vector<MString>{MString(u"IMeasurementFacetTactileHandheld"),
                                  MString(u"IMeasurementFacetScanningHandheld"),
                                  MString(u"IMeasurementFacetScanningPassive")}));
}

}  // namespace
