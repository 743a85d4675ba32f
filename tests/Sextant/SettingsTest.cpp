// Sextant's static settings file with its triggering limits and culture switch, the
// client's measurement settings text and the grouping names of the measurement-event
// settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BasicLib/MTaggedSettingsText.h"
#include "DeviceDriver/MMeasurementEventSettings.h"
#include "Sextant/Settings/MOcmmMeasurementSettings.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::CaughtFrom;
using test_support::LastCode;
using test_support::LastParameter;
using test_support::ReadFile;
using test_support::Utf8;
using test_support::WriteFile;

// The document without its layout (line breaks and tabs).
std::string Compact(const std::string& text) {
  // Blanks are kept on purpose: they separate element names from attributes and the two command
  // line options from each other, and the expected text contains them.
  std::string compact;
  for (char c : text)
    if (c != '\n' && c != '\r' && c != '\t') compact += c;
  return compact;
}

// ---- static settings ----

class OcmmStaticSettingsFile : public test_support::TempRootTest {};

TEST_F(OcmmStaticSettingsFile, ACleanDataRootGetsTheDefaults) {
  // The default path lies below this test's own root, so the test can create and overwrite the
  // file without touching an installed one.
  const MString path = MOcmmStaticSettings::GetDefaultFilePath();
  EXPECT_EQ(Utf8(path), Root().string() + "/data/Zelto/Plenar4/Localisers/OCMM/OcmmStaticSettings.mxml");
  EXPECT_EQ(Utf8(MOcmmStaticSettings::GetCorvexSettingsFilePath()),
            Root().string() + "/data/Zelto/Plenar4/Localisers/OCMM/CorvexSettings.xml");

  MOcmmStaticSettings settings;
  // Values other than the defaults, set before the file exists. The generated file has to show
  // 15000 and 25, not the 1 held by the object at the time of the call.
  settings.ConnectionTimeoutMs = 1;
  settings.Triggering.MinTriggerFrequency = 1.0;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  // Pins the order of the elements, their type attributes and the number format, 25.0 being
  // written as 2.500000000000000e+01. Files already in use depend on these, and each of the two
  // Version elements belongs to its own list.
  const std::string expected =
      "<MFilerTaggedXml><QVOcmmStaticSettings><Version type=\"uint\">1</Version>"
      "<Triggering><Version type=\"uint\">3</Version>"
      "<MinTriggerFrequency type=\"float\">2.500000000000000e+01</MinTriggerFrequency>"
      "<MaxTriggerFrequency type=\"float\">7.800000000000000e+01</MaxTriggerFrequency>"
      "<TriggerActiveState type=\"bool\">1</TriggerActiveState>"
      "<MinAssertTime_us type=\"uint\">4000</MinAssertTime_us></Triggering>"
      "<CorvexPath type=\"string\">C:\\Corvex\\bin\\Corvex.exe</CorvexPath>"
      "<CorvexCommandLineParameters type=\"string\">-nosplash -CTRL=tcpserver</CorvexCommandLineParameters>"
      "<CorvexIPAddress type=\"string\">127.0.0.1</CorvexIPAddress>"
      "<ConnectionTimeoutMs type=\"uint\">15000</ConnectionTimeoutMs>"
      "</QVOcmmStaticSettings></MFilerTaggedXml>";
  const std::string text = ReadFile(Utf8(path));
  // A substring search, so whatever the writer puts around the root element is not part of the
  // check. The full text is printed on failure.
  EXPECT_NE(Compact(text).find(expected), std::string::npos) << text;

  MOcmmStaticSettings reread;
  // Every member checked below starts with a wrong value, so a reader that skipped one could not
  // pass by keeping its default.
  reread.ConnectionTimeoutMs = 0;
  reread.Triggering.MinAssertTime_us = 0;
  reread.Triggering.TriggerActiveState = false;
  reread.CorvexIPAddress = u"";
  reread.ReadFromFile(path);
  EXPECT_EQ(reread.ConnectionTimeoutMs, 15000u);
  EXPECT_EQ(reread.Triggering.MinAssertTime_us, 4000u);
  EXPECT_TRUE(reread.Triggering.TriggerActiveState);
  EXPECT_EQ(reread.CorvexIPAddress, MString(u"127.0.0.1"));
}

// An administrator's file of an older triggering format: only the members that format
// has are read, the others keep their defaults.
TEST_F(OcmmStaticSettingsFile, OlderTriggeringListsReadTheMembersTheyHave) {
  struct Case {
    const char* name;
    std::string triggering;
    double min;
    double max;
    bool active;
    uint32_t assert_us;
  };
  // The last four values of a case are the expected limits. With version 1 just the minimum of 30
  // is read and the maximum stays at 78. The last case holds a maximum of 60 as well, but still
  // expects 78, because the version decides and not the presence of the element.
  const Case cases[] = {
      {"version1",
       "<Version type=\"uint\">1</Version><MinTriggerFrequency type=\"float\">3.0e+01</MinTriggerFrequency>", 30.0, 78.0,
       true, 4000},
      {"version2",
       "<Version type=\"uint\">2</Version><MinTriggerFrequency type=\"float\">3.0e+01</MinTriggerFrequency>"
       "<MaxTriggerFrequency type=\"float\">6.0e+01</MaxTriggerFrequency>",
       30.0, 60.0, true, 4000},
      {"version3",
       "<Version type=\"uint\">3</Version><MinTriggerFrequency type=\"float\">3.0e+01</MinTriggerFrequency>"
       "<MaxTriggerFrequency type=\"float\">6.0e+01</MaxTriggerFrequency><TriggerActiveState type=\"bool\">0"
       "</TriggerActiveState><MinAssertTime_us type=\"uint\">10</MinAssertTime_us>",
       30.0, 60.0, false, 10},
      // A version 1 list holding a later member: that member is not read.
      {"version1WithLaterMember",
       "<Version type=\"uint\">1</Version><MinTriggerFrequency type=\"float\">3.0e+01</MinTriggerFrequency>"
       "<MaxTriggerFrequency type=\"float\">6.0e+01</MaxTriggerFrequency>",
       30.0, 78.0, true, 4000},
  };
  const std::string path = Utf8(MOcmmStaticSettings::GetDefaultFilePath());
  // Nothing has generated the file in this test, so its folder has to be made before the first
  // write.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file. The outer list stays at version 1 throughout; just the
    // inner triggering list varies.
    WriteFile(path, "<MFilerTaggedXml><QVOcmmStaticSettings><Version type=\"uint\">1</Version><Triggering>" +
                        c.triggering +
                        "</Triggering><CorvexPath type=\"string\">/opt/corvex</CorvexPath>"
                        "<CorvexCommandLineParameters type=\"string\">-x</CorvexCommandLineParameters>"
                        "<CorvexIPAddress type=\"string\">10.1.1.1</CorvexIPAddress>"
                        "<ConnectionTimeoutMs type=\"uint\">20</ConnectionTimeoutMs>"
                        "</QVOcmmStaticSettings></MFilerTaggedXml>");
    // A new object per case, so that members the file does not provide show the defaults 78, true
    // and 4000 and not the values of the previous case.
    MOcmmStaticSettings settings;
    ASSERT_NO_THROW(settings.ReadFromFile(MString(path.c_str())));
    // The members after the triggering list have to be read too: a shorter, older list must not
    // stop or shift the reading of what follows it.
    EXPECT_EQ(settings.CorvexIPAddress, MString(u"10.1.1.1"));
    EXPECT_EQ(settings.ConnectionTimeoutMs, 20u);
    EXPECT_EQ(settings.Triggering.MinTriggerFrequency, c.min);
    EXPECT_EQ(settings.Triggering.MaxTriggerFrequency, c.max);
    EXPECT_EQ(settings.Triggering.TriggerActiveState, c.active);
    EXPECT_EQ(settings.Triggering.MinAssertTime_us, c.assert_us);
  }
}

TEST(OcmmStaticSettings, SetLocaleAppendsTheServerLanguageOnEveryCall) {
  struct Case {
    std::vector<const char16_t*> cultures;
    const char16_t* commandLine;
  };
  // SetLocale appends and never replaces, so the same culture set twice gives two -LANG options.
  // An unknown culture still adds "-LANG=" with nothing after it. The last case tries to bring in
  // an extra option through the culture name and gets the same empty result.
  const Case cases[] = {
      {{}, u"-nosplash -CTRL=tcpserver"},
      {{u"de-DE"}, u"-nosplash -CTRL=tcpserver -LANG=Deutsch"},
      {{u"de-DE", u"de-DE"}, u"-nosplash -CTRL=tcpserver -LANG=Deutsch -LANG=Deutsch"},
      {{u"en-US", u"fr-FR", u"ja-JP"}, u"-nosplash -CTRL=tcpserver -LANG=English -LANG=Francais -LANG=Japanese"},
      {{u"xx-XX"}, u"-nosplash -CTRL=tcpserver -LANG="},
      {{u"xx-XX", u"xx-XX"}, u"-nosplash -CTRL=tcpserver -LANG= -LANG="},
      // Culture names are matched exactly; the caller's text never reaches the line.
      {{u"de-de"}, u"-nosplash -CTRL=tcpserver -LANG="},
      {{u"de-DE -x \"y\""}, u"-nosplash -CTRL=tcpserver -LANG="},
  };
  for (const Case& c : cases) {
    MOcmmStaticSettings settings;
    // An empty culture list makes no call at all, so the first case checks the default command
    // line.
    for (const char16_t* culture : c.cultures) settings.SetLocale(culture);
    EXPECT_EQ(settings.CorvexCommandLineParameters, MString(c.commandLine));
  }
}

TEST_F(OcmmStaticSettingsFile, SetLocaleLeavesTheFileAlone) {
  const MString path = MOcmmStaticSettings::GetDefaultFilePath();
  MOcmmStaticSettings settings;
  // Creates the file with the defaults, so there is something on disk to compare with after the
  // switch.
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  const std::string before = ReadFile(Utf8(path));
  // The language goes into the command line held in memory. If it reached the file as well, every
  // later session would load the old option and append another one.
  settings.SetLocale(u"de-DE");
  EXPECT_EQ(ReadFile(Utf8(path)), before);
  MOcmmStaticSettings reread;
  reread.ReadFromFile(path);
  EXPECT_EQ(reread.CorvexCommandLineParameters, MString(u"-nosplash -CTRL=tcpserver"));
}

// Copies carry the command line as it is at that moment, but never the other object's
// culture table: a culture another object learnt stays unknown to the copy.
TEST(OcmmStaticSettings, CopiesCarryTheValuesNotTheCultureTable) {
  MOcmmStaticSettings original;
  // Changes the command line before copying, so the copies have to take over the current text and
  // not the constructor's default.
  original.SetLocale(u"de-DE");
  original.CorvexIPAddress = u"10.0.0.5";
  original.ConnectionTimeoutMs = 500;
  original.Triggering.MinTriggerFrequency = 30.0;
  original.Triggering.MinAssertTime_us = 12;

  // Copy construction and assignment are separate code paths, so both are run and put through the
  // same checks.
  const MOcmmStaticSettings copied(original);
  MOcmmStaticSettings assigned;
  assigned = original;
  // The cast gives both pointers the same const type; with one const and one non-const pointer the
  // type of the list could not be deduced.
  for (const MOcmmStaticSettings* s : {&copied, static_cast<const MOcmmStaticSettings*>(&assigned)}) {
    EXPECT_EQ(s->CorvexCommandLineParameters, MString(u"-nosplash -CTRL=tcpserver -LANG=Deutsch"));
    EXPECT_EQ(s->CorvexIPAddress, MString(u"10.0.0.5"));
    EXPECT_EQ(s->ConnectionTimeoutMs, 500u);
    EXPECT_EQ(s->Triggering.MinTriggerFrequency, 30.0);
    EXPECT_EQ(s->Triggering.MinAssertTime_us, 12u);
    // Never changed in this test, so the copies show the default path.
    EXPECT_EQ(s->CorvexPath, MString(u"C:\\Corvex\\bin\\Corvex.exe"));
  }
  MOcmmStaticSettings copy(copied);
  // Works on a copy of a copy. It inherits -LANG=Deutsch and appends its own language behind it,
  // which shows that a copied object can still look up cultures.
  copy.SetLocale(u"fr-FR");
  EXPECT_EQ(copy.CorvexCommandLineParameters, MString(u"-nosplash -CTRL=tcpserver -LANG=Deutsch -LANG=Francais"));
}

// ---- measurement settings ----

MString MeasurementText(const std::string& content) {
  // Supplies the two outer elements, so a case spells out just the members. The case with a
  // foreign element name has to write its whole document itself.
  return MString(("<MFilerTaggedXml><QVOcmmMeasurementSettings>" + content +
                  "</QVOcmmMeasurementSettings></MFilerTaggedXml>").c_str());
}

TEST(OcmmMeasurementSettings, ReadsTheClientsText) {
  struct Case {
    const char* name;
    MString text;
    bool readable;
    bool scanning;
    bool triggering;
  };
  // The expected flags count for unreadable texts too. In triggeringMissing, Scanning is read
  // before the gap is noticed and stays true although the call returns false. With a missing or
  // newer version no member is read, and both flags stay false.
  const Case cases[] = {
      {"onlyScanning",
       MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"
                       "<Triggering type=\"bool\">0</Triggering>"),
       true, true, false},
      {"onlyTriggering",
       MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"bool\">0</Scanning>"
                       "<Triggering type=\"bool\">1</Triggering>"),
       true, false, true},
      {"both",
       MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"
                       "<Triggering type=\"bool\">1</Triggering>"),
       true, true, true},
      {"triggeringMissing",
       MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"bool\">1</Scanning>"), false, true,
       false},
      {"wrongType",
       MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"int\">1</Scanning>"
                       "<Triggering type=\"bool\">0</Triggering>"),
       false, false, false},
      {"noVersion", MeasurementText("<Scanning type=\"bool\">1</Scanning><Triggering type=\"bool\">1</Triggering>"),
       false, false, false},
      {"newerVersion",
       MeasurementText("<Version type=\"uint\">2</Version><Scanning type=\"bool\">1</Scanning>"
                       "<Triggering type=\"bool\">1</Triggering>"),
       false, false, false},
      {"otherElement",
       MString("<MFilerTaggedXml><AstrolabeMeasurementSettings><Version type=\"uint\">1</Version>"
               "<Scanning type=\"bool\">1</Scanning><Triggering type=\"bool\">1</Triggering>"
               "</AstrolabeMeasurementSettings></MFilerTaggedXml>"),
       false, false, false},
      {"notXml", MString("Scanning=1"), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MOcmmMeasurementSettings settings;
    // A false result does not mean the object is untouched, so a caller has to look at the result
    // before using the members.
    EXPECT_EQ(settings.ReadFromText(c.text), c.readable);
    EXPECT_EQ(settings.Scanning, c.scanning);
    EXPECT_EQ(settings.Triggering, c.triggering);
    // The frequencies are not in the text, so they have to keep 25 and 0 whether or not the
    // reading succeeds.
    EXPECT_EQ(settings.ScanningFrequency, 25.0);
    EXPECT_EQ(settings.ExpectedTriggerFrequency, 0.0);
  }
}

TEST(OcmmMeasurementSettings, WrittenSettingsReadBackAndCopiesCarryTheFrequencies) {
  MOcmmMeasurementSettings settings;
  settings.Scanning = true;
  // Neither frequency is at its default of 25 or 0, so the test can tell a copied value from one
  // that was never carried over.
  settings.ScanningFrequency = 40.0;
  settings.ExpectedTriggerFrequency = 33.0;
  MString text;
  // Writing needs the root element name from the outside; ReadFromText expects the same element,
  // so both have to use RootElementName.
  ASSERT_TRUE(WriteSettingsText(settings, MOcmmMeasurementSettings::RootElementName(), text));
  MOcmmMeasurementSettings read;
  ASSERT_TRUE(read.ReadFromText(text));
  EXPECT_TRUE(read.Scanning);
  EXPECT_FALSE(read.Triggering);
  EXPECT_EQ(read.ScanningFrequency, 25.0);  // not part of the text

  // Unlike the text, a copy has to bring the frequencies along. Code that passes settings on as
  // text loses them and has to set them again.
  const MOcmmMeasurementSettings copied(settings);
  MOcmmMeasurementSettings assigned;
  assigned = settings;
  for (const MOcmmMeasurementSettings* s : {&copied, static_cast<const MOcmmMeasurementSettings*>(&assigned)}) {
    EXPECT_TRUE(s->Scanning);
    EXPECT_EQ(s->ScanningFrequency, 40.0);
    EXPECT_EQ(s->ExpectedTriggerFrequency, 33.0);
  }
  // A copy reads like the original: it has entries of its own.
  MOcmmMeasurementSettings again(copied);
  // Both flags differ from those copied, so the reading has to change them in `again` itself.
  // Entries that still pointed to the source object's members would write there and leave Scanning
  // true here.
  ASSERT_TRUE(again.ReadFromText(MeasurementText("<Version type=\"uint\">1</Version><Scanning type=\"bool\">0"
                                                 "</Scanning><Triggering type=\"bool\">1</Triggering>")));
  EXPECT_FALSE(again.Scanning);
  EXPECT_TRUE(again.Triggering);
}

// ---- grouping names ----

TEST(MeasurementEventGrouping, NamesAndNumbersBothWays) {
  // The numbers and the names form a fixed pair in both directions, so a change to one has to be
  // made in both conversions.
  const struct {
    uint32_t grouping;
    const char16_t* name;
  } names[] = {{0, u"SinglePoint"}, {1, u"Scanning"}, {2, u"Both"}};
  for (const auto& n : names) {
    EXPECT_EQ(MMeasurementEventSettings::GroupingToString(n.grouping), MString(n.name));
    EXPECT_EQ(MMeasurementEventSettings::GroupingFromString(n.name), n.grouping);
  }

  // The first number past the valid range and the largest one. The second has to appear in the
  // exception as 4294967295, not as -1, so the value must stay unsigned on its way into the text.
  for (uint32_t wrong : {3u, 0xFFFFFFFFu}) {
    const MException e = CaughtFrom([&] { MMeasurementEventSettings::GroupingToString(wrong); });
    EXPECT_EQ(LastCode(e), u"MMeasurementEventSettings.GroupingToString:IncorrectGrouping");
    EXPECT_EQ(LastParameter(e, u"Grouping"), MString(std::to_string(wrong).c_str()));
  }
  // Names have to match exactly: a different case, an empty text, a trailing blank and a mere
  // beginning of "Scanning" are all refused.
  for (const char16_t* wrong : {u"both", u"", u"Both ", u"Scan"}) {
    const MException e = CaughtFrom([&] { MMeasurementEventSettings::GroupingFromString(wrong); });
    EXPECT_EQ(LastCode(e), u"MMeasurementEventSettings.GroupingFromString:IncorrectGroupingString");
    // The refused text comes back unchanged, including the trailing blank, so the message shows
    // exactly what was passed in.
    EXPECT_EQ(LastParameter(e, u"String"), MString(wrong));
  }
}

}  // namespace
