// Reading the supported-device description: the order rules of its elements, the
// errors of empty names and lists, and the lookup of a device model.
#include <gtest/gtest.h>

#include <string>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "Catalogues/DeviceDescription/MDeviceSettingsList.h"
#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlDocument.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/Catalogues/DescriptionXml.h"
#include "tests/support/Exceptions.h"

namespace {

using namespace description_xml;

// Reads a "DeviceSettingsList" element; the answer of the read.
bool ReadDescription(const std::string& listXml, MDeviceSettingsList& list) {
  // The reader expects a document with the root it is opened on, so the bare list is wrapped in
  // that element first.
  const MString document(Platform::Utf8ToUtf16("<MFilerTaggedXml>" + listXml + "</MFilerTaggedXml>"));
  MInFilerTaggedXml reader(document, u"MFilerTaggedXml", nullptr);
  return list.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"DeviceSettingsList");
}

// The chain a read raised.
MException ReadRaising(const std::string& listXml) {
  return test_support::CaughtFrom([&] {
    MDeviceSettingsList list;
    ReadDescription(listXml, list);
  });
}

// The reference points into the given list, so the list must outlive it. A type that was not read
// makes at() throw, which fails the test.
const MSupportedDevices::Map& ModelsOf(const MDeviceSettingsList& list, const char16_t* type) {
  return list.GetEntries().at(MString(type)).SupportedDevices.GetEntries();
}

TEST(DeviceDescriptionTest, LayoutVersionsZeroAndOneAreReadOthersRefused) {
  // Versions 0 and 1 give one type, 2 and 7 give false and an empty list. Refusal is an answer,
  // not an exception, so the loop can carry on.
  for (const int version : {0, 1, 2, 7}) {
    MDeviceSettingsList list;
    const bool read = ReadDescription(List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0"))), version), list);
    EXPECT_EQ(read, version <= 1) << version;
    EXPECT_EQ(list.GetEntries().size(), version <= 1 ? 1u : 0u) << version;
  }
  // A missing version element counts as a refusal too, not as version 0.
  MDeviceSettingsList list;
  EXPECT_FALSE(ReadDescription("<DeviceSettingsList>" + Type("Optotrak", Model("Tauro", "")) + "</DeviceSettingsList>",
                               list))
      << "without a version";
}

TEST(DeviceDescriptionTest, TypesModelsCapabilitiesAndConfigurationsAreRead) {
  // Two configurations under the first capability and one under the second, so that a level that
  // mixed up or merged its children would show in the counts below.
  const std::string capabilities =
      Capabilities(Capability("Scanning", Configuration("Fast") + Configuration("Fine", "<Mode>2</Mode>")) +
                   Capability("Touch", Configuration("Probe")));
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(
      List(Type("Optotrak", Model("Tauro", Firmware("4.2.0.31"), capabilities) + Model("Certus", Firmware("1.0.0.0")),
                "<Kind>tracker</Kind>") +
           Type("Arm", Model("Reach", Firmware("2.0.0.0")))),
      list));

  ASSERT_EQ(list.GetEntries().size(), 2u);
  const MDeviceType& optotrak = list.GetEntries().at(MString(u"Optotrak"));
  EXPECT_EQ(optotrak.InternalName, MString(u"Optotrak"));
  EXPECT_NE(optotrak.DeviceSettings.Str().find(u"<Kind>tracker</Kind>"), std::u16string::npos);
  EXPECT_TRUE(list.GetEntries().at(MString(u"Arm")).DeviceSettings.IsEmpty());

  const MSupportedDevices::Map& models = ModelsOf(list, u"Optotrak");
  ASSERT_EQ(models.size(), 2u);
  // Certus stands after Tauro in the XML, so finding it first shows that the map sorts by name and
  // does not keep file order.
  EXPECT_EQ(models.begin()->first, MString(u"Certus")) << "ordered by name";
  const MDeviceModel& tauro = models.at(MString(u"Tauro"));
  const auto& capabilityMap = tauro.SupportedCapabilities.GetEntries();
  ASSERT_EQ(capabilityMap.size(), 2u);
  const auto& configurations = capabilityMap.at(MString(u"Scanning")).SupportedConfigurations.GetEntries();
  ASSERT_EQ(configurations.size(), 2u);
  EXPECT_NE(configurations.at(MString(u"Fine")).DeviceSettings.Str().find(u"<Mode>2</Mode>"), std::u16string::npos);
  // A model without a SupportedCapabilities element is complete; a list that is present but has no
  // children raises, as a later test shows.
  EXPECT_TRUE(ModelsOf(list, u"Optotrak").at(MString(u"Certus")).SupportedCapabilities.GetEntries().empty());
}

TEST(DeviceDescriptionTest, ModelSettingsBecomeADocumentOfTheirOwn) {
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(List(Type("Optotrak", Model("Tauro", Firmware("1.2.3.4")))), list));
  const MString& settings = ModelsOf(list, u"Optotrak").at(MString(u"Tauro")).DeviceSettings;
  // With position 0, rfind can match only at the start, so this is a prefix test.
  EXPECT_EQ(settings.Str().rfind(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << Platform::Utf16ToUtf8(settings.Str());

  // The walk goes to the root, then into it, then to its first child; each FindElem moves on to
  // the next sibling, so the last one must fail when FWVersion stands alone under the root.
  Platform::XmlDocument document;
  ASSERT_TRUE(document.SetDoc(settings.Str()));
  ASSERT_TRUE(document.FindElem());
  EXPECT_EQ(document.GetTagName(), u"MFilerTaggedXml");
  ASSERT_TRUE(document.IntoElem());
  ASSERT_TRUE(document.FindElem());
  EXPECT_EQ(document.GetTagName(), u"FWVersion");
  EXPECT_EQ(document.GetData(), u"1.2.3.4");
  EXPECT_FALSE(document.FindElem()) << "more than one child";
}

TEST(DeviceDescriptionTest, ValuesMustFollowEachOtherInOrder) {
  const std::string swapped = "<DeviceType>" + Name("Optotrak") + Version(1) + "<SupportedDevices>" + Version(1) +
                              Model("Tauro", Firmware("1.0.0.0")) + "</SupportedDevices></DeviceType>";
  // With no good type before it, the bad one leaves the list empty, and an empty list raises.
  const MException first = ReadRaising(List(swapped));
  EXPECT_EQ(test_support::RootCode(first), u"MDeviceSettingsList.ReadImpTagged:Read");
  EXPECT_EQ(test_support::LastParameter(first, u"category"), MString(u"DeviceType"));

  // After a good first type, the bad one and all that follow are dropped.
  MDeviceSettingsList list;
  // Z is well formed, yet reading stops at the swapped type and does not skip over it; one good
  // type is enough for the read to succeed.
  EXPECT_TRUE(ReadDescription(List(Type("A", Model("M", "")) + swapped + Type("Z", Model("N", ""))), list));
  ASSERT_EQ(list.GetEntries().size(), 1u);
  EXPECT_EQ(list.GetEntries().begin()->first, MString(u"A"));
}

TEST(DeviceDescriptionTest, ListsWithoutAnyReadableChildRaiseReadWithTheirCategory) {
  // Each row is sound down to one list that yields no child. The category names the child element
  // that was looked for, and the code names the class of that list. In the third row a model is
  // there, but without its settings element it does not count as read, so the result is the same
  // as for no model.
  const struct {
    std::string listXml;
    const char16_t* code;
    const char16_t* category;
  } kRows[] = {
      {List(""), u"MDeviceSettingsList.ReadImpTagged:Read", u"DeviceType"},
      {List(Type("Optotrak", "")), u"MSupportedDevices.ReadImpTagged:Read", u"DeviceModel"},
      {List(Type("Optotrak", "<DeviceModel>" + Version(1) + Name("Tauro") + "</DeviceModel>")),
       u"MSupportedDevices.ReadImpTagged:Read", u"DeviceModel"},
      {List(Type("Optotrak", Model("Tauro", "", Capabilities("")))),
       u"MSupportedConfigurationCapabilities.ReadImpTagged:Read", u"ConfigurationCapability"},
      {List(Type("Optotrak", Model("Tauro", "", Capabilities(Capability("Scan", ""))))),
       u"MSupportedConfigurations.ReadImpTagged:Read", u"Configuration"},
  };
  for (const auto& row : kRows) {
    const MException raised = ReadRaising(row.listXml);
    EXPECT_EQ(test_support::RootCode(raised), row.code) << row.listXml;
    EXPECT_EQ(test_support::LastParameter(raised, u"category"), MString(row.category)) << row.listXml;
  }
}

TEST(DeviceDescriptionTest, EmptyOrMissingNamesRaise) {
  // An absent name and an empty one give the same error. The first two rows have no
  // SupportedDevices element either, so the name must be checked before the list of models is
  // asked for; otherwise a different code would come out.
  const struct {
    std::string listXml;
    const char16_t* code;
  } kRows[] = {
      {List("<DeviceType>" + Version(1) + Name("") + "</DeviceType>"), u"MDeviceType.ReadImpTagged:EmptyInternalName"},
      {List("<DeviceType>" + Version(1) + "</DeviceType>"), u"MDeviceType.ReadImpTagged:EmptyInternalName"},
      {List(Type("T", "<DeviceModel>" + Version(0) + Settings("") + "</DeviceModel>")),
       u"MDeviceModel.ReadImpTagged:EmptyInternalName"},
      {List(Type("T", Model("M", "", Capabilities("<Capability>" + Version(1) + "</Capability>")))),
       u"MConfigurationCapability.ReadImpTagged:EmptyInternalName"},
      {List(Type("T", Model("M", "", Capabilities(Capability("C", "<Configuration>" + Version(1) + Name("") +
                                                                      Settings("") + "</Configuration>"))))),
       u"MConfiguration.ReadImpTagged:EmptyInternalName"},
  };
  for (const auto& row : kRows) EXPECT_EQ(test_support::RootCode(ReadRaising(row.listXml)), row.code) << row.listXml;
}

TEST(DeviceDescriptionTest, LaterModelOfTheSameNameWinsAndAModelWithoutSettingsEndsTheList) {
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(
      List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0")) + Model("Tauro", Firmware("2.0.0.0")))), list));
  ASSERT_EQ(ModelsOf(list, u"Optotrak").size(), 1u);
  EXPECT_NE(ModelsOf(list, u"Optotrak").at(MString(u"Tauro")).DeviceSettings.Str().find(u"2.0.0.0"),
            std::u16string::npos);

  // Certus lacks its settings element, so the list ends there. Tauro was already read, so nothing
  // is raised, and Zeta is lost although it is well formed.
  const std::string withoutSettings = "<DeviceModel>" + Version(1) + Name("Certus") + "</DeviceModel>";
  ASSERT_TRUE(ReadDescription(
      List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0")) + withoutSettings + Model("Zeta", ""))), list));
  ASSERT_EQ(ModelsOf(list, u"Optotrak").size(), 1u);
  EXPECT_EQ(ModelsOf(list, u"Optotrak").begin()->first, MString(u"Tauro"));
}

TEST(DeviceDescriptionTest, ModelIsReadWithAnUnreadableCapabilityList) {
  // Layout version 5 makes the capability list refuse to be read. The model accepts that and keeps
  // an empty map, in contrast to a list of a known version without children, whose exception
  // passes up through the model.
  const std::string unreadable = "<SupportedCapabilities>" + Version(5) + Capability("C", Configuration("K")) +
                                 "</SupportedCapabilities>";
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(List(Type("T", Model("M", Firmware("1.0.0.0"), unreadable))), list));
  ASSERT_EQ(ModelsOf(list, u"T").size(), 1u);
  EXPECT_TRUE(ModelsOf(list, u"T").at(MString(u"M")).SupportedCapabilities.GetEntries().empty());
}

TEST(DeviceDescriptionTest, ModelIsFoundByItsExactName) {
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(List(Type("Arm", Model("Reach", "")) + Type("Optotrak", Model("Tauro", ""))), list));
  EXPECT_EQ(list.GetDeviceModel(u"Tauro").InternalName, MString(u"Tauro"));
  // Comparing addresses shows that the lookup returns the element held by the list and not a copy.
  // Tauro and Reach belong to different types, so the search has to cover both.
  EXPECT_EQ(&list.GetDeviceModel(u"Reach"), &ModelsOf(list, u"Arm").at(MString(u"Reach")));
  // Different case, a mere prefix and an empty text each miss, and the error carries the name as
  // it was asked for.
  for (const char16_t* name : {u"tauro", u"Taur", u""}) {
    const MException raised = test_support::CaughtFrom([&] { list.GetDeviceModel(name); });
    EXPECT_EQ(test_support::RootCode(raised), u"MDeviceSettingsList.GetDeviceModel:BadDeviceModel");
    EXPECT_EQ(test_support::LastParameter(raised, u"InternalName"), MString(name));
  }
}

TEST(DeviceDescriptionTest, CopiesAreDeepAndSettersRefuseEmptyNames) {
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0")))), list));
  MDeviceSettingsList copy(list);
  // Emptying the copy's models must not reach the original, which would happen if the maps were
  // shared.
  copy.GetEntries().at(MString(u"Optotrak")).SupportedDevices.GetEntries().clear();
  EXPECT_EQ(ModelsOf(list, u"Optotrak").size(), 1u);

  MDeviceModel model;
  EXPECT_FALSE(model.SetInternalName(MString()));
  EXPECT_TRUE(model.SetInternalName(u"Tauro"));
  EXPECT_FALSE(model.SetInternalName(u""));
  EXPECT_EQ(model.InternalName, MString(u"Tauro"));
}

// Writing mirrors reading, except that models keep their capabilities to themselves.
TEST(DeviceDescriptionTest, WrittenDescriptionReadsBackTheSame) {
  MDeviceSettingsList list;
  ASSERT_TRUE(ReadDescription(
      List(Type("Optotrak", Model("Tauro", Firmware("4.2.0.31"), Capabilities(Capability("C", Configuration("K")))),
                "<Kind>tracker</Kind>") +
           Type("Arm", Model("Reach", Firmware("2.0.0.0")))),
      list));
  // The pair takes the reader first and the writer second, with null for the direction not in use.
  MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
  ASSERT_TRUE(list.WriteTagged(MFilerTaggedPair(nullptr, &writer), u"DeviceSettingsList"));
  MString written;
  ASSERT_TRUE(writer.GetDocument(&written));

  MInFilerTaggedXml reader(written, u"MFilerTaggedXml", nullptr);
  MDeviceSettingsList again;
  ASSERT_TRUE(again.ReadTagged(MFilerTaggedPair(&reader, nullptr), u"DeviceSettingsList"));
  ASSERT_EQ(again.GetEntries().size(), 2u);
  // The sizes are compared at each level, so an element added or lost in writing is noticed; at()
  // throws if a name changed.
  for (const auto& [typeName, type] : list.GetEntries()) {
    const MDeviceType& other = again.GetEntries().at(typeName);
    EXPECT_EQ(other.DeviceSettings, type.DeviceSettings);
    ASSERT_EQ(other.SupportedDevices.GetEntries().size(), type.SupportedDevices.GetEntries().size());
    for (const auto& [modelName, model] : type.SupportedDevices.GetEntries()) {
      const MDeviceModel& read = other.SupportedDevices.GetEntries().at(modelName);
      EXPECT_EQ(read.DeviceSettings, model.DeviceSettings);
      EXPECT_TRUE(read.SupportedCapabilities.GetEntries().empty());
    }
  }
}

}  // namespace
