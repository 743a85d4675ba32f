// The log of a measuring application that creates Sextant's class in its own process:
// the first driver object starts the module's logging as the server program does at
// start-up, and it lasts as long as the process, whatever objects come and go; a
// process with logging of its own keeps it, and once it has cleared that, the next
// object puts the started logging back. The logging is the process's, so each case
// runs in a process of its own: this program run again with one of the disabled tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "BasicLib/MLoggingSettings.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/Sextant/Com/OcmmComFixture.h"
#include "tests/support/ChildTest.h"
#include "tests/support/Files.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using ocmm_com_test::OcmmComFixture;
using test_support::ChildVerdict;
using test_support::Occurrences;

// The log mode ("ClearLogFileUponStart") a child sets before its first object.
constexpr char kModeVariable[] = "LOCALISER_TEST_LOG_MODE";

// The child's side: a process that has made no driver object yet.
class OcmmObjectLoggingChild : public OcmmComFixture {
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

  static void SetLoggingValue(const char16_t* name, uint32_t value) {
    Platform::RegistryKey key;
    ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                          u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging",
                                          Platform::RegistryAccess::ReadWrite, key),
              Platform::kErrorSuccess);
    ASSERT_EQ(Platform::RegistrySetDword(key, name, value), Platform::kErrorSuccess);
  }

  // The module's log files in the logs folder: "<module>.log" and the time-stamped ones.
  static std::vector<std::filesystem::path> LogFiles(const std::string& module) {
    std::vector<std::filesystem::path> files;
    const std::regex name(module + R"((_\d{8}_\d{6})?\.log)");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Platform::LogsFolder("Zelto"), error))
      if (std::regex_match(entry.path().filename().string(), name)) files.push_back(entry.path());
    return files;
  }
};

TEST_F(OcmmObjectLoggingChild, DISABLED_AnObjectMadeInThisProcessLogsAsTheServerProgramWould) {
  ChildVerdict verdict;
  ASSERT_NO_FATAL_FAILURE(SetLoggingValue(u"Severity", MLogRecord::kFlow));
  // A static settings file that cannot be read: the driver sets it aside, writes it anew
  // and dismisses the failure, which only the log can tell of.
  const std::string settings = test_support::Utf8(MOcmmStaticSettings::GetDefaultFilePath());
  std::filesystem::create_directories(std::filesystem::path(settings).parent_path());
  test_support::WriteFile(settings, "<not a settings file");

  ASSERT_NO_FATAL_FAILURE(MakeObject());
  MLoggingSettings* const started = GetProgramLoggingSettings();
  EXPECT_NE(started, nullptr);
  ASSERT_EQ(object->Connect(), S_OK);
  ASSERT_EQ(object->Disconnect(), S_OK);
  Release();
  EXPECT_EQ(GetProgramLoggingSettings(), started) << "the logging outlives the object";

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

TEST_F(OcmmObjectLoggingChild, DISABLED_TheFirstObjectStartsTheLoggingAndItOutlivesEveryObject) {
  ChildVerdict verdict;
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
  EXPECT_EQ(GetProgramLoggingSettings(), started) << "no object's release stops it";
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), started) << "a later object starts nothing";
  Release();
  EXPECT_EQ(LogFiles("Sextant").size(), 1u);
}

// An application that releases a failed object and makes a new one, as its retry does:
// the log that says why the first one failed stays, whatever the log mode, in the one
// file the logging started with.
TEST_F(OcmmObjectLoggingChild, DISABLED_ARetryAfterAFailedObjectKeepsItsLog) {
  ChildVerdict verdict;
  const char* mode = std::getenv(kModeVariable);
  ASSERT_NE(mode, nullptr) << "run by ARetryAfterAFailedObjectKeepsItsLog";
  ASSERT_NO_FATAL_FAILURE(SetLoggingValue(u"ClearLogFileUponStart", static_cast<uint32_t>(std::atoi(mode))));

  ASSERT_NO_FATAL_FAILURE(MakeObject());
  engine->failConnect = true;
  EXPECT_NE(object->Connect(), S_OK);
  Release();
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  ASSERT_EQ(object->Connect(), S_OK);
  ASSERT_EQ(object->Disconnect(), S_OK);
  Release();

  const std::vector<std::filesystem::path> files = LogFiles("Sextant");
  ASSERT_EQ(files.size(), 1u);
  const std::string log = test_support::ReadFile(files[0]);
  EXPECT_EQ(Occurrences(log, "*** Module Sextant started on "), 1u) << "started once:\n" << log;
  EXPECT_NE(log.find("\t[Level]\t\t=\tError\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("FakeCommunication.Operation:Refused"), std::string::npos) << log;
}

TEST_F(OcmmObjectLoggingChild, DISABLED_AProcessWithLoggingOfItsOwnKeepsIt) {
  ChildVerdict verdict;
  MLoggingSettings own(nullptr, u"Application", u"Plenar4\\Logging");
  SetProgramLoggingSettings(&own);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), &own);
  Release();
  EXPECT_EQ(GetProgramLoggingSettings(), &own);
  EXPECT_TRUE(LogFiles("Sextant").empty());
  SetProgramLoggingSettings(nullptr);
}

// An application that sets logging of its own for a while and clears it again: an object
// made after that finds the process without logging and makes the module's logging the
// program's, started by the first object that found none and put back after that, never
// started anew.
TEST_F(OcmmObjectLoggingChild, DISABLED_AnObjectThatFindsNoLoggingPutsTheStartedOneBack) {
  ChildVerdict verdict;
  MLoggingSettings own(nullptr, u"Application", u"Plenar4\\Logging");
  SetProgramLoggingSettings(&own);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  Release();
  SetProgramLoggingSettings(nullptr);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  MLoggingSettings* const started = GetProgramLoggingSettings();
  EXPECT_NE(started, nullptr) << "an object found the process without logging and started none";
  EXPECT_NE(started, &own);
  Release();

  SetProgramLoggingSettings(&own);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), &own) << "the application's own logging was replaced";
  Release();
  SetProgramLoggingSettings(nullptr);
  ASSERT_NO_FATAL_FAILURE(MakeObject());
  EXPECT_EQ(GetProgramLoggingSettings(), started) << "the started logging was not put back";
  Release();

  const std::vector<std::filesystem::path> files = LogFiles("Sextant");
  ASSERT_EQ(files.size(), 1u);
  const std::string log = test_support::ReadFile(files[0]);
  EXPECT_EQ(Occurrences(log, "*** Module Sextant started on "), 1u) << "started once:\n" << log;
}

// ---- the parent's side: each case in a process of its own ----

bool PassesInAChild(const std::string& name) {
  return test_support::ChildTest().Passed("OcmmObjectLoggingChild.DISABLED_" + name);
}

TEST(OcmmObjectLogging, AnObjectMadeInThisProcessLogsAsTheServerProgramWould) {
  EXPECT_TRUE(PassesInAChild("AnObjectMadeInThisProcessLogsAsTheServerProgramWould"));
}

TEST(OcmmObjectLogging, TheFirstObjectStartsTheLoggingAndItOutlivesEveryObject) {
  EXPECT_TRUE(PassesInAChild("TheFirstObjectStartsTheLoggingAndItOutlivesEveryObject"));
}

TEST(OcmmObjectLogging, ARetryAfterAFailedObjectKeepsItsLog) {
  // Appending, emptying the file at a start, a new file at each start.
  for (const char* mode : {"0", "1", "2"}) {
    test_support::ScopedEnv variable(kModeVariable, std::string(mode));
    EXPECT_TRUE(PassesInAChild("ARetryAfterAFailedObjectKeepsItsLog")) << "ClearLogFileUponStart " << mode;
  }
}

TEST(OcmmObjectLogging, AnObjectThatFindsNoLoggingPutsTheStartedOneBack) {
  EXPECT_TRUE(PassesInAChild("AnObjectThatFindsNoLoggingPutsTheStartedOneBack"));
}

TEST(OcmmObjectLogging, AProcessWithLoggingOfItsOwnKeepsIt) {
  EXPECT_TRUE(PassesInAChild("AProcessWithLoggingOfItsOwnKeepsIt"));
}

}  // namespace
