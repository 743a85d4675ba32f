// Property documents: the common driver and device parts, written and read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/BasicLib/MStringPrinter.h"
#include "DeviceDriver/MCommonDeviceProperties.h"
#include "DeviceDriver/MCommonDriverProperties.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MPropertiesHelper.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::Utf8;

// Success gives the text "<no error>", so a test can compare good and bad outcomes in the same
// way. Only MException is caught; anything else goes on to the test framework.
std::u16string LastCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const MException& e) {
    return e.GetError(e.GetErrorCount() - 1)->GetCode().Str();
  }
  return u"<no error>";
}

// A driver's own class as the extension contract has it: common part first, then its
// own elements beginning with "Version".
class OwnDriverProperties : public MCommonDriverProperties {
 public:
  bool ReadImpTagged(const MFilerTaggedPair& pair, const MString& tag,
                     const MCommonDriverProperties& defaults) override {
    // When the element can't be entered, the method returns before OutOfElem, since there is
    // nothing to leave.
    if (!pair.IntoElem(tag)) return false;
    uint32_t version = 0;
    // The chain stops at the first failure, so ServerName isn't read when the common part or
    // "Version" fails.
    bool ok = ReadCommonDriverProperties(pair, defaults) && pair.ReadUInt(u"Version", version, 0) &&
              pair.ReadString(u"ServerName", ServerName, MString());
    // OutOfElem stands on the left of && so that it runs even when reading failed. With the
    // operands swapped, a failure would leave the pair inside this element, and the caller would
    // go on reading from the wrong place.
    ok = pair.OutOfElem() && ok;
    return ok;
  }
  bool WriteImpTagged(const MFilerTaggedPair& pair, const MString& tag) const override {
    if (!pair.IntoElem(tag)) return false;
    // Writes the parts in the order in which ReadImpTagged reads them; the two methods must be
    // changed together.
    bool ok = WriteCommonDriverProperties(pair) && pair.WriteUInt(u"Version", 1) &&
              pair.WriteString(u"ServerName", ServerName);
    // As in reading, the element is closed even when a write failed.
    ok = pair.OutOfElem() && ok;
    return ok;
  }
  MString ServerName;
};

class PropertyDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.InternalName = u"Sextant";
    // The angle brackets and the ampersand are markup characters in XML, so the round trip also
    // covers escaping.
    driver.DisplayName = u"Sextant <OCMM> & more";
    driver.DriverVersion = u"4.7.2";
    driver.SupportedDevices = {MString(u"OCMM-A"), MString(u"OCMM-B")};
    driver.SupportedFacets = {MString(u"Tactile")};
    driver.ServerName = u"Corvex";
    device.InternalName = u"OCMM-A";
    device.ConfigurationIdentity = u"{1234}";
    device.DisplayName = u"Arm A";
    device.ToolStatus = 7;
    // Added out of order: the document orders them.
    device.Configurations[MString(u"Zeta")] = u"z1";
    device.Configurations[MString(u"Alpha")] = u"a1";
    device.AddButton(0, u"#C0C0C0", u"Front");
    device.AddButton(1, u"#FF0000", u"Back");
  }

  // Builds a new helper on each call from pointers to the fixture's objects, so a test can change
  // a field and see it in the next text.
  MString Write() { return MPropertiesHelper(&driver, &device).WriteXML(); }

  OwnDriverProperties driver;
  MCommonDeviceProperties device;
};

TEST_F(PropertyDocumentTest, WrittenDocumentReadsBackEqual) {
  const MString text = Write();
  const std::string xml = Utf8(text);
  EXPECT_NE(xml.find("/acq/api/2.0/driverproperties"), std::string::npos) << xml;
  // "Zeta" was added first, so this order comes from the container's sorting and not from
  // insertion.
  EXPECT_LT(xml.find("Alpha"), xml.find("Zeta"));

  OwnDriverProperties readDriver;
  MCommonDeviceProperties readDevice;
  // Differs from the 7 in the source device. Reading must leave 99 in place, which shows that the
  // value is neither read nor reset.
  readDevice.ToolStatus = 99;
  MPropertiesHelper(&readDriver, &readDevice).ReadXML(text);
  EXPECT_EQ(readDriver.InternalName, driver.InternalName);
  EXPECT_EQ(readDriver.DisplayName, driver.DisplayName);
  EXPECT_EQ(readDriver.DriverVersion, driver.DriverVersion);
  EXPECT_EQ(readDriver.SupportedDevices, driver.SupportedDevices);
  EXPECT_EQ(readDriver.SupportedFacets, driver.SupportedFacets);
  EXPECT_EQ(readDriver.ServerName, driver.ServerName);
  EXPECT_EQ(readDevice.InternalName, device.InternalName);
  EXPECT_EQ(readDevice.ConfigurationIdentity, device.ConfigurationIdentity);
  EXPECT_EQ(readDevice.DisplayName, device.DisplayName);
  EXPECT_EQ(readDevice.Configurations, device.Configurations);
  ASSERT_NE(readDevice.Buttons, nullptr);
  ASSERT_EQ(readDevice.Buttons->size(), 2u);
  // Index 1 holds the button with id 1, so the buttons keep the order in which they were added.
  EXPECT_EQ((*readDevice.Buttons)[1].ButtonID, 1u);
  EXPECT_EQ((*readDevice.Buttons)[1].DisplayName, MString(u"Back"));
  EXPECT_EQ((*readDevice.Buttons)[1].Colour, MString(u"#FF0000"));
  EXPECT_EQ(readDevice.ToolStatus, 99u);  // not part of the document
  // Writing what was read gives the same text.
  EXPECT_EQ(MPropertiesHelper(&readDriver, &readDevice).WriteXML(), text);
}

// Empty parts are not treated alike. Empty facets and configurations leave no element, while an
// empty list of supported devices still writes one. For buttons, an empty list writes a count of
// 0, and only a null list leaves the part out.
TEST_F(PropertyDocumentTest, OptionalPartsFollowTheContent) {
  driver.SupportedFacets.clear();
  driver.SupportedDevices.clear();
  device.Configurations.clear();
  device.Buttons = std::make_unique<MCommonDeviceProperties::ButtonList>();
  std::string xml = Utf8(Write());
  EXPECT_EQ(xml.find("SupportedFacets"), std::string::npos);
  EXPECT_NE(xml.find("SupportedDevices"), std::string::npos);
  EXPECT_EQ(xml.find("ConfigurationList"), std::string::npos);
  EXPECT_NE(xml.find("NumberOfButtons"), std::string::npos);
  EXPECT_NE(xml.find(">0<"), std::string::npos) << xml;

  OwnDriverProperties readDriver;
  MCommonDeviceProperties readDevice;
  MPropertiesHelper(&readDriver, &readDevice).ReadXML(MString(Platform::Utf8ToUtf16(xml)));
  // The count of 0 comes back as an empty list and not as null, so the difference between "no
  // buttons" and "no button list" survives the round trip.
  ASSERT_NE(readDevice.Buttons, nullptr);
  EXPECT_TRUE(readDevice.Buttons->empty());

  device.Buttons.reset();
  xml = Utf8(Write());
  EXPECT_EQ(xml.find("Buttons"), std::string::npos);
}

TEST_F(PropertyDocumentTest, QrxDevicesStayOutOfTheDocument) {
  // This internal name keeps the device's own element out, although the enclosing device list is
  // still written.
  device.InternalName = u"QRX-100";
  std::string xml = Utf8(Write());
  EXPECT_NE(xml.find("DeviceList"), std::string::npos);
  EXPECT_EQ(xml.find("<Device>"), std::string::npos) << xml;
  // Read back, the empty device list is accepted and leaves the device document alone.
  OwnDriverProperties readDriver;
  MCommonDeviceProperties readDevice;
  // A marker value: if reading touched the device at all, it would be replaced or cleared.
  readDevice.InternalName = u"kept";
  EXPECT_NO_THROW(MPropertiesHelper(&readDriver, &readDevice).ReadXML(MString(Platform::Utf8ToUtf16(xml))));
  EXPECT_EQ(readDevice.InternalName, MString(u"kept"));
  EXPECT_EQ(readDriver.InternalName, MString(u"Sextant"));

  device.InternalName = u"qrx-100";  // the comparison is ordinal
  xml = Utf8(Write());
  EXPECT_NE(xml.find("<Device>"), std::string::npos);
}

// The document's "Version" decides, with the versions of the two common parts.
TEST_F(PropertyDocumentTest, VersionsAboveTheKnownOnesAreRefused) {
  const std::string xml = Utf8(Write());
  // Changes the first match in a copy, so each case starts from the same xml. The common driver
  // part carries the same version text further on, so the test relies on the document's own
  // version coming first.
  auto withReplaced = [&](const std::string& from, const std::string& to) {
    std::string changed = xml;
    const size_t at = changed.find(from);
    // ASSERT_NE can't be used in a lambda that returns a value, so a missing text is recorded here
    // and the copy is returned unchanged.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) changed.replace(at, from.size(), to);
    return MString(Platform::Utf8ToUtf16(changed));
  };
  const std::string documentVersion = "<Version type=\"uint\">2</Version>";
  ASSERT_NE(xml.find(documentVersion), std::string::npos) << xml;
  struct Case {
    std::string version;
    bool accepted;
  };
  // Versions 0, 1 and 2 are accepted and 3 is refused, so the check is an upper limit and not a
  // test for equality.
  for (const Case& c : {Case{"0", true}, Case{"1", true}, Case{"2", true}, Case{"3", false}}) {
    OwnDriverProperties d;
    MCommonDeviceProperties v;
    const MString text = withReplaced(documentVersion, "<Version type=\"uint\">" + c.version + "</Version>");
    const std::u16string code = LastCode([&] { MPropertiesHelper(&d, &v).ReadXML(text); });
    EXPECT_EQ(code, c.accepted ? u"<no error>" : u"MPropertiesHelper.ReadXML:ReadImpTagged") << c.version;
  }

  // The common driver part of version 3 fails the driver part and so the document.
  const size_t common = xml.find("<CommonDriverProperties>");
  std::string driverV3 = xml;
  // The search starts at the common driver part, which skips the document's own version with the
  // same text.
  driverV3.replace(driverV3.find(documentVersion, common), documentVersion.size(), "<Version type=\"uint\">3</Version>");
  OwnDriverProperties d;
  MCommonDeviceProperties v;
  EXPECT_EQ(LastCode([&] { MPropertiesHelper(&d, &v).ReadXML(MString(Platform::Utf8ToUtf16(driverV3))); }),
            u"MPropertiesHelper.ReadXML:ReadImpTagged");

  // A common device part of version 2 fails only the device part, which does not count.
  const std::string deviceVersion = "<Version type=\"uint\">1</Version>";
  std::string deviceV2 = xml;
  // The driver's own part also writes a version 1, so the search has to begin inside the common
  // device part to change the right one.
  const size_t at = deviceV2.find(deviceVersion, deviceV2.find("<CommonDeviceProperties>"));
  ASSERT_NE(at, std::string::npos) << xml;
  deviceV2.replace(at, deviceVersion.size(), "<Version type=\"uint\">2</Version>");
  MCommonDeviceProperties untouched;
  EXPECT_EQ(LastCode([&] { MPropertiesHelper(&d, &untouched).ReadXML(MString(Platform::Utf8ToUtf16(deviceV2))); }),
            u"<no error>");
  // The read reports success although the device was not filled, so a caller can't take the lack
  // of an error as proof that device data arrived.
  EXPECT_TRUE(untouched.InternalName.IsEmpty());
}

TEST_F(PropertyDocumentTest, ReadingToleratesMissingOrBrokenDeviceParts) {
  OwnDriverProperties d;
  MCommonDeviceProperties noList;
  noList.InternalName = u"kept";
  // A null device gives a document that can still be read into a driver and a device together, in
  // which case the device stays as it was.
  const MString withoutDevice = MPropertiesHelper(&driver, nullptr).WriteXML();
  EXPECT_EQ(LastCode([&] { MPropertiesHelper(&d, &noList).ReadXML(withoutDevice); }), u"<no error>");
  EXPECT_EQ(noList.InternalName, MString(u"kept"));
  EXPECT_EQ(d.InternalName, MString(u"Sextant"));

  // No device document, no driver document, or no document at all: a read failure.
  for (const MString& text : {withoutDevice, MString(u"<Other/>"), MString(u"not xml")}) {
    MCommonDeviceProperties v;
    // The same withoutDevice text was accepted above with both pointers set. Here one pointer is
    // null, and that alone is enough to make the read fail.
    EXPECT_EQ(LastCode([&] { MPropertiesHelper(&d, nullptr).ReadXML(text); }), u"MPropertiesHelper.ReadXML:ReadImpTagged");
    EXPECT_EQ(LastCode([&] { MPropertiesHelper(nullptr, &v).ReadXML(text); }), u"MPropertiesHelper.ReadXML:ReadImpTagged");
  }
  MCommonDeviceProperties v;
  // With both pointers set, a foreign root element still fails, because the driver part can't be
  // found.
  EXPECT_EQ(LastCode([&] { MPropertiesHelper(&d, &v).ReadXML(MString(u"<Other/>")); }),
            u"MPropertiesHelper.ReadXML:ReadImpTagged");
}

TEST_F(PropertyDocumentTest, BadEntriesEndOrSkipButDoNotFailTheDocument) {
  std::string xml = Utf8(Write());
  // A button without its id is dropped; the other one is read.
  const std::string firstId = "<ButtonID type=\"int\">0</ButtonID>";
  ASSERT_NE(xml.find(firstId), std::string::npos) << xml;
  // Only the first button loses its id. The survivor then moves up, which is why "Back" is
  // expected at index 0 below.
  xml.erase(xml.find(firstId), firstId.size());
  // An empty configuration ends the list: "Zeta" after it is not read.
  const std::string alpha = "<Configuration type=\"string\">a1</Configuration>";
  ASSERT_NE(xml.find(alpha), std::string::npos) << xml;
  // "Alpha" sorts before "Zeta", so emptying it ends the list at its first entry and nothing is
  // read.
  xml.replace(xml.find(alpha), alpha.size(), "<Configuration type=\"string\"></Configuration>");

  OwnDriverProperties d;
  MCommonDeviceProperties v;
  // An entry from before the read. It must be gone afterwards, so the list is cleared even when
  // the document supplies no usable entry.
  v.Configurations[MString(u"Old")] = u"cleared";
  MPropertiesHelper(&d, &v).ReadXML(MString(Platform::Utf8ToUtf16(xml)));
  ASSERT_NE(v.Buttons, nullptr);
  ASSERT_EQ(v.Buttons->size(), 1u);
  EXPECT_EQ((*v.Buttons)[0].DisplayName, MString(u"Back"));
  EXPECT_TRUE(v.Configurations.empty());
  // The driver's own last element is still read, so damage in the device part doesn't affect the
  // driver part.
  EXPECT_EQ(d.ServerName, MString(u"Corvex"));
}

// Assignment and the document cover different fields: ToolStatus is copied here but is not written
// to the document, while configurations are written but not copied.
TEST(DevicePropertiesTest, AssignmentCopiesIdentityAndButtonsButNotConfigurations) {
  MCommonDeviceProperties source;
  source.InternalName = u"A";
  source.ConfigurationIdentity = u"id";
  source.DisplayName = u"Name";
  source.ToolStatus = 3;
  source.Configurations[MString(u"Cap")] = u"conf";
  MCommonDeviceProperties target;
  target.Configurations[MString(u"Mine")] = u"kept";
  target = source;
  EXPECT_EQ(target.InternalName, MString(u"A"));
  EXPECT_EQ(target.ToolStatus, 3u);
  ASSERT_NE(target.Buttons, nullptr);  // a list of its own even from a source without one
  EXPECT_TRUE(target.Buttons->empty());
  // The target keeps just its own entry; "Cap" from the source is neither added nor put in its
  // place.
  ASSERT_EQ(target.Configurations.size(), 1u);
  EXPECT_EQ(target.Configurations.begin()->first, MString(u"Mine"));

  source.AddButton(4, u"#000000", u"Only");
  // The second assignment replaces the empty list from the first one with a copy of the source's
  // single button.
  target = source;
  ASSERT_EQ(target.Buttons->size(), 1u);
  // The lists must be separate objects, so a later change to one device's buttons doesn't show up
  // in the other.
  EXPECT_NE(target.Buttons.get(), source.Buttons.get());
  EXPECT_EQ((*target.Buttons)[0].ButtonID, 4u);
}

}  // namespace
