// The root of the settings tree: the order and defaults of both forms, why neither form
// reads the other, the diagnostic access word, the keys whose absence is tolerated, the
// text archive, and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "tests/CorvexLib/Settings/RealisticSettings.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/ErrorChain.h"

namespace {

using settings_texts::ElementText;
using settings_texts::Replaced;
using settings_texts::Without;
using test_support::ErrorChain;
using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;
using Tags = std::vector<std::string>;

// kFull stands for WriteObject and ReadObject, kMembers for WriteMembers and ReadMembers. The full
// form holds the whole probe selection and the toolbar; the member form has the reduced selection
// and no toolbar.
enum class Form { kFull, kMembers };

std::string Text(CorvexSettings& settings, Form form) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(form == Form::kFull ? settings.WriteObject(&archive) : settings.WriteMembers(&archive), 0);
  return archive.GetContents();
}

// The result of reading `text` in `form`, over a seeded chain.
int32_t Read(CorvexSettings& settings, const std::string& text, Form form) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents(text, true), 0);
  // The chain is seeded after the text is loaded and just before the read. A test can therefore
  // compare the chain with the seed and attribute a difference to the read.
  test_support::SeedErrorChain();
  return form == Form::kFull ? settings.ReadObject(&archive) : settings.ReadMembers(&archive);
}

// The tags of the root's children in document order.
Tags TopLevelTags(const std::string& text) {
  // Group 1 holds the slash of a closing tag, group 2 the name and group 3 the slash of an empty
  // element. The lazy middle part leaves that last slash to group 3. A declaration such as <?xml
  // ...?> does not match, since a name has to start with a letter or an underscore. An attribute
  // value containing '>' would break the match.
  static const std::regex tag("<(/?)([A-Za-z_][A-Za-z0-9_]*)[^>]*?(/?)>");
  Tags tags;
  int depth = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) {
    const bool closing = (*it)[1].length() != 0;
    const bool empty = (*it)[3].length() != 0;
    if (closing) {
      --depth;
      continue;
    }
    // The depth is tested before it is raised, so the root itself is seen at 0 and its children at
    // 1. For <R><A/><B><C/></B></R> the result is A, B: C is met at depth 2, and A, being empty,
    // leaves the depth alone.
    if (depth == 1) tags.push_back((*it)[2]);
    if (!empty) ++depth;
  }
  return tags;
}

// The opening tag of the object element `key` and its content.
// Searched by hand: a regular expression over the whole settings text recurses once per
// character and overflows the stack of a sanitizer build.
std::pair<std::string, std::string> ObjectElement(const std::string& text, const std::string& key) {
  // The space after the key keeps a search for Stylon from stopping at a longer name such as
  // Stylon_AL. It also means that the element must carry an attribute to be found.
  const std::string opening = "<" + key + " ";
  const std::string closing = "</" + key + ">";
  const std::size_t at = text.find(opening);
  const std::size_t tagEnd = at == std::string::npos ? at : text.find('>', at);
  // This takes the first closing tag after the opening one, so the content would be cut short if
  // the object held a nested element of the same name.
  const std::size_t end = tagEnd == std::string::npos ? tagEnd : text.find(closing, tagEnd + 1);
  // A failed search is passed down as npos through all three steps and ends here. The marker makes
  // the caller's comparison fail with a readable text, where substr with npos as its start would
  // throw.
  if (end == std::string::npos) return {"<missing>", ""};
  return {text.substr(at, tagEnd + 1 - at), text.substr(tagEnd + 1, end - tagEnd - 1)};
}

// The content of the root when `object` writes itself alone.
std::string ContentAlone(KAnyObject& object) {
  const std::string text = settings_texts::Written(object);
  // The first '>' has to be the end of the root's opening tag, so nothing may stand before the
  // root. The closing tag is searched from the end, which makes it the root's own.
  const std::size_t open = text.find('>') + 1;
  return text.substr(open, text.rfind("</KArchiveXML>") - open);
}

// The order of both lists is part of the expectation, because the tests compare them with the tags
// in document order. A new setting has to be entered at the place where it is written.
const Tags kScalars{"NexboxIpAddress",      "NexboxIpMask",         "DiagnosticMode",         "DiagnosticLevel",
                    "TriggerAveraging",     "TriggerPointDelay_s",  "MeasurementFrequency",   "OptimizeNbrMarkers",
                    "AutoStart",            "SendInvisiblesAsOrigin", "WindowsBeepOnTrigger", "ShutDownOnTCPDisconnect"};
const Tags kObjects{"CameraSetup",      "Stylon",    "LumedaProbe", "UserDefProbe", "ProbeSelection",
                    "DynamicReference", "ImageMode", "Script",      "Temperatures"};

// The values come first and then their words in the same order: 12 scalars, 9 objects, 12 + 9
// words, and 2 more words that have no element of their own, 44 tags in all.
Tags MemberFormTags() {
  Tags tags = kScalars;
  tags.insert(tags.end(), kObjects.begin(), kObjects.end());
  for (const std::string& scalar : kScalars) tags.push_back(scalar + "_AL");
  for (const std::string& object : kObjects) tags.push_back(object + "_AL");
  tags.push_back("TipDatabase_AL");
  tags.push_back("LanguageSelection_AL");
  return tags;
}

class CorvexSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }
};

TEST_F(CorvexSettingsTest, FullFormWritesScalarsObjectsWordsThenTheWholeSelectionAndTheToolbar) {
  CorvexSettings settings;
  const std::string text = Text(settings, Form::kFull);
  Tags expected = MemberFormTags();
  // This guards the lists themselves: 23 is the 21 words of the listed values plus those of
  // TipDatabase and LanguageSelection. The two toolbar tags that follow bring the full form to 46.
  ASSERT_EQ(expected.size(), 12u + 9u + 23u);
  expected.push_back("ToolbarConfiguration");
  expected.push_back("ToolbarConfiguration_AL");
  EXPECT_EQ(TopLevelTags(text), expected);

  // One selection element, of the whole class, holding exactly what the whole
  // selection writes alone: the reduced keys first, then the rest.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), "ProbeSelection"), 1);
  const auto [selectionTag, selection] = ObjectElement(text, "ProbeSelection");
  EXPECT_EQ(selectionTag, "<ProbeSelection type=\"KProbeSelection\" classID=\"926\">");
  // A new selection can serve as the model because `settings` has not been changed since it was
  // constructed.
  KProbeSelection whole;
  EXPECT_EQ(selection, ContentAlone(whole));
  EXPECT_EQ(ObjectElement(text, "ToolbarConfiguration").first,
            "<ToolbarConfiguration type=\"CToolbarConfig\" classID=\"914\">");

  // Every other object is its member, as the member writes itself.
  const std::vector<std::pair<std::string, KAnyObject*>> members{
      {"CameraSetup", &settings.CameraSetup},   {"Stylon", &settings.Stylon},
      {"LumedaProbe", &settings.LumedaProbe},   {"UserDefProbe", &settings.UserDefProbe},
      {"DynamicReference", &settings.DynamicReference}, {"ImageMode", &settings.ImageMode},
      {"Script", &settings.Script},             {"Temperatures", &settings.Temperatures},
      {"ToolbarConfiguration", &settings.ToolbarConfiguration}};
  for (const auto& [key, member] : members) {
    SCOPED_TRACE(key);
    const auto [tag, content] = ObjectElement(text, key);
    // The expected tag is built from the member's own class name and number, so this ties the
    // element to the type of the member and not to a fixed text.
    EXPECT_EQ(tag, "<" + key + " type=\"" + member->GetClassName() + "\" classID=\"" +
                       std::to_string(member->GetClassID()) + "\">");
    EXPECT_EQ(content, ContentAlone(*member));
  }
}

// The expectation is the stored text and not the value, so the way a value is spelled is tested
// too. DiagnosticMode, for example, is off and stands as 0, while the other switches stand as true
// or false.
struct DefaultRow {
  const char* key;
  const char* text;
};

// Every scalar and word of a new object as the text holds it.
const DefaultRow kDefaults[] = {
    {"NexboxIpAddress", "127.0.0.1"},  {"NexboxIpMask", "255.255.255.255"},
    {"DiagnosticMode", "0"},           {"DiagnosticLevel", "0"},
    {"TriggerAveraging", "6"},         {"TriggerPointDelay_s", "0"},
    {"MeasurementFrequency", "10"},    {"OptimizeNbrMarkers", "12"},
    {"AutoStart", "true"},             {"SendInvisiblesAsOrigin", "true"},
    {"WindowsBeepOnTrigger", "false"}, {"ShutDownOnTCPDisconnect", "false"},
    {"NexboxIpAddress_AL", "16"},      {"NexboxIpMask_AL", "16"},
    {"DiagnosticMode_AL", "16"},       {"DiagnosticLevel_AL", "16"},
    {"TriggerAveraging_AL", "32"},     {"TriggerPointDelay_s_AL", "64"},
    {"MeasurementFrequency_AL", "32"}, {"OptimizeNbrMarkers_AL", "32"},
    {"AutoStart_AL", "32"},            {"SendInvisiblesAsOrigin_AL", "32"},
    {"WindowsBeepOnTrigger_AL", "16"}, {"ShutDownOnTCPDisconnect_AL", "64"},
    {"CameraSetup_AL", "0"},           {"Stylon_AL", "0"},
    {"LumedaProbe_AL", "16"},          {"UserDefProbe_AL", "32"},
    {"ProbeSelection_AL", "32"},       {"DynamicReference_AL", "16"},
    {"ImageMode_AL", "16"},            {"Script_AL", "32"},
    {"Temperatures_AL", "16"},         {"TipDatabase_AL", "32"},
    {"LanguageSelection_AL", "32"},    {"ToolbarConfiguration_AL", "32"},
};

TEST_F(CorvexSettingsTest, DefaultsAndTheirRoundTrip) {
  CorvexSettings settings;
  EXPECT_FALSE(settings.DiagnosticMode);
  const std::string text = Text(settings, Form::kFull);
  for (const DefaultRow& row : kDefaults) EXPECT_EQ(ElementText(text, row.key), row.text) << row.key;

  // Read into an object that differs everywhere: it becomes the default object.
  CorvexSettings other = realistic::Settings();
  // Without this difference the read below would prove nothing, since an object that ignored the
  // text would pass as well.
  ASSERT_NE(Text(other, Form::kFull), text);
  EXPECT_EQ(Read(other, text, Form::kFull), 0);
  EXPECT_EQ(Text(other, Form::kFull), text);
  // The realistic object starts with a model in slot 0. A text without a model must therefore
  // clear the slot and not merely leave it alone.
  EXPECT_EQ(other.ProbeSelection.GetProbeModel(0), nullptr);
}

// The realistic settings with every word of the root moved as well.
CorvexSettings EverythingMoved() {
  CorvexSettings settings = realistic::Settings();
  // The 24 words get the values 1000 to 1023, all different, so two words exchanged by the writer
  // or the reader would show. A word added to the class has to be added to this list by hand, or
  // it keeps its old value unnoticed.
  int32_t word = 1000;
  for (int32_t CorvexSettings::*member :
       {&CorvexSettings::NexboxIpAddress_AL, &CorvexSettings::NexboxIpMask_AL, &CorvexSettings::DiagnosticMode_AL,
        &CorvexSettings::DiagnosticLevel_AL, &CorvexSettings::TriggerAveraging_AL,
        &CorvexSettings::TriggerPointDelay_s_AL, &CorvexSettings::MeasurementFrequency_AL,
        &CorvexSettings::OptimizeNbrMarkers_AL, &CorvexSettings::AutoStart_AL,
        &CorvexSettings::SendInvisiblesAsOrigin_AL, &CorvexSettings::WindowsBeepOnTrigger_AL,
        &CorvexSettings::ShutDownOnTCPDisconnect_AL, &CorvexSettings::CameraSetup_AL, &CorvexSettings::Stylon_AL,
        &CorvexSettings::LumedaProbe_AL, &CorvexSettings::UserDefProbe_AL, &CorvexSettings::ProbeSelection_AL,
        &CorvexSettings::DynamicReference_AL, &CorvexSettings::ImageMode_AL, &CorvexSettings::Script_AL,
        &CorvexSettings::Temperatures_AL, &CorvexSettings::TipDatabase_AL, &CorvexSettings::LanguageSelection_AL,
        &CorvexSettings::ToolbarConfiguration_AL})
    settings.*member = word++;
  settings.DiagnosticMode = true;
  // A negative level shows that the sign survives as well.
  settings.DiagnosticLevel = -7;
  return settings;
}

TEST_F(CorvexSettingsTest, EveryValueWordAndMemberSurvivesBothForms) {
  CorvexSettings source = EverythingMoved();
  const std::string full = Text(source, Form::kFull);
  CorvexSettings back;
  EXPECT_EQ(Read(back, full, Form::kFull), 0);
  EXPECT_EQ(Text(back, Form::kFull), full);
  // Equal texts alone would not reveal a value that the writer leaves out or writes wrongly both
  // times, so a few members are also checked directly.
  EXPECT_TRUE(back.DiagnosticMode);
  EXPECT_EQ(back.DiagnosticLevel, -7);
  EXPECT_EQ(back.TipDatabase_AL, source.TipDatabase_AL);
  ASSERT_NE(back.ProbeSelection.GetProbeModel(0), nullptr);
  EXPECT_EQ(back.CameraSetup.GetCameraCount(), 2u);

  const std::string members = Text(source, Form::kMembers);
  CorvexSettings fromFile;
  EXPECT_EQ(Read(fromFile, members, Form::kMembers), 0);
  // This compares only what the member form carries. The toolbar and the unreduced part of the
  // selection are outside it and may differ from the source.
  EXPECT_EQ(Text(fromFile, Form::kMembers), members);
}

// The full read reads the selection's element first as the reduced selection, which
// refuses the whole one as designed; that refusal counts for nothing and leaves nothing
// on the chain, where a later failure that only appends would show it as its cause.
TEST_F(CorvexSettingsTest, AFullReadLeavesTheChainAsItFoundIt) {
  CorvexSettings source = realistic::Settings();
  CorvexSettings target;
  EXPECT_EQ(Read(target, Text(source, Form::kFull), Form::kFull), 0);
  EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
}

TEST_F(CorvexSettingsTest, MemberFormKeepsTheSelectionReducedAndLeavesOutTheToolbar) {
  CorvexSettings settings = realistic::Settings();
  const std::string text = Text(settings, Form::kMembers);
  EXPECT_EQ(TopLevelTags(text), MemberFormTags());
  const auto [tag, content] = ObjectElement(text, "ProbeSelection");
  EXPECT_EQ(tag, "<ProbeSelection type=\"KProbeSelectionRedux\" classID=\"924\">");
  KProbeSelectionRedux reduced;
  // The assignment takes just the reduced part of the whole selection. Writing that part alone
  // gives the content that the member form must hold.
  reduced = settings.ProbeSelection;
  EXPECT_EQ(content, ContentAlone(reduced));
  // The tag list covers the root's children only; this search rules out the toolbar's name at any
  // depth.
  EXPECT_EQ(text.find("Toolbar"), std::string::npos);
}

TEST_F(CorvexSettingsTest, AMemberFormTextFailsTheFullRead) {
  CorvexSettings source = realistic::Settings();
  CorvexSettings target;
  // 90000 is the result of a failed full read and 90002 that of a failed member read. The text
  // here lacks the toolbar, and its selection element is of the reduced class.
  EXPECT_EQ(Read(target, Text(source, Form::kMembers), Form::kFull), 90000);
  const test_support::ErrorEntries chain = ErrorChain();
  // At least one entry must precede the last, so that indexing the end of the chain says something
  // about a failure added to the seeded chain.
  ASSERT_GE(chain.size(), 2u);
  EXPECT_EQ(chain.back(), (std::pair<int32_t, std::string>{
                              90000, "CorvexSettings::ReadObject() Error  \n\t (CORVEXSETTINGS_READOBJECT)"}));
  // The member part was read all the same.
  EXPECT_EQ(Text(target, Form::kMembers), Text(source, Form::kMembers));
}

TEST_F(CorvexSettingsTest, AFullTextFailsTheMemberReadAndResetsTheWholeSelection) {
  CorvexSettings source = realistic::Settings();
  // The reduced part at its defaults, so that the failed selection read loses nothing.
  static_cast<KProbeSelectionRedux&>(source.ProbeSelection) = KProbeSelectionRedux();
  CorvexSettings target = realistic::Settings();
  // The word is moved away from its default so that the check below can tell a reset from a value
  // that was left alone.
  target.ProbeSelection.SelectedStylonSerialNumber_AL = 5;
  EXPECT_EQ(Read(target, Text(source, Form::kFull), Form::kMembers), 90002);
  EXPECT_EQ(ErrorChain().back(), (std::pair<int32_t, std::string>{90002, "Undocumented error code"}));
  // The other members were read in spite of the error. The selection agrees too, because a reset
  // gives the same reduced part that the source was set to above.
  EXPECT_EQ(Text(target, Form::kMembers), Text(source, Form::kMembers));

  const KProbeSelection defaults;
  const KProbeSelection& selection = target.ProbeSelection;
  EXPECT_EQ(selection.SelectedStylonSerialNumber, "");
  EXPECT_EQ(selection.SelectedLumedaProbeSerialNumber, "");
  EXPECT_EQ(selection.SelectedActiveProbeSerialNumber, "");
  EXPECT_EQ(selection.ProbeModelType, defaults.ProbeModelType);
  EXPECT_EQ(selection.ProbeModelsLocation, defaults.ProbeModelsLocation);
  EXPECT_EQ(selection.SelectedStylonSerialNumber_AL, defaults.SelectedStylonSerialNumber_AL);
  // The realistic target came with a model in slot 0, so this shows that the failed read drops
  // models that were there before.
  for (int32_t i = 0; i < KProbeSelection::kModelCount; ++i) EXPECT_EQ(selection.GetProbeModel(i), nullptr) << i;
}

TEST_F(CorvexSettingsTest, AMemberReadKeepsOnlyTheReducedPartOfTheSelection) {
  CorvexSettings source = realistic::Settings();
  // Source and target start equal, so a value that is gone afterwards was dropped by the read and
  // did not just differ from the start.
  CorvexSettings target = realistic::Settings();
  EXPECT_EQ(Read(target, Text(source, Form::kMembers), Form::kMembers), 0);
  EXPECT_EQ(target.ProbeSelection.SelectedUserDefinedProbe, "Bore gauge");
  EXPECT_EQ(target.ProbeSelection.SelectedUserDefinedProbe_AL, 16);
  // The serial number is not part of the reduced selection. The read empties it and does not keep
  // the target's earlier one, so reading a settings file is no merge into the present selection.
  EXPECT_EQ(target.ProbeSelection.SelectedStylonSerialNumber, "");
  EXPECT_EQ(target.ProbeSelection.ProbeModelType, 3);
  EXPECT_EQ(target.ProbeSelection.GetProbeModel(0), nullptr);
}

// Each row gives the stored text, the state it must lead to and what the object then writes. The
// last one is not always the stored text: a refused "1" is written back as "0".
struct DiagnosticRow {
  const char* stored;
  bool on;
  const char* written;
};

const DiagnosticRow kDiagnosticRows[] = {
    {"vesdrip", true, "vesdrip"}, {"VESDRIP", false, "0"}, {"vesdrip ", false, "0"},
    {"vesdri", false, "0"},       {"", false, "0"},        {"1", false, "0"},
};

TEST_F(CorvexSettingsTest, OnlyTheExactAccessWordSwitchesTheDiagnosticModeOn) {
  CorvexSettings defaults;
  const std::string text = Text(defaults, Form::kMembers);
  for (const DiagnosticRow& row : kDiagnosticRows) {
    SCOPED_TRACE(std::string("\"") + row.stored + "\"");
    for (const Form form : {Form::kMembers, Form::kFull}) {
      CorvexSettings settings;
      // The object starts in the opposite state, so the read has to set the mode in both
      // directions. A read that left the member untouched would fail every row.
      settings.DiagnosticMode = !row.on;
      const std::string stored = Replaced(form == Form::kFull ? Text(defaults, form) : text, "DiagnosticMode", row.stored);
      // A wrong word is no error: the read succeeds and the mode is simply off. The comparison is
      // exact, so another case, a trailing space or a missing last letter is enough to be refused.
      EXPECT_EQ(Read(settings, stored, form), 0);
      EXPECT_EQ(settings.DiagnosticMode, row.on);
      EXPECT_EQ(ElementText(Text(settings, form), "DiagnosticMode"), row.written);
    }
  }
  CorvexSettings missing;
  missing.DiagnosticMode = true;
  // An absent key, unlike a wrong word, fails the read. The mode is still switched off, so a
  // damaged text cannot leave it on from before.
  EXPECT_EQ(Read(missing, Without(text, {"DiagnosticMode"}), Form::kMembers), 90002);
  EXPECT_FALSE(missing.DiagnosticMode);
}

// A row removes keys from a full text and states how the read ends. The test runs prepare, then
// the read, then checkAndAlign, and finally compares the whole objects.
struct MissingRow {
  const char* name;
  std::vector<std::string> removed;
  // 0 means that the missing keys are tolerated. Otherwise this is the full read's own error,
  // 90000, whichever part failed.
  int32_t result;
  // The end of the chain after a failed read.
  Codes chainEnd;
  // Prepares the source and the target; then checks the target and makes it equal to
  // the source where the missing keys left it different.
  std::function<void(CorvexSettings& source, CorvexSettings& target)> prepare;
  // The alignment comes after the checks in each row, since it overwrites the values they look at.
  // It may touch only what the missing keys affect, or it would hide a loss elsewhere.
  std::function<void(CorvexSettings& source, CorvexSettings& target)> checkAndAlign;
};

// The chain ends show where a key belongs. A missing key of the member part passes through the
// member read, giving 90002 and then 90000. The toolbar word is read by the full form alone, so
// 90002 is absent there.
const MissingRow kMissingRows[] = {
    {"mask kept",
     {"NexboxIpMask"},
     0,
     {},
     [](CorvexSettings&, CorvexSettings&) {},
     [](CorvexSettings& source, CorvexSettings& target) {
       // The target is a new object, so this is its default: a missing mask leaves the present
       // value in place.
       EXPECT_EQ(target.NexboxIpMask, "255.255.255.255");
       target.NexboxIpMask = source.NexboxIpMask;
     }},
    {"mask word kept",
     {"NexboxIpMask_AL"},
     0,
     {},
     [](CorvexSettings& source, CorvexSettings&) { source.NexboxIpMask_AL = 99; },
     [](CorvexSettings& source, CorvexSettings& target) {
       // The source's word was set to 99 before writing, so 16 can only be the target's own
       // default.
       EXPECT_EQ(target.NexboxIpMask_AL, 16);
       target.NexboxIpMask_AL = source.NexboxIpMask_AL;
     }},
    {"shutdown word missing",
     {"ShutDownOnTCPDisconnect_AL"},
     0,
     {},
     [](CorvexSettings& source, CorvexSettings&) { source.ShutDownOnTCPDisconnect = true; },
     [](CorvexSettings& source, CorvexSettings& target) {
       // Only the word was removed and the text still holds true for the switch, yet the switch
       // ends up false. Losing the word costs the value as well, so both are aligned below.
       EXPECT_FALSE(target.ShutDownOnTCPDisconnect);
       EXPECT_EQ(target.ShutDownOnTCPDisconnect_AL, 64);
       target.ShutDownOnTCPDisconnect = source.ShutDownOnTCPDisconnect;
       target.ShutDownOnTCPDisconnect_AL = source.ShutDownOnTCPDisconnect_AL;
     }},
    {"shutdown missing",
     {"ShutDownOnTCPDisconnect"},
     0,
     {},
     [](CorvexSettings& source, CorvexSettings& target) {
       // The target starts with true here. The missing switch is set to false and not kept, which
       // differs from the missing mask above.
       source.ShutDownOnTCPDisconnect = false;
       target.ShutDownOnTCPDisconnect = true;
     },
     [](CorvexSettings&, CorvexSettings& target) { EXPECT_FALSE(target.ShutDownOnTCPDisconnect); }},
    {"trigger averaging counts",
     {"TriggerAveraging"},
     90000,
     {90002, 90000},
     [](CorvexSettings&, CorvexSettings&) {},
     [](CorvexSettings& source, CorvexSettings& target) {
       // The default stays in place although the read reports an error. A failed key therefore
       // does not leave an undefined value.
       EXPECT_EQ(target.TriggerAveraging, 6);
       target.TriggerAveraging = source.TriggerAveraging;
     }},
    {"a word counts",
     {"TipDatabase_AL"},
     90000,
     {1113, 90002, 90000},
     [](CorvexSettings& source, CorvexSettings&) { source.TipDatabase_AL = 7; },
     [](CorvexSettings& source, CorvexSettings& target) {
       // The source had 7, so 32 shows that the target kept its default.
       EXPECT_EQ(target.TipDatabase_AL, 32);
       target.TipDatabase_AL = source.TipDatabase_AL;
     }},
    {"toolbar word counts",
     {"ToolbarConfiguration_AL"},
     90000,
     {1113, 90000},
     [](CorvexSettings& source, CorvexSettings&) { source.ToolbarConfiguration_AL = 7; },
     [](CorvexSettings& source, CorvexSettings& target) {
       // The toolbar itself is still in the text and is read; just its word keeps the default,
       // which the comparison of the full texts confirms after the alignment.
       EXPECT_EQ(target.ToolbarConfiguration_AL, 32);
       target.ToolbarConfiguration_AL = source.ToolbarConfiguration_AL;
     }},
};

TEST_F(CorvexSettingsTest, MissingKeysAreToleratedOrCountAndEveryOtherKeyIsRead) {
  for (const MissingRow& row : kMissingRows) {
    SCOPED_TRACE(row.name);
    CorvexSettings source = realistic::Settings();
    CorvexSettings target;
    // This has to run before the source is written, because the rows change the values that go
    // into the text.
    row.prepare(source, target);
    EXPECT_EQ(Read(target, Without(Text(source, Form::kFull), row.removed), Form::kFull), row.result);
    const Codes codes = ErrorCodes();
    // A tolerated key leaves nothing behind: the chain is the one the read found.
    if (row.result == 0) {
      EXPECT_EQ(ErrorChain(), test_support::kSeededChain);
    }
    // The assertion keeps the subtraction below from reaching before the beginning of the vector.
    ASSERT_GE(codes.size(), row.chainEnd.size());
    // Only the end of the chain is compared, since the seed and deeper entries may stand before
    // it. With {90002, 90000} these are the last two codes; with an empty list the range is empty
    // and the check passes.
    EXPECT_EQ(Codes(codes.end() - static_cast<std::ptrdiff_t>(row.chainEnd.size()), codes.end()), row.chainEnd);
    row.checkAndAlign(source, target);
    // After the alignment a remaining difference means that a missing key disturbed another one.
    // This is what shows that the read goes on after a failure.
    EXPECT_EQ(Text(target, Form::kFull), Text(source, Form::kFull));
  }
}

TEST_F(CorvexSettingsTest, NoFormWorksOnTheTextArchive) {
  CorvexSettings settings;
  // The stream is declared before the archive that is given its address, so it is destroyed after
  // it. The input side below keeps the same order.
  std::ostringstream out;
  KArchiveM written;
  written.SelectOutputStream(&out);
  test_support::SeedErrorChain();
  EXPECT_EQ(settings.WriteObject(&written), 90001);
  EXPECT_EQ(ErrorCodes().back(), 90001);
  // Seeding again gives the second write its own start, so the last entry is not mistaken for one
  // of the first write.
  test_support::SeedErrorChain();
  EXPECT_EQ(settings.WriteMembers(&written), 90003);
  EXPECT_EQ(ErrorChain().back(), (std::pair<int32_t, std::string>{90003, "Undocumented error code"}));

  std::istringstream in(out.str());
  KArchiveM read;
  read.SelectInputStream(&in);
  EXPECT_EQ(settings.ReadObject(&read), 90000);
  // The four calls have a code each: 90000 and 90001 for reading and writing the full form, 90002
  // and 90003 for the member form.
  EXPECT_EQ(settings.ReadMembers(&read), 90002);
}

TEST_F(CorvexSettingsTest, CopiesCarryEveryValueWordAndMemberButNoObjectState) {
  CorvexSettings source = EverythingMoved();
  KAnyObject listener;
  source.AddListener(&listener);
  // Flags other than zero on the root and on one member make it visible whether a copy takes them
  // over, at the top and further down.
  source.SetFlags(7);
  source.Stylon.SetFlags(3);
  const std::string text = Text(source, Form::kFull);

  const CorvexSettings copied(source);
  CorvexSettings& copy = const_cast<CorvexSettings&>(copied);
  EXPECT_EQ(Text(copy, Form::kFull), text);
  // A copy starts with flags of its own at zero, whereas an assignment further down keeps the 9
  // that the target already had. In neither case do the source's 7 come along.
  EXPECT_EQ(copy.GetFlags(), 0u);
  EXPECT_EQ(copy.Stylon.GetFlags(), 0u);
  EXPECT_FALSE(copy.HasListenerOfClass(KAnyObject::kClassId));
  ASSERT_NE(copy.ProbeSelection.GetProbeModel(0), nullptr);
  // The pointers must differ: the copy has a model of its own, so changing or destroying one
  // object leaves the other's model alone.
  EXPECT_NE(copy.ProbeSelection.GetProbeModel(0), source.ProbeSelection.GetProbeModel(0));

  CorvexSettings assigned;
  assigned.SetFlags(9);
  assigned = source;
  EXPECT_EQ(Text(assigned, Form::kFull), text);
  EXPECT_EQ(assigned.GetFlags(), 9u);
  EXPECT_FALSE(assigned.HasListenerOfClass(KAnyObject::kClassId));
  EXPECT_NE(assigned.ProbeSelection.GetProbeModel(0), source.ProbeSelection.GetProbeModel(0));

  CorvexSettings& same = assigned;
  // An assignment to itself must not drop the probe models before copying them; the unchanged text
  // shows that they survive.
  assigned = same;
  EXPECT_EQ(Text(assigned, Form::kFull), text);
  // The source is left as it was.
  EXPECT_EQ(Text(source, Form::kFull), text);
  EXPECT_EQ(source.GetFlags(), 7u);
}

}  // namespace
