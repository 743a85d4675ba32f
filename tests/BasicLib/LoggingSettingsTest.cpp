// The logging configuration read from the registry, and what reaches the log file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BasicLib/KLogger.h"
#include "tests/BasicLib/LoggingTestSupport.h"
#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MRaise.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Text/StringTable.h"
#include "tests/support/Events.h"
#include "tests/support/HeldHive.h"
#include "tests/support/Occurrences.h"
#include "tests/support/RecordFile.h"

namespace {

using logging_test::FileNames;
using logging_test::ReadFile;
using logging_test::Utf8;
using logging_test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

const MString kSubPath(u"Plenar4\\Logging");

class LoggingSettingsTest : public logging_test::TempRootTest {
 protected:
  // The one log file of the module in the default logs folder.
  std::string OnlyLogFile() {
    const auto names = FileNames(LogsFolder());
    EXPECT_EQ(names.size(), 1u);
    // With no file the expectation above has already failed, and returning an empty text avoids
    // dereferencing the end of the set.
    return names.empty() ? std::string() : ReadFile(LogsFolder() / *names.begin());
  }
};

TEST_F(LoggingSettingsTest, WithoutKeyLogsErrorsToNewTimeStampedFileAndWritesDefaultsBack) {
  // Construction does the whole job: it reads the values, writes back the defaults, chooses the
  // device, prepares the file and writes the header. The checks below therefore need no further
  // call.
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);

  EXPECT_TRUE(settings.IsEnabled());
  EXPECT_EQ(settings.GetSeverity(), 0);
  auto* filer = dynamic_cast<MLoggerFiler*>(settings.GetDevice());
  ASSERT_NE(filer, nullptr);

  EXPECT_EQ(GetDword(u"LogAllModules"), 1u);
  EXPECT_EQ(GetString(u"LoggingDevice"), "LogFile");
  EXPECT_EQ(GetDword(u"Severity"), 0u);
  // The folder is stored with its trailing separator, ready for a file name to be appended.
  EXPECT_EQ(GetString(u"LogOutputFolder"), LogsFolder().string() + "/");
  // Mode 2 is the one that starts a new time-stamped file, and the only one that needs the roll
  // maximum on the next line.
  EXPECT_EQ(GetDword(u"ClearLogFileUponStart"), 2u);
  EXPECT_EQ(GetDword(u"LogsMaxBeforeRoll"), 10u);
  EXPECT_FALSE(HasValue(u"DumpFlowOnExit"));
  EXPECT_FALSE(HasValue(u"Sextant"));  // read only when LogAllModules is off

  const auto names = FileNames(LogsFolder());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(*names.begin(), std::regex(R"(Sextant_\d{8}_\d{6}\.log)"))) << *names.begin();
  EXPECT_EQ(Utf8(filer->GetFilePath()), (LogsFolder() / *names.begin()).string());

  const std::string text = ReadFile(LogsFolder() / *names.begin());
  std::string pattern = R"(\*\*\* Module Sextant started on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n)";
#ifdef LOCALISER_STAMPED_VERSION
  pattern += R"(\*\*\* Module version Localiser BasicLib tests )" + std::string(LOCALISER_STAMPED_VERSION) + R"(\r\n)";
#endif
  pattern += R"(\*\*\* Windows version \d+\.\d+ service pack 0\.0\r\n)";
  pattern += R"(\*\*\* Architecture (x64|x86|IA64|#\d+), \d+ processors\r\n)";
  // The pattern must match the whole text, so an extra line or a record after the header fails the
  // test as well.
  EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text;
}

// The start-up code hands over the program's module handle as the module instance.
TEST_F(LoggingSettingsTest, HeaderOfTheProgramModuleNamesItsVersion) {
#ifndef LOCALISER_STAMPED_VERSION
  GTEST_SKIP() << "this test program carries no version record";
#else
  MLoggingSettings settings(Platform::ProgramModule(), u"Sextant", kSubPath);
  // The expected text runs from the end of the line before to the start of the line after, so the
  // position of the version line is checked along with its content.
  EXPECT_THAT(OnlyLogFile(), HasSubstr("\r\n*** Module version Localiser BasicLib tests " +
                                       std::string(LOCALISER_STAMPED_VERSION) + "\r\n*** Windows version "));
#endif
}

// A module without a version record: that line is left out, the others stay, and the
// failure is kept as a dismissed error.
TEST_F(LoggingSettingsTest, HeaderLeavesOutAFailedVersionQuery) {
  KLogger* logger = KLogger::Instance();
  ASSERT_NE(logger, nullptr);
  test_support::DumpText(logger);  // start from an empty ring

  // The address of a C library function serves as the module instance, and the version query finds
  // no record for it.
  MLoggingSettings settings(reinterpret_cast<const void*>(&::getpid), u"Sextant", kSubPath);
  const std::string text = OnlyLogFile();
  const std::string pattern = R"(\*\*\* Module Sextant started on \d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n)"
                              R"(\*\*\* Windows version \d+\.\d+ service pack 0\.0\r\n)"
                              R"(\*\*\* Architecture (x64|x86|IA64|#\d+), \d+ processors\r\n)";
  EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text;

  // The header was written during construction, so its dismissed error is already in the ring,
  // marked with the step it came from.
  const std::string dump = test_support::DumpText(logger);
  EXPECT_TRUE(std::regex_search(dump, std::regex(R"(% Dismissed_error .* at LogHeader )"))) << dump;
}

TEST_F(LoggingSettingsTest, PresentValuesAreKeptAsTheyAre) {
  SetDword(u"Severity", 2);
  SetDword(u"ClearLogFileUponStart", 0);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  EXPECT_EQ(settings.GetSeverity(), 2);
  EXPECT_EQ(GetDword(u"Severity"), 2u);
  EXPECT_EQ(GetDword(u"ClearLogFileUponStart"), 0u);
  EXPECT_FALSE(HasValue(u"LogsMaxBeforeRoll"));  // read in the rolling mode only
  // Mode 0 uses the plain module name without a stamp.
  EXPECT_EQ(FileNames(LogsFolder()), std::set<std::string>{"Sextant.log"});
}

// A default is written back only where the value is absent. A hive that could not be read
// (held elsewhere past the store's wait, whether its holder lets go while the build goes
// on or holds it throughout; damaged) or a value there in a form the read does not take
// keeps what it holds; and a held hive costs the whole build one wait. (A value stored
// between a read and its write-back: RegistryFilerTest.)
TEST_F(LoggingSettingsTest, DefaultsAreWrittenBackOnlyWhereTheValueIsAbsent) {
  // In all but the last case the value is not known to be absent, merely unreadable, so the hive
  // must stay byte for byte the same. The last case is the counterpart that shows a default is
  // written when it should be.
  enum class Case { kHeldUntilTheFirstWaitRanOut, kHeldThroughout, kDamaged, kWrongSize, kAbsent };
  struct Row {
    const char* name;
    Case damage;
    bool defaultStored;  // LogAllModules = 1 stored, the rest as it was; else the file as it was
    uint64_t runOut;     // waits for the held hive's lock that ran out
  };
  const Row kRows[] = {
      {"held past the bound, then let go", Case::kHeldUntilTheFirstWaitRanOut, false, 1},
      {"held throughout", Case::kHeldThroughout, false, 1},
      {"damaged", Case::kDamaged, false, 0},
      {"LogAllModules of the wrong size", Case::kWrongSize, false, 0},
      {"LogAllModules absent", Case::kAbsent, true, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Declared inside the loop, so each row starts from a root of its own and damage done in one
    // row does not reach the next.
    test_support::TempRoot root;
    // Every value the build reads is there, so that none is written back for being absent.
    SetDword(u"LogAllModules", 0);
    SetDword(u"Sextant", 1);
    SetString(u"LoggingDevice", "LogFile");
    SetDword(u"Severity", 2);
    SetString(u"LogOutputFolder", (root.Path() / "logs").string());
    SetDword(u"ClearLogFileUponStart", 0);
    SetDword(u"LogsMaxBeforeRoll", 4);
    const std::string hive = Platform::RegistryHiveFile(Platform::RegistryHive::LocalMachine);
    std::optional<test_support::HeldHive> held;
    switch (row.damage) {
      case Case::kHeldUntilTheFirstWaitRanOut:
      case Case::kHeldThroughout:
        // Long enough for a write-back that follows a failed read to see the holder go.
        held.emplace(Platform::RegistryHive::LocalMachine, 500);
        ASSERT_TRUE(held->Held());
        break;
      case Case::kDamaged:
        WriteFile(hive, "\x01 not a hive \xff");
        break;
      case Case::kWrongSize:
        // A DWORD takes four bytes and this one has a single byte, so the value exists but cannot
        // be read as a number.
        ASSERT_EQ(Platform::RegistrySetValue(LoggingKey(), u"LogAllModules", Platform::kRegDword, "\x01", 1),
                  Platform::kErrorSuccess);
        break;
      case Case::kAbsent:
        ASSERT_EQ(Platform::RegistryDeleteValue(LoggingKey(), u"LogAllModules"), Platform::kErrorSuccess);
        break;
    }
    // Taken after the damage is done, so a difference found later can only come from the build.
    const std::string before = ReadFile(hive);

    // The build runs in a thread of its own so that this one can watch the waits and release the
    // hive while the build is still going on.
    std::thread build([] { MLoggingSettings settings(nullptr, u"Sextant", kSubPath); });
    if (row.damage == Case::kHeldUntilTheFirstWaitRanOut) {
      // Letting go after the first wait ran out is the telling moment: the hive is free again, so
      // a write-back of a default for the value that failed to read would succeed and alter the
      // file.
      EXPECT_TRUE(test_support::WaitUntil([&] { return held->RunOutWaits() != 0; }));
      held->LetGo();
    }
    build.join();
    // The build reads several values, yet one wait is allowed to run out. If each read waited for
    // itself, the count would grow with the number of values.
    EXPECT_EQ(held ? held->RunOutWaits() : 0u, row.runOut);
    // The count is read before this, as the holder is gone afterwards. The hold has to end before
    // the registry is read again below.
    held.reset();
    if (!row.defaultStored) {
      EXPECT_EQ(ReadFile(hive), before);
      continue;
    }
    // The absent value alone receives its default; the others keep what was stored, including
    // those that differ from their defaults.
    EXPECT_EQ(GetDword(u"LogAllModules"), 1u);
    EXPECT_EQ(GetDword(u"Sextant"), 1u);
    EXPECT_EQ(GetString(u"LoggingDevice"), "LogFile");
    EXPECT_EQ(GetDword(u"Severity"), 2u);
    EXPECT_EQ(GetString(u"LogOutputFolder"), (root.Path() / "logs").string());
    EXPECT_EQ(GetDword(u"ClearLogFileUponStart"), 0u);
    EXPECT_EQ(GetDword(u"LogsMaxBeforeRoll"), 4u);
  }
}

struct ModuleSwitchCase {
  const char* name;
  // Empty means that the value is not stored at all, which is not the same as a stored zero.
  std::optional<uint32_t> moduleValue;
  bool enabled;
};

class ModuleSwitchTest : public LoggingSettingsTest, public ::testing::WithParamInterface<ModuleSwitchCase> {};

TEST_P(ModuleSwitchTest, ModuleValueDecidesWhenNotAllModulesAreLogged) {
  SetDword(u"LogAllModules", 0);
  if (GetParam().moduleValue) SetDword(u"Sextant", *GetParam().moduleValue);

  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);

  EXPECT_EQ(settings.IsEnabled(), GetParam().enabled);
  // The absent value is written back as 0, so a module that is not listed stays off and its switch
  // can be found in the registry.
  EXPECT_EQ(GetDword(u"Sextant"), GetParam().moduleValue.value_or(0));
  EXPECT_EQ(settings.GetDevice() != nullptr, GetParam().enabled);
  // Not even a header without logging.
  EXPECT_EQ(FileNames(LogsFolder()).size(), GetParam().enabled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModuleSwitchTest,
                         ::testing::Values(ModuleSwitchCase{"Absent", std::nullopt, false},
                                           ModuleSwitchCase{"Off", 0u, false},
                                           ModuleSwitchCase{"On", 1u, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggingSettingsTest, DeviceNameOtherThanLogFileTurnsLoggingOff) {
  // The device name is compared with regard to letter case, so this spelling does not count as
  // "LogFile".
  SetString(u"LoggingDevice", "logfile");
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);

  EXPECT_FALSE(settings.IsEnabled());
  EXPECT_EQ(settings.GetDevice(), nullptr);
  // With logging off a dropped record counts as written, so callers need not check whether logging
  // is enabled first.
  EXPECT_TRUE(settings.WriteRecord(MLogRecord(MLogRecord::kError, u"f.cpp", u"1", u"F", u"dropped")));
  EXPECT_TRUE(settings.WriteText(u"dropped"));
  EXPECT_TRUE(FileNames(LogsFolder()).empty());
  // The name is not recognised, but it is present, so the default does not replace it.
  EXPECT_EQ(GetString(u"LoggingDevice"), "logfile");
}

TEST_F(LoggingSettingsTest, EmptyModuleNameReadsNothing) {
  MLoggingSettings settings(nullptr, u"", kSubPath);
  EXPECT_FALSE(settings.IsEnabled());
  // The value is not even written back as a default, so the registry was left alone.
  EXPECT_FALSE(HasValue(u"LogAllModules"));
  EXPECT_TRUE(settings.WriteRecord(MLogRecord()));
}

TEST_F(LoggingSettingsTest, SeverityTwoWritesAllButFlowRecords) {
  SetDword(u"Severity", 2);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  // A record is written when its level is not above the severity, so with severity 2 the levels 0,
  // 1 and 2 pass. Level 7 has no name of its own and is dropped by the same comparison.
  for (int32_t level : {0, 1, 2, 3, 7}) {
    MString message;
    message.Format(u"record of level %d", level);
    EXPECT_TRUE(settings.WriteRecord(MLogRecord(level, u"file.cpp", u"12", u"Fn", message)));
  }
  const std::string text = OnlyLogFile();
  EXPECT_THAT(text, HasSubstr("[Level]\t\t=\tError\r\n"));
  EXPECT_THAT(text, HasSubstr("[Level]\t\t=\tWarning\r\n"));
  EXPECT_THAT(text, HasSubstr("[Level]\t\t=\tMessage\r\n"));
  EXPECT_THAT(text, HasSubstr("record of level 2"));
  EXPECT_THAT(text, Not(HasSubstr("record of level 3")));
  EXPECT_THAT(text, Not(HasSubstr("record of level 7")));
}

TEST_F(LoggingSettingsTest, RecordHasItsFieldsOnePerLine) {
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  ASSERT_TRUE(settings.WriteRecord(MLogRecord(MLogRecord::kError, u"src/a.cpp", u"42", u"A::B", u"went wrong")));
  const std::string text = OnlyLogFile();
  // The pattern starts with the line break that ends the header and is anchored at the end of the
  // text, so the record directly follows the header and nothing comes after it.
  const std::regex record(
      R"(\r\n\d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n\t\[Level\]\t\t=\tError\r\n\t\[File\]\t\t=\tsrc/a\.cpp\r\n)"
      R"(\t\[Line\]\t\t=\t42\r\n\t\[Location\]\t=\tA::B\r\n\t\[Message\]\t=\twent wrong\r\n$)");
  EXPECT_TRUE(std::regex_search(text, record)) << text;
}

TEST_F(LoggingSettingsTest, TextIsWrittenAsItIsAndGetsOneLineBreak) {
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  // The text holds format directives with no arguments to go with them, so it must reach the file
  // without being used as a format. Its own "\n" is turned into "\r\n", not followed by a second
  // break.
  ASSERT_TRUE(settings.WriteText(u"100% done %s %n\n"));
  ASSERT_TRUE(settings.WriteText(u"second"));
  const std::string text = OnlyLogFile();
  EXPECT_THAT(text, HasSubstr("\r\n100% done %s %n\r\nsecond\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("\r\n\r\n")));
}

TEST_F(LoggingSettingsTest, FlowScopeWritesEnteringAndLeavingAtSeverityThree) {
  SetDword(u"Severity", 3);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  {
    MFlowScope scope(&settings, u"MThing::Run", u"thing.cpp", 77);
  }
  const std::string text = OnlyLogFile();
  EXPECT_THAT(text, HasSubstr("[Line]\t\t=\t77\r\n\t[Location]\t=\tMThing::Run\r\n\t[Message]\t=\tEntering MThing::Run"));
  // The exit has no source line of its own, so -1 stands in the line field.
  EXPECT_THAT(text, HasSubstr("[Line]\t\t=\t-1\r\n\t[Location]\t=\tMThing::Run\r\n\t[Message]\t=\tLeaving MThing::Run"));
  EXPECT_LT(text.find("Entering"), text.find("Leaving"));
}

// The default severity of 0 lets errors through and nothing above. The second scope has no
// settings at all and must do nothing instead of dereferencing the null pointer.
TEST_F(LoggingSettingsTest, FlowScopeWritesNothingBelowSeverityThree) {
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  { MFlowScope scope(&settings, u"MThing::Run", u"thing.cpp", 77); }
  { MFlowScope scope(nullptr, u"MThing::Run", u"thing.cpp", 77); }
  EXPECT_THAT(OnlyLogFile(), Not(HasSubstr("Entering")));
}

// A failure the code goes on past is told in the program's log, from severity 1 on.
TEST_F(LoggingSettingsTest, ADismissedErrorIsAWarningWithItsCodes) {
  static MDiagnosticsLocation location("MThing", "Run");
  // The exception starts with the cause and has the later error added to it. The log lists them
  // the other way round, newest first, each with its parameters in brackets.
  MError root(u"MThing.Read:FileBad");
  root.AddParameter(u"fileName", MString(u"/data/thing.mxml"));
  MException caught(root);
  caught.Add(MError(u"MThing.Run:ReadFailed"));
  for (uint32_t severity : {0u, 1u}) {
    SCOPED_TRACE(severity);
    SetDword(u"Severity", severity);
    MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
    // DismissError is given no settings, so it can reach the log through the program's instance
    // alone. The pointer is cleared again before the settings object goes out of scope.
    SetProgramLoggingSettings(&settings);
    DismissError(location, nullptr, 42, caught);
    SetProgramLoggingSettings(nullptr);
    const std::string text = OnlyLogFile();
    if (severity == 0) {
      EXPECT_THAT(text, Not(HasSubstr("Dismissed")));
    } else {
      // The file field is empty because null was passed for the file name, while the line and the
      // location come from the other arguments.
      EXPECT_THAT(text, HasSubstr("[Level]\t\t=\tWarning\r\n\t[File]\t\t=\t\r\n\t[Line]\t\t=\t42\r\n"
                                  "\t[Location]\t=\tMThing::Run\r\n\t[Message]\t=\tDismissed error:\r\n"
                                  "MThing.Run:ReadFailed ()\r\nMThing.Read:FileBad ($fileName=\"/data/thing.mxml\")\r\n"));
    }
    // Each round starts a time-stamped file. Without this, the second round would find two and
    // OnlyLogFile would fail.
    std::filesystem::remove_all(LogsFolder());
  }
}

TEST_F(LoggingSettingsTest, RecordsFromManyThreadsNeverInterleave) {
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  constexpr int kThreads = 4;
  constexpr int kRecords = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop changes it while earlier threads are
    // still running. The settings are shared by reference, as their locking is what the test
    // exercises.
    threads.emplace_back([&settings, t] {
      for (int i = 0; i < kRecords; ++i) {
        MString message;
        message.Format(u"thread %d record %d end", t, i);
        settings.WriteRecord(MLogRecord(MLogRecord::kError, u"t.cpp", u"1", u"Worker", message));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string text = OnlyLogFile();
  const std::regex record(
      R"(\d\d-\d\d-\d{4} at \d\d:\d\d:\d\d\r\n\t\[Level\]\t\t=\tError\r\n\t\[File\]\t\t=\tt\.cpp\r\n)"
      R"(\t\[Line\]\t\t=\t1\r\n\t\[Location\]\t=\tWorker\r\n\t\[Message\]\t=\tthread \d record \d+ end\r\n)");
  const auto begin = std::sregex_iterator(text.begin(), text.end(), record);
  // Four threads with 50 records each make 200 matches. A record broken up by another would not
  // match the pattern, yet its "[Level]" would still be counted below, so equal counts mean that
  // no record was torn.
  EXPECT_EQ(std::distance(begin, std::sregex_iterator()), kThreads * kRecords);
  EXPECT_EQ(test_support::Occurrences(text, "[Level]"), static_cast<size_t>(kThreads * kRecords));
}

TEST_F(LoggingSettingsTest, ProgramInstanceIsForgottenWhenDestroyed) {
  {
    MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
    SetProgramLoggingSettings(&settings);
    EXPECT_EQ(GetProgramLoggingSettings(), &settings);
  }
  // The destructor withdraws the registered pointer, so later errors are not logged through a
  // destroyed object.
  EXPECT_EQ(GetProgramLoggingSettings(), nullptr);
}

TEST(LogRecordTest, LevelNames) {
  // Numbers on both sides of the known range give "Unknown", so a level from elsewhere cannot
  // index past the names.
  const std::pair<int32_t, const char16_t*> cases[] = {
      {0, u"Error"}, {1, u"Warning"}, {2, u"Message"}, {3, u"Flow"}, {4, u"Unknown"}, {-1, u"Unknown"}};
  for (const auto& [level, name] : cases) {
    MLogRecord record;
    record.level = level;
    EXPECT_EQ(record.GetLevelName(), MString(name)) << level;
  }
}

}  // namespace
