// The log of a measuring application that creates Sextant's class in its own process:
// the first driver object starts the module's logging as the server program does at
// start-up, the last one stops it, and a process with logging of its own keeps it.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "BasicLib/MLoggingSettings.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/Sextant/Com/OcmmComFixture.h"
#include "tests/support/Files.h"
#include "tests/support/Utf8.h"

namespace {

using ocmm_com_test::OcmmComFixture;

class OcmmObjectLogging : public OcmmComFixture {
 protected:
  void SetUp() override {
    OcmmComFixture::SetUp();
    ASSERT_EQ(GetProgramLoggingSettings(), nullptr) << "the test process logs on its own";
  }

  // The test's last references to the object.
  void Release() {
    calibration.Reset();
    object.Reset();
  }

  static void SetSeverity(uint32_t severity) {
    Platform::RegistryKey key;
    ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                          u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging",
                                          Platform::RegistryAccess::ReadWrite, key),
              Platform::kErrorSuccess);
    ASSERT_EQ(Platform::RegistrySetDword(key, u"Severity", severity), Platform::kErrorSuccess);
  }

  // The module's time-stamped log files in the logs folder.
  static std::vector<std::filesystem::path> LogFiles(const std::string& module) {
    std::vector<std::filesystem::path> files;
    const std::regex name(module + R"(_\d{8}_\d{6}\.log)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Platform::LogsFolder("Zelto"), error))
      if (std::regex_match(entry.path().filename().string(), name)) files.push_back(entry.path());
    return files;
  }
};

TEST_F(OcmmObjectLogging, AnObjectMadeInThisProcessLogsAsTheServerProgramWould) {
  ASSERT_NO_FATAL_FAILURE(SetSeverity(MLogRecord::kFlow));
  // A static settings file that cannot be read: the driver sets it aside, writes it anew
  // and dismisses the failure, which only the log can tell of.
  const std::string settings = test_support::Utf8(MOcmmStaticSettings::GetDefaultFilePath());
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  test_support::WriteFile(settings, "<not a settings file");

  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_NE(GetProgramLoggingSettings(), nullptr);
  ASSERT_EQ(object->Connect(), S_OK);
  ASSERT_EQ(object->Disconnect(), S_OK);
  Release();
  EXPECT_EQ(GetProgramLoggingSettings(), nullptr) << "the last object stops the logging";

  const std::vector<std::filesystem::path> files = LogFiles("Sextant");
  ASSERT_EQ(files.size(), 1u);
  const std::string log = test_support::ReadFile(files[0]);
  EXPECT_EQ(log.rfind("*** Module Sextant started on ", 0), 0u) << log;
  // The object's construction, at Flow level.
  const size_t entering = log.find("[Location]\t=\tCCoMOcmmDriver::FinalConstruct\r\n\t[Message]\t=\tEntering ");
  const size_t leaving = log.find("[Location]\t=\tCCoMOcmmDriver::FinalConstruct\r\n\t[Message]\t=\tLeaving ");
  EXPECT_NE(entering, std::string::npos) << log;
  EXPECT_NE(leaving, std::string::npos) << log;
  // The dismissed error of the settings file, within the construction.
  const size_t dismissed = log.find("\t[Message]\t=\tDismissed error:\r\nMStaticSettingsBase.ReadFromFile:ReadXML");
  EXPECT_TRUE(entering < dismissed && dismissed < leaving) << log;
  EXPECT_NE(log.find("\t[Level]\t\t=\tWarning\r\n\t[File]\t\t=\t\r\n\t[Line]\t\t=\t"), std::string::npos) << log;
  EXPECT_NE(log.find("\t[Location]\t=\tMStaticSettingsBase::ReadOrGenerateFileWithDefaultsIfNotExist\r\n"
                     "\t[Message]\t=\tDismissed error:\r\n"),
            std::string::npos)
      << log;
}

TEST_F(OcmmObjectLogging, TheFirstObjectStartsTheLoggingAndTheLastStopsIt) {
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  MLoggingSettings* const started = GetProgramLoggingSettings();
  ASSERT_NE(started, nullptr);
  ComPtr<ILocaliserDriverControl> first = object;
  calibration.Reset();
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), started);
  first.Reset();
  EXPECT_EQ(GetProgramLoggingSettings(), started);
  Release();
  EXPECT_EQ(GetProgramLoggingSettings(), nullptr);
  EXPECT_EQ(LogFiles("Sextant").size(), 1u);
}

TEST_F(OcmmObjectLogging, AProcessWithLoggingOfItsOwnKeepsIt) {
  MLoggingSettings own(nullptr, u"Application", u"Plenar4\\Logging");
  SetProgramLoggingSettings(&own);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), &own);
  Release();
  EXPECT_EQ(GetProgramLoggingSettings(), &own);
  EXPECT_TRUE(LogFiles("Sextant").empty());
  SetProgramLoggingSettings(nullptr);
}

}  // namespace
