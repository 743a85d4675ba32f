// The versions file, read from the localiser settings folder, and the firmware check
// of a device model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Catalogues/Versioning/QVOptotrakVersionSettings.h"
#include "Platform/Text/Utf.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/Catalogues/DescriptionXml.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace description_xml;
namespace fs = std::filesystem;

class VersionsFileTest : public test_support::TempRootTest {
 protected:
  static fs::path FilePath() {
    return fs::path(Platform::Utf16ToUtf8(QVOptotrakVersionSettings::GetDefaultFilePath().Str()));
  }
  static void Install(const std::string& text) {
    fs::create_directories(FilePath().parent_path());
    test_support::WriteFile(FilePath(), text);
  }
  // The settings read from a file of that text.
  static QVOptotrakVersionSettings Load(const std::string& text) {
    Install(text);
    QVOptotrakVersionSettings settings;
    // A failed read raises and so leaves Load as an exception; the file it wrote stays on disk for
    // the caller to look at.
    settings.ReadFromFile(QVOptotrakVersionSettings::GetDefaultFilePath());
    return settings;
  }
};

TEST_F(VersionsFileTest, FileLivesInTheVersioningFolderOfTheLocaliserSettings) {
  EXPECT_EQ(FilePath(), Root() / "data" / "Zelto" / "Plenar4" / "Localisers" / "Versioning" /
                            "QVOptotrakVersionSettings.mxml");
}

TEST_F(VersionsFileTest, DescriptionAndRecordVersionAreRead) {
  // The settings version must be a known one, while the record version 5 is merely stored.
  const QVOptotrakVersionSettings settings = Load(VersionsFile(
      List(Type("Optotrak", Model("Tauro", Firmware("4.2.0.31")) + Model("Certus", Firmware("3.0.0.0")))), 1, 5));
  EXPECT_EQ(settings.VersionsInfoSettings.Version, 5u) << "any record version is kept";
  const MDeviceModel& tauro = settings.VersionsInfoSettings.DeviceSettingsList.GetDeviceModel(u"Tauro");
  EXPECT_NE(tauro.DeviceSettings.Str().find(u"<FWVersion>4.2.0.31</FWVersion>"), std::u16string::npos);

  // Copies carry the whole description.
  QVOptotrakVersionSettings copy;
  copy = settings;
  EXPECT_EQ(copy.VersionsInfoSettings.Version, 5u);
  EXPECT_EQ(copy.VersionsInfoSettings.DeviceSettingsList.GetDeviceModel(u"Certus").DeviceSettings,
            settings.VersionsInfoSettings.DeviceSettingsList.GetDeviceModel(u"Certus").DeviceSettings);
}

TEST_F(VersionsFileTest, FileThatCannotBeReadRaisesAndIsNeverWritten) {
  // Nothing is installed here, so the file is absent; the failed read must not create it with
  // default content.
  const MException missing = test_support::CaughtFrom([] {
    QVOptotrakVersionSettings settings;
    settings.ReadFromFile(QVOptotrakVersionSettings::GetDefaultFilePath());
  });
  EXPECT_EQ(test_support::RootCode(missing), u"MStaticSettingsBase.ReadFromFile:OpenFile");
  EXPECT_EQ(test_support::LastParameter(missing, u"fileName"), QVOptotrakVersionSettings::GetDefaultFilePath());
  EXPECT_FALSE(fs::exists(FilePath()));

  // Wrong versions, a missing list, text that is no XML and a foreign root element share one
  // error, ReadXML. A refused description, which answers false when read on its own, thus becomes
  // an exception here.
  const struct {
    const char* name;
    std::string text;
  } kRows[] = {
      {"SettingsVersion2", VersionsFile(List(Type("Optotrak", Model("Tauro", Firmware("1.0.0.0")))), 2)},
      {"NoDescription", VersionsFile("")},
      {"DescriptionVersion2", VersionsFile(List(Type("Optotrak", Model("Tauro", "")), 2))},
      {"NotXml", "QVOptotrakVersionSettings"},
      {"OtherRoot", "<Other><QVOptotrakVersionSettings/></Other>"},
  };
  for (const auto& row : kRows) {
    const MException raised = test_support::CaughtFrom([&] { Load(row.text); });
    EXPECT_EQ(test_support::RootCode(raised), u"MStaticSettingsBase.ReadFromFile:ReadXML") << row.name;
    EXPECT_EQ(test_support::ReadFile(FilePath()), row.text) << row.name;
  }
}

TEST_F(VersionsFileTest, ErrorOfTheDescriptionPassesOnUnchanged) {
  // An exception raised while reading the list is neither replaced by ReadXML nor extended, hence
  // the single error; a false answer from the list would have given ReadXML.
  const MException raised = test_support::CaughtFrom([] { Load(VersionsFile(List(""))); });
  EXPECT_EQ(test_support::RootCode(raised), u"MDeviceSettingsList.ReadImpTagged:Read");
  EXPECT_EQ(raised.GetErrorCount(), 1);
}

// One row of the firmware check. A row with ok at -1 expects no verdict; prefix has no marker for
// untouched, because each row expects it to be overwritten, at least with an empty text.
struct FirmwareCase {
  const char* name;
  std::string settings;  // the Tauro model's settings content
  const char16_t* actual;
  const char16_t* revision;
  int ok;                     // 0, 1, or -1 when left as it was
  const char16_t* required;   // "<untouched>" when left as it was
  const char16_t* prefix;
};

const FirmwareCase kFirmwareCases[] = {
    {"Satisfied", Firmware("4.2.0.31"), u"4.2.0.31", u"", 1, u"4.2.0.31", u""},
    {"TooOld", Firmware("4.2.0.31"), u"4.2.0.30", u"", 0, u"4.2.0.31", u""},
    {"OtherMajor", Firmware("4.2.0.31"), u"5.0.0.0", u"", 0, u"4.2.0.31", u""},
    {"EmptyRevisionIgnoresPrefixes", Firmware("4.2.0.31") + "<FWFilePrefix HWRevision=\"\">any</FWFilePrefix>",
     u"4.2.0.31", u"", 1, u"4.2.0.31", u""},
    {"FullMatchOnly",
     Firmware("4.2.0.31") + "<FWFilePrefix HWRevision=\"B\">b</FWFilePrefix>" +
         "<FWFilePrefix HWRevision=\"B.*\">bstar</FWFilePrefix>",
     u"1.0.0.0", u"B2", -1, u"4.2.0.31", u"bstar"},
    {"NoMatchCompares", Firmware("4.2.0.31") + "<FWFilePrefix HWRevision=\"A.*\">a</FWFilePrefix>", u"4.2.0.31",
     u"B2", 1, u"4.2.0.31", u""},
    {"PrefixWithoutRevisionMatchesAny", Firmware("4.2.0.31") + "<FWFilePrefix>plain</FWFilePrefix>", u"0.0.0.0",
     u"B2", -1, u"4.2.0.31", u"plain"},
    {"PrefixBeforeVersionIgnored", "<FWFilePrefix HWRevision=\"B.*\">early</FWFilePrefix>" + Firmware("4.2.0.31"),
     u"4.2.0.31", u"B2", 1, u"4.2.0.31", u""},
    {"InvalidExpressionMatchesNothing",
     Firmware("4.2.0.31") + "<FWFilePrefix HWRevision=\"B(\">broken</FWFilePrefix>" +
         "<FWFilePrefix HWRevision=\"B2\">exact</FWFilePrefix>",
     u"0.0.0.0", u"B2", -1, u"4.2.0.31", u"exact"},
    {"NoFirmwareVersion", "<Other>1</Other>", u"4.2.0.31", u"", -1, u"<untouched>", u""},
    {"EmptySettingsElement", "", u"4.2.0.31", u"", -1, u"<untouched>", u""},
};

class FirmwareTest : public VersionsFileTest, public testing::WithParamInterface<FirmwareCase> {};

TEST_P(FirmwareTest, RequiredVersionPrefixAndVerdict) {
  const FirmwareCase& c = GetParam();
  test_support::CapturedDebugOutput debug;
  const QVOptotrakVersionSettings settings = Load(TauroFile(c.settings));
  // Two runs: ok starting true and starting false, to see whether it is written.
  for (const bool start : {true, false}) {
    bool ok = start;
    MString required(u"<untouched>");
    MString prefix(u"<left over>");
    settings.VersionsInfoSettings.CheckDeviceFirmware(u"Tauro", c.actual, c.revision, ok, required, prefix);
    EXPECT_EQ(required, MString(c.required));
    EXPECT_EQ(prefix, MString(c.prefix));
    // A call that wrote a fixed value into ok would match start in one run but not in the other,
    // so both are needed.
    if (c.ok < 0)
      EXPECT_EQ(ok, start) << "ok was written";
    else
      EXPECT_EQ(ok, c.ok == 1);
  }
  // An unusable expression is reported to the debug output and not raised; capturing begins before
  // the settings are loaded.
  if (std::string(c.name) == "InvalidExpressionMatchesNothing") {
    EXPECT_NE(debug.Text().find("HWRevision expression \"B(\" ignored"), std::string::npos) << debug.Text();
  }
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FirmwareTest, testing::ValuesIn(kFirmwareCases),
                         [](const testing::TestParamInfo<FirmwareCase>& info) { return std::string(info.param.name); });

TEST_F(VersionsFileTest, FirmwareCheckOfAnUnknownModelOrUnparsableSettings) {
  const QVOptotrakVersionSettings settings = Load(TauroFile(Firmware("4.2.0.31")));
  // The name is matched with its case, so tauro is unknown. The exception comes before required is
  // written.
  bool ok = true;
  MString required(u"kept");
  MString prefix(u"old");
  const MException raised = test_support::CaughtFrom([&] {
    settings.VersionsInfoSettings.CheckDeviceFirmware(u"tauro", u"4.2.0.31", u"", ok, required, prefix);
  });
  EXPECT_EQ(test_support::RootCode(raised), u"MDeviceSettingsList.GetDeviceModel:BadDeviceModel");
  EXPECT_EQ(required, MString(u"kept"));

  // Settings that are no XML document (only possible when set by hand).
  QVVersionsInfoSettings handMade;
  MDeviceModel model;
  model.InternalName = u"Tauro";
  // The element is not closed, so the text does not parse; the check then returns without a
  // verdict or an exception.
  model.DeviceSettings = u"<FWVersion>4.2.0.31";
  MDeviceType type;
  type.InternalName = u"Optotrak";
  // Both inserts copy, so the model goes into the type before the type goes into the list; later
  // changes to these locals would not reach it.
  type.SupportedDevices.GetEntries().emplace(model.InternalName, model);
  handMade.DeviceSettingsList.GetEntries().emplace(type.InternalName, type);
  ok = false;
  handMade.CheckDeviceFirmware(u"Tauro", u"4.2.0.31", u"", ok, required, prefix);
  EXPECT_FALSE(ok);
  EXPECT_EQ(required, MString(u"kept"));
  EXPECT_EQ(prefix, MString());

  // No settings at all.
  handMade.DeviceSettingsList.GetEntries().at(u"Optotrak").SupportedDevices.GetEntries().at(u"Tauro").DeviceSettings =
      MString();
  // Set again because the previous call emptied it; the call must clear it even when there are no
  // settings to search.
  prefix = u"old";
  handMade.CheckDeviceFirmware(u"Tauro", u"4.2.0.31", u"", ok, required, prefix);
  EXPECT_FALSE(ok);
  EXPECT_EQ(required, MString(u"kept"));
  EXPECT_EQ(prefix, MString());
}

// A bad version text in the file reports itself; a text without four parts does not.
TEST_F(VersionsFileTest, BadRequiredVersionInTheFile) {
  bool ok = true;
  MString required;
  MString prefix;
  // Two parts make no version, so the verdict is false, yet required still receives the text as
  // the file has it.
  const QVOptotrakVersionSettings shortText = Load(TauroFile(Firmware("4.2")));
  shortText.VersionsInfoSettings.CheckDeviceFirmware(u"Tauro", u"4.2.0.31", u"", ok, required, prefix);
  EXPECT_FALSE(ok);
  EXPECT_EQ(required, MString(u"4.2"));

  // Here the third part is 2^32 and does not fit, so the check raises and names the required side.
  const QVOptotrakVersionSettings huge = Load(TauroFile(Firmware("4.2.4294967296.0")));
  const MException raised = test_support::CaughtFrom([&] {
    huge.VersionsInfoSettings.CheckDeviceFirmware(u"Tauro", u"4.2.0.31", u"", ok, required, prefix);
  });
  EXPECT_EQ(test_support::LastCode(raised), u"QVVersionsInfoSettings.CheckVersionStrings:Required version");
}

}  // namespace
