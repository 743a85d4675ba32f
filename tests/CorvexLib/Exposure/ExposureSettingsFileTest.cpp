// The exposure calculator settings file: what a load gives and what it leaves in the
// file, the debug text of a load that reverts keys to their defaults, and files that
// cannot be parsed or written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Exposure/VelaExposureCalculatorSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorHandler.h"
#include "Platform/Files/Folders.h"
#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/support/Child.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Files.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TempRoot.h"

namespace {

using namespace settings_texts;
using test_support::Occurrences;
using test_support::ReadFile;
using test_support::WriteFile;

// As the log file holds it: its message field, the text's line feed as CR LF.
constexpr char kDebugText[] =
    "[Message]\t=\tError occurred while reading exposureCalculator settings - reverting to default settings!\r\n";
constexpr char kElementStart[] =
    "<ExposureCalculatorSettings type=\"VelaExposureCalculatorSettings\" classID=\"584\">";

// A document holding the settings as the loader stores them.
std::string SettingsDocument(VelaExposureCalculatorSettings settings) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(archive.WriteObject("ExposureCalculatorSettings", settings), 0);
  return archive.GetContents();
}

// The settings a document holds; the read must succeed.
VelaExposureCalculatorSettings Stored(const std::string& document) {
  VelaExposureCalculatorSettings settings;
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents(document, true), 0);
  EXPECT_EQ(archive.ReadObject("ExposureCalculatorSettings", settings), 0) << document;
  return settings;
}

class ExposureSettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterCorvexLibClasses(); }

  // Under the private root the capture made.
  static std::filesystem::path DefaultFile() {
    return std::filesystem::path(Platform::CommonDataFolder()) / "VeyraCamera" / "settings" /
           "ExposureCalculatorSettings.xml";
  }
  static void PlaceDefaultFile(const std::string& bytes) {
    std::filesystem::create_directories(DefaultFile().parent_path());
    WriteFile(DefaultFile(), bytes);
  }
  std::size_t DebugTexts() const { return Occurrences(m_debug.Text(), kDebugText); }
  std::string DebugLog() const { return m_debug.Text(); }

  static bool IsDefault(VelaExposureCalculatorSettings settings) {
    VelaExposureCalculatorSettings defaults;
    return SameKeys(settings, defaults);
  }

 private:
  test_support::CapturedDebugOutput m_debug;
};

TEST_F(ExposureSettingsFileTest, FirstLoadWritesTheDefaultsAndSaysSoOnce) {
  ASSERT_FALSE(std::filesystem::exists(DefaultFile()));
  EXPECT_TRUE(IsDefault(LoadExposureCalculatorSettings("")));
  EXPECT_EQ(DebugTexts(), 1u) << DebugLog();
  const std::string file = ReadFile(DefaultFile());
  EXPECT_NE(file.find(kElementStart), std::string::npos) << file;
  EXPECT_EQ(ElementTags(file).size(), 18u);  // the element and its seventeen keys
  EXPECT_TRUE(IsDefault(Stored(file)));

  EXPECT_TRUE(IsDefault(LoadExposureCalculatorSettings("")));
  EXPECT_EQ(DebugTexts(), 1u);
  EXPECT_EQ(ReadFile(DefaultFile()), file);
}

TEST_F(ExposureSettingsFileTest, MissingKeyTakesItsDefaultAndTheFileGetsIt) {
  VelaExposureCalculatorSettings written;
  written.MaxCyclePeriod = 50000;
  PlaceDefaultFile(Without(SettingsDocument(written), {"GreyZoneLength"}));
  const VelaExposureCalculatorSettings loaded = LoadExposureCalculatorSettings("");
  EXPECT_EQ(loaded.MaxCyclePeriod, 50000);
  EXPECT_EQ(loaded.GreyZoneLength, 100);
  EXPECT_EQ(DebugTexts(), 1u);
  const VelaExposureCalculatorSettings stored = Stored(ReadFile(DefaultFile()));
  EXPECT_EQ(stored.MaxCyclePeriod, 50000);
  EXPECT_EQ(stored.GreyZoneLength, 100);
}

// A load absorbs every failure it meets: the thread's chain is the one it had before,
// whether the load read a file with a key missing, made a new one or met one that does
// not parse.
TEST_F(ExposureSettingsFileTest, ALoadLeavesTheThreadsChainAsItWas) {
  KErrorHandler* chain = KErrorHandler::GetInstance();
  chain->SetRootError(4711, "before the load");
  const std::string before = chain->GetErrorChainString();
  PlaceDefaultFile(Without(SettingsDocument(VelaExposureCalculatorSettings()), {"GreyZoneLength"}));
  (void)LoadExposureCalculatorSettings("");
  EXPECT_EQ(DebugTexts(), 1u);
  EXPECT_EQ(chain->GetErrorChainString(), before);
  std::filesystem::remove(DefaultFile());
  (void)LoadExposureCalculatorSettings("");
  EXPECT_EQ(chain->GetErrorChainString(), before);
  PlaceDefaultFile("<KArchiveXML><ExposureCalculatorSettings>");
  (void)LoadExposureCalculatorSettings("");
  EXPECT_EQ(chain->GetErrorChainString(), before);
}

TEST_F(ExposureSettingsFileTest, ElementOfAnotherClassIsReplacedByTheDefaults) {
  PlaceDefaultFile(
      "<KArchiveXML version=\"2.0\"><ExposureCalculatorSettings type=\"KProbeSettings\" classID=\"901\">"
      "<MaxCyclePeriod>50000</MaxCyclePeriod></ExposureCalculatorSettings></KArchiveXML>");
  EXPECT_TRUE(IsDefault(LoadExposureCalculatorSettings("")));
  EXPECT_EQ(DebugTexts(), 1u);
  const std::string file = ReadFile(DefaultFile());
  EXPECT_NE(file.find(kElementStart), std::string::npos) << file;
  EXPECT_TRUE(IsDefault(Stored(file)));
}

TEST_F(ExposureSettingsFileTest, DutyCycleKeepsItsDoubleValue) {
  VelaExposureCalculatorSettings written;
  written.LedMaxDutyCycle_1_5a = 0.37;
  PlaceDefaultFile(SettingsDocument(written));
  EXPECT_EQ(LoadExposureCalculatorSettings("").LedMaxDutyCycle_1_5a, 0.37);
  EXPECT_EQ(DebugTexts(), 0u);
  std::filesystem::remove(DefaultFile());
  (void)LoadExposureCalculatorSettings("");
  EXPECT_EQ(LoadExposureCalculatorSettings("").LedMaxDutyCycle_1_5a, 0.12);
}

TEST_F(ExposureSettingsFileTest, ExplicitPathIsUsedAsGiven) {
  test_support::TempFolder folder;
  const std::filesystem::path path = folder.Path() / "exposure.xml";
  VelaExposureCalculatorSettings written;
  written.MinLedOnTime = 9;
  WriteFile(path, SettingsDocument(written));
  EXPECT_EQ(LoadExposureCalculatorSettings(path.string()).MinLedOnTime, 9);
  EXPECT_FALSE(std::filesystem::exists(DefaultFile()));
  const std::filesystem::path created = folder.Path() / "new.xml";
  EXPECT_TRUE(IsDefault(LoadExposureCalculatorSettings(created.string())));
  EXPECT_TRUE(IsDefault(Stored(ReadFile(created))));
}

// Mend: a file that does not parse is neither emptied nor replaced; each load gives the
// defaults.
TEST_F(ExposureSettingsFileTest, UnparsableFileKeepsItsBytes) {
  const std::string bytes = "<KArchiveXML><ExposureCalculatorSettings>";
  PlaceDefaultFile(bytes);
  for (int load = 0; load < 2; ++load) {
    EXPECT_TRUE(IsDefault(LoadExposureCalculatorSettings("")));
    EXPECT_EQ(ReadFile(DefaultFile()), bytes);
  }
}

// Mend: a file this process may not write is still read, and left as it is. Root may
// write whatever the mode says, so the load runs as an ordinary user.
TEST_F(ExposureSettingsFileTest, UnwritableFileIsReadAndLeftUntouched) {
  test_support::TempFolder folder;
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  const std::string path = (folder.Path() / "locked.xml").string();
  VelaExposureCalculatorSettings written;
  written.MaxCyclePeriod = 50000;
  const std::string bytes = Without(SettingsDocument(written), {"GreyZoneLength"});
  WriteFile(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const int status = test_support::InChild([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return false;
    if (access(path.c_str(), W_OK) == 0) return false;
    const VelaExposureCalculatorSettings loaded = LoadExposureCalculatorSettings(path);
    return loaded.MaxCyclePeriod == 50000 && loaded.GreyZoneLength == 100;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
