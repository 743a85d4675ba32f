// Tagged settings lists, read and written through the XML filers.
#include <gtest/gtest.h>

#include <memory>

#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "Platform/Xml/XmlDocument.h"

namespace {

// Doc below spells the same name out in its tags, so the two must be changed together.
const char16_t* const kRoot = u"MFilerTaggedXml";

// A nested, unversioned settings class that counts its AfterRead calls.
class Limits : public MTaggedSettingsList<Limits> {
 public:
  Limits() {
    // Each entry ties a version and a tag to a member. A list without versions registers its
    // entries under 0.
    AddSetting(0, &Limits::m_low, u"Low");
    AddSetting(0, &Limits::m_high, u"High");
  }
  bool AfterRead() override {
    ++m_afterReads;
    return true;
  }

  double m_low = -1.5;
  double m_high = 2.5;
  int m_afterReads = 0;
};

// Version 1 of a driver's settings; version 0 documents lacked "Name" and "Limits".
class DriverSettings : public MTaggedSettingsListWithVer<DriverSettings, uint32_t> {
 public:
  // Version 1 is the one written; a document's own version number picks the entries used for
  // reading it.
  DriverSettings() : MTaggedSettingsListWithVer(1) {
    AddSetting(1, &DriverSettings::m_count, u"Count");
    AddSetting(1, &DriverSettings::m_limits, u"Limits");
    AddSetting(1, &DriverSettings::m_name, u"Name");
    // The last argument is a default belonging to the entry. When the value is missing it takes
    // precedence over the defaults object passed to Read.
    AddSetting(1, &DriverSettings::m_enabled, u"Enabled", true);
    AddSetting(1, &DriverSettings::m_port, u"Port", static_cast<uint16_t>(8080));
    AddSetting(1, &DriverSettings::m_verbose, u"Verbose");
    // Count and Verbose are registered again because a version uses its own entries alone and
    // inherits none from another version.
    AddSetting(0, &DriverSettings::m_count, u"Count");
    AddSetting(0, &DriverSettings::m_verbose, u"Verbose");
  }

  uint32_t m_count = 3;
  Limits m_limits;
  MString m_name = u"default";
  bool m_enabled = true;
  uint16_t m_port = 8080;
  bool m_verbose = false;
};

// Differs from a new object in all seven values, so a value that was not carried over shows up.
// The name contains characters that XML must escape, and 1e-300 needs an exponent to survive as
// text.
DriverSettings Changed() {
  DriverSettings s;
  s.m_count = 42;
  s.m_limits.m_low = 0.125;
  s.m_limits.m_high = 1e-300;
  s.m_name = u"Sextant \u00FC <&>";
  s.m_enabled = false;
  s.m_port = 65535;
  s.m_verbose = true;
  return s;
}

// Doubles are compared exactly, without a tolerance. The AfterRead count is left out, because it
// legitimately differs between an object that was read and one that was not.
void ExpectSameValues(const DriverSettings& expected, const DriverSettings& actual) {
  EXPECT_EQ(actual.m_count, expected.m_count);
  EXPECT_EQ(actual.m_limits.m_low, expected.m_limits.m_low);
  EXPECT_EQ(actual.m_limits.m_high, expected.m_limits.m_high);
  EXPECT_EQ(actual.m_name, expected.m_name);
  EXPECT_EQ(actual.m_enabled, expected.m_enabled);
  EXPECT_EQ(actual.m_port, expected.m_port);
  EXPECT_EQ(actual.m_verbose, expected.m_verbose);
}

// Writing needs the output side alone, so the pair has no reader.
MString Write(const DriverSettings& settings) {
  MOutFilerTaggedXml writer(kRoot, nullptr);
  EXPECT_TRUE(settings.Write(MFilerTaggedPair(nullptr, &writer)));
  MString document;
  EXPECT_TRUE(writer.GetDocument(&document));
  return document;
}

// Values already in the target matter: the tests start from Changed() to tell a member that was
// left alone from one that was set to its default. False can mean that some members were read and
// others were missing.
bool Read(const MString& document, DriverSettings& into) {
  MInFilerTaggedXml reader(document, kRoot, nullptr);
  const DriverSettings defaults;
  return into.Read(MFilerTaggedPair(&reader, nullptr), defaults);
}

MString Doc(const std::u16string& content) {
  return MString(u"<MFilerTaggedXml>" + content + u"</MFilerTaggedXml>");
}

const std::u16string kLimits =
    u"<Limits><Low type=\"float\">5e-1</Low><High type=\"float\">6</High></Limits>";

TEST(MTaggedSettingsList, WriteThenReadRestoresEveryMember) {
  const DriverSettings written = Changed();
  DriverSettings read;
  EXPECT_TRUE(Read(Write(written), read));
  ExpectSameValues(written, read);
  // The nested list reports its own read, and it does so once.
  EXPECT_EQ(read.m_limits.m_afterReads, 1);
}

TEST(MTaggedSettingsList, DocumentStartsWithVersionThenMembersInRegistrationOrder) {
  Platform::XmlDocument xml;
  ASSERT_TRUE(xml.SetDoc(Write(Changed()).Str()));
  ASSERT_TRUE(xml.FindElem(kRoot));
  ASSERT_TRUE(xml.IntoElem());
  // Limits is a section and not a value, so it carries no type. The version comes first because a
  // reader needs it to choose the entries.
  const std::u16string expected[][2] = {{u"Version", u"uint"}, {u"Count", u"uint"}, {u"Limits", u""},
                                        {u"Name", u"string"},  {u"Enabled", u"bool"}, {u"Port", u"uint"},
                                        {u"Verbose", u"bool"}};
  for (const auto& [name, type] : expected) {
    // Without a name, FindElem moves on to the next element, so the loop checks the order and not
    // just the presence.
    ASSERT_TRUE(xml.FindElem()) << Platform::Utf16ToUtf8(name);
    EXPECT_EQ(xml.GetTagName(), name);
    EXPECT_EQ(xml.GetAttrib(u"type"), type);
  }
  EXPECT_FALSE(xml.FindElem());
}

TEST(MTaggedSettingsList, MissingOrUnknownVersionReadsNothing) {
  const std::u16string members = u"<Count type=\"uint\">7</Count>" + kLimits;
  const MString documents[] = {
      Doc(members),                                                // no "Version"
      Doc(u"<Version type=\"int\">1</Version>" + members),         // "Version" of another type
      Doc(u"<Version type=\"uint\">2</Version>" + members),         // no entries for version 2
  };
  for (const MString& document : documents) {
    SCOPED_TRACE(Platform::Utf16ToUtf8(document.Str()));
    // Starting from changed values shows that defaults are not applied either: the count must stay
    // 42, neither the document's 7 nor the default 3.
    DriverSettings read = Changed();
    EXPECT_FALSE(Read(document, read));
    ExpectSameValues(Changed(), read);
    EXPECT_EQ(read.m_limits.m_afterReads, 0);
  }
}

TEST(MTaggedSettingsList, OlderVersionReadsExactlyItsOwnEntries) {
  DriverSettings read = Changed();
  // True although Name, Port and others are missing: nothing that version 0 has an entry for is
  // absent.
  EXPECT_TRUE(Read(Doc(u"<Version type=\"uint\">0</Version><Count type=\"uint\">9</Count>"
                       u"<Verbose type=\"bool\">0</Verbose>"),
                   read));
  EXPECT_EQ(read.m_count, 9u);
  EXPECT_FALSE(read.m_verbose);
  EXPECT_EQ(read.m_name, Changed().m_name);  // not an entry of version 0
  // Not even the entry's own default of 8080 is applied, because that entry belongs to version 1.
  EXPECT_EQ(read.m_port, 65535);
}

TEST(MTaggedSettingsList, MissingMiddleMemberTakesItsDefaultAndLaterOnesAreRead) {
  DriverSettings read = Changed();
  // One missing member makes the whole answer false, but reading goes on behind the gap: Name
  // takes its default and Enabled, Port and Verbose come from the document.
  EXPECT_FALSE(Read(Doc(u"<Version type=\"uint\">1</Version><Count type=\"uint\">7</Count>" + kLimits +
                        u"<Enabled type=\"bool\">0</Enabled><Port type=\"uint\">1</Port>"
                        u"<Verbose type=\"bool\">1</Verbose>"),
                    read));
  EXPECT_EQ(read.m_count, 7u);
  EXPECT_EQ(read.m_limits.m_low, 0.5);
  EXPECT_EQ(read.m_name, MString(u"default"));
  EXPECT_FALSE(read.m_enabled);
  EXPECT_EQ(read.m_port, 1);
  EXPECT_TRUE(read.m_verbose);
}

// A missing nested section must not drop the reader out of the enclosing one.
TEST(MTaggedSettingsList, MissingNestedSectionKeepsLaterMembersReadable) {
  DriverSettings read = Changed();
  EXPECT_FALSE(Read(Doc(u"<Version type=\"uint\">1</Version><Count type=\"uint\">7</Count>"
                        u"<Name type=\"string\">n</Name><Enabled type=\"bool\">0</Enabled>"
                        u"<Port type=\"uint\">9</Port><Verbose type=\"bool\">1</Verbose>"),
                    read));
  EXPECT_EQ(read.m_count, 7u);
  EXPECT_EQ(read.m_limits.m_low, -1.5);  // defaults
  EXPECT_EQ(read.m_limits.m_high, 2.5);
  // AfterRead also runs for a section that is missing and was filled from defaults.
  EXPECT_EQ(read.m_limits.m_afterReads, 1);
  EXPECT_EQ(read.m_name, MString(u"n"));
  EXPECT_FALSE(read.m_enabled);
  EXPECT_EQ(read.m_port, 9);
  EXPECT_TRUE(read.m_verbose);
}

// Value elements named like the missing section's members must not be taken for them.
TEST(MTaggedSettingsList, MissingNestedSectionReadsNothingFromTheEnclosingOne) {
  class Outer : public MTaggedSettingsList<Outer> {
   public:
    Outer() {
      AddSetting(0, &Outer::m_limits, u"Limits");
      AddSetting(0, &Outer::m_low, u"Low");
    }
    Limits m_limits;
    double m_low = 0;
  };
  Outer read;
  // Neither the default -1.5 nor the document's 7, so the result shows which source was used. A
  // reader that stayed in the enclosing section would put 7 here.
  read.m_limits.m_low = 100;
  MInFilerTaggedXml reader(Doc(u"<Low type=\"float\">7</Low>"), kRoot, nullptr);
  const Outer defaults;
  EXPECT_FALSE(read.Read(MFilerTaggedPair(&reader, nullptr), defaults));
  EXPECT_EQ(read.m_limits.m_low, -1.5);
  EXPECT_EQ(read.m_low, 7.0);
}

TEST(MTaggedSettingsList, ReadingWithItselfAsDefaultsKeepsMissingMembers) {
  DriverSettings read = Changed();
  MInFilerTaggedXml reader(Doc(u"<Version type=\"uint\">1</Version><Count type=\"uint\">5</Count>"), kRoot,
                           nullptr);
  // The object is its own source of defaults, so a missing member is assigned the value it already
  // has.
  EXPECT_FALSE(read.Read(MFilerTaggedPair(&reader, nullptr), read));
  EXPECT_EQ(read.m_count, 5u);
  EXPECT_EQ(read.m_name, Changed().m_name);
  EXPECT_EQ(read.m_limits.m_low, Changed().m_limits.m_low);
  // Members bound with their own default take that one.
  EXPECT_TRUE(read.m_enabled);
  EXPECT_EQ(read.m_port, 8080);
}

TEST(MTaggedSettingsList, CopyFromResetsOnlyMembersWithTheirOwnDefault) {
  DriverSettings settings = Changed();
  // With no source there is nothing to copy, so Enabled and Port go back to their registered
  // defaults and the others stay.
  settings.CopyFrom(nullptr);
  EXPECT_TRUE(settings.m_enabled);
  EXPECT_EQ(settings.m_port, 8080);
  EXPECT_EQ(settings.m_count, 42u);
  EXPECT_EQ(settings.m_name, Changed().m_name);

  DriverSettings target;
  target.m_enabled = false;
  target.CopyFrom(&settings);
  EXPECT_EQ(target.m_count, 42u);
  EXPECT_EQ(target.m_limits.m_high, 1e-300);
  EXPECT_TRUE(target.m_enabled);
}

TEST(MTaggedSettingsList, CopiesOwnTheirEntries) {
  // Held by pointer so that it can be destroyed while its copies live on.
  auto original = std::make_unique<DriverSettings>(Changed());
  DriverSettings copied(*original);
  DriverSettings assigned;
  assigned = *original;
  original.reset();  // the copies must not depend on the original's entries
  ExpectSameValues(Changed(), copied);
  ExpectSameValues(Changed(), assigned);

  DriverSettings readCopy(copied);
  readCopy.m_count = 0;
  // Reads through the entries of a copy of a copy. If these still led to another object's members,
  // the count set to 0 would not become 42 again.
  EXPECT_TRUE(Read(Write(assigned), readCopy));
  ExpectSameValues(Changed(), readCopy);
}

// Refuses the "Version" value and writes everything else.
class VersionRefusingWriter : public MOutFilerTaggedXml {
 public:
  VersionRefusingWriter() : MOutFilerTaggedXml(kRoot, nullptr) {}
  bool WriteUInt(const MString& tag, uint32_t value) override {
    // For "Version" the base class is not called, so the tag leaves nothing in the document. Other
    // unsigned values, such as Count, would be accepted.
    return tag != MString(u"Version") && MOutFilerTaggedXml::WriteUInt(tag, value);
  }
};

TEST(MTaggedSettingsList, FailedVersionWriteWritesNothingMore) {
  VersionRefusingWriter writer;
  EXPECT_FALSE(Changed().Write(MFilerTaggedPair(nullptr, &writer)));
  MString document;
  ASSERT_TRUE(writer.GetDocument(&document));
  Platform::XmlDocument xml;
  ASSERT_TRUE(xml.SetDoc(document.Str()));
  ASSERT_TRUE(xml.FindElem(kRoot));
  ASSERT_TRUE(xml.IntoElem());
  // The root is there but empty. The writer would have taken the members, so it was Write that
  // stopped after the version failed.
  EXPECT_FALSE(xml.FindElem()) << Platform::Utf16ToUtf8(document.Str());
}

TEST(MTaggedSettingsList, WriteWithoutWriterFailsAfterVersion) {
  const DriverSettings settings;
  // A missing writer is reported as a failed write and must not be dereferenced.
  EXPECT_FALSE(settings.Write(MFilerTaggedPair(nullptr, nullptr)));
  // An unversioned list still attempts every member.
  const Limits limits;
  EXPECT_FALSE(limits.Write(MFilerTaggedPair(nullptr, nullptr)));
}

}  // namespace
