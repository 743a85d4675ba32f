// The catalogues' classes register their names at start-up: their events name them.
#include <gtest/gtest.h>

#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "Catalogues/DeviceDescription/MDeviceSettingsList.h"
#include "Catalogues/RegistryKeys/RegistryKeyTable.h"
#include "Catalogues/Versioning/QVVersionsInfoSettings.h"
#include "Platform/Text/Utf.h"
#include "tests/Catalogues/DescriptionXml.h"
#include "tests/support/Events.h"

namespace {

using namespace description_xml;

TEST(ClassNameRegistrationTest, DescriptionEventsNameEveryClass) {
  // One entry on every level, from the device type down to the configuration, makes a single read
  // pass through each of the nested classes.
  const std::string text =
      "<MFilerTaggedXml>" +
      List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0"), Capabilities(Capability("C", Configuration("K")))))) +
      "</MFilerTaggedXml>";
  // Events posted so far are dumped and dropped, so that the dump below is searched for what this
  // test causes.
  test_support::DumpEvents();
  {
    // The filers and the list live in this inner block. Its end runs their destructors before the
    // second dump, which the expected Destruction lines depend on.
    MInFilerTaggedXml reader(MString(Platform::Utf8ToUtf16(text)), u"MFilerTaggedXml", nullptr);
    MDeviceSettingsList list;
    ASSERT_TRUE(list.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"DeviceSettingsList"));
    MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
    list.WriteTagged(MFilerTaggedPair(nullptr, &writer), u"DeviceSettingsList");
    const MSupportedConfigurationCapabilities& capabilities =
        list.GetDeviceModel(u"Tauro").SupportedCapabilities;
    // Dereferencing begin() needs at least one entry, which the single Capability in the text
    // supplies. The ASSERT on the read above guards this.
    capabilities.GetEntries().begin()->second.WriteTagged(MFilerTaggedPair(nullptr, &writer), u"Capability");
  }
  const std::string events = test_support::DumpEvents();
  // Each line is looked up as a substring anywhere in the dump. Neither the order nor the number
  // of the events is checked.
  const char* const expected[] = {
      "% Construction in_class MDeviceSettingsList at MDeviceSettingsList",
      "% Timing_point (0, 0) in_class MDeviceSettingsList at ReadImpTagged",
      "% Timing_point (0, 0) in_class MDeviceType at ReadImpTagged",
      "% Timing_point (0, 0) in_class MSupportedDevices at ReadImpTagged",
      "% Timing_point (0, 0) in_class MDeviceModel at ReadImpTagged",
      "% Timing_point (0, 0) in_class MSupportedConfigurationCapabilities at ReadImpTagged",
      "% Timing_point (0, 0) in_class MConfigurationCapability at ReadImpTagged",
      "% Timing_point (0, 0) in_class MSupportedConfigurations at ReadImpTagged",
      "% Timing_point (0, 0) in_class MConfiguration at ReadImpTagged",
      "% Timing_point (0, 0) in_class MDeviceType at WriteImpTagged",
      "% Timing_point (0, 0) in_class MDeviceModel at WriteImpTagged",
      "% Timing_point (0, 0) in_class MConfigurationCapability at WriteImpTagged",
      "% Timing_point (0, 0) in_class MConfiguration at WriteImpTagged",
      "% Destruction in_class MConfiguration at ~MConfiguration",
      "% Destruction in_class MDeviceSettingsList at ~MDeviceSettingsList",
  };
  for (const char* line : expected) EXPECT_NE(events.find(line), std::string::npos) << line << "\n" << events;
  // This covers classes that the list above does not name: an event with an unregistered class
  // name fails the test as well.
  EXPECT_EQ(events.find("in_class (unknown)"), std::string::npos) << events;
  EXPECT_EQ(events.find("at ~MConfigurationCapability"), std::string::npos) << "its destructor posts nothing";
}

TEST(ClassNameRegistrationTest, CatalogueAndVersionErrorsNameTheirClass) {
  test_support::DumpEvents();
  // EXPECT_THROW swallows the exception, so the class name can be checked only through the events.
  // Both calls run before the dump, which therefore holds both errors.
  EXPECT_THROW(Zelto::RegistryKeys::GetRegistryKey(159), MException);
  uint32_t a = 0, b = 0, c = 0, d = 0;
  bool bad = false;
  // The text has the usual four parts, but 99999999999 is greater than the uint32 maximum
  // 4294967295. A part that does not fit is reported as a format error.
  EXPECT_THROW(QVVersionsInfoSettings::GetNumericalVersion(u"1.2.3.99999999999", a, b, c, d, bad), MException);
  const std::string events = test_support::DumpEvents();
  // The event names the class MRegistryKeyLib, although the call is written with the qualifier
  // Zelto::RegistryKeys.
  EXPECT_NE(events.find("% Root_error UndefinedKeyId in_class MRegistryKeyLib at GetRegistryKey"), std::string::npos)
      << events;
  EXPECT_NE(events.find("% Root_error BadVersionStringFormat in_class QVVersionsInfoSettings at GetNumericalVersion"),
            std::string::npos)
      << events;
}

}  // namespace
