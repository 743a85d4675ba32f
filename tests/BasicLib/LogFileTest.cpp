// Log files: clearing modes, rolling of time-stamped files, failed writes, the exit
// log, and the time stamps they are named with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "tests/BasicLib/LoggingTestSupport.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MLoggingSettings.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "BasicLib/MTime.h"

namespace {

using logging_test::FileNames;
using logging_test::ReadFile;
using logging_test::Utf8;
using logging_test::WriteFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const MString kSubPath(u"Plenar4\\Logging");

// Builds the time part of a log file name from local time, for example "20210307_090502" for 7
// March 2021, 09:05:02. The result takes 16 characters with its terminator, well within the
// buffer.
std::string Stamp(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &parts);
  return text;
}

class LogFileTest : public logging_test::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    // The folder is made in advance so that tests can put earlier logs there before any logging
    // settings exist.
    std::filesystem::create_directories(LogsFolder());
  }

  std::string LogFileOf(MLoggingSettings& settings) {
    // The cast gives null both when there is no device and when the device is not a file, so an
    // empty result covers either case.
    auto* filer = dynamic_cast<MLoggerFiler*>(settings.GetDevice());
    return filer != nullptr ? Utf8(filer->GetFilePath()) : std::string();
  }
};

TEST_F(LogFileTest, AppendModeKeepsEarlierRecords) {
  SetDword(u"ClearLogFileUponStart", 0);
  WriteFile(LogsFolder() / "Sextant.log", "earlier run\r\n");
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  const std::string text = ReadFile(LogsFolder() / "Sextant.log");
  EXPECT_THAT(text, StartsWith("earlier run\r\n*** Module Sextant started on "));
}

TEST_F(LogFileTest, OtherModesTruncateOneFile) {
  // Mode 0 appends and mode 2 starts a time-stamped file. These values are neither, and the
  // largest one is -1 when read as a signed number; each must fall back to emptying the one fixed
  // file.
  for (uint32_t mode : {1u, 3u, 0xFFFFFFFFu}) {
    SetDword(u"ClearLogFileUponStart", mode);
    WriteFile(LogsFolder() / "Sextant.log", "earlier run\r\n");
    MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
    EXPECT_THAT(ReadFile(LogsFolder() / "Sextant.log"), StartsWith("*** Module Sextant started on ")) << mode;
  }
}

TEST_F(LogFileTest, FolderWithoutSeparatorGetsOne) {
  const auto folder = Root() / "elsewhere";
  std::filesystem::create_directories(folder);
  SetString(u"LogOutputFolder", folder.string());
  SetDword(u"ClearLogFileUponStart", 0);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  // Plain joining of folder and name would have produced "elsewhereSextant.log" one level higher.
  EXPECT_EQ(LogFileOf(settings), (folder / "Sextant.log").string());
  EXPECT_TRUE(std::filesystem::exists(folder / "Sextant.log"));
}

TEST_F(LogFileTest, MissingFolderFailsWritesUntilItExists) {
  const auto folder = Root() / "not-yet";
  SetString(u"LogOutputFolder", folder.string() + "/");
  SetDword(u"ClearLogFileUponStart", 0);
  // The header cannot be written yet, but construction still succeeds. The failure shows in the
  // result of the later writes.
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  const MLogRecord record(MLogRecord::kError, u"f.cpp", u"1", u"F", u"needs a folder");
  EXPECT_FALSE(settings.WriteRecord(record));

  // The same settings object recovers as soon as the folder exists, so the file must be opened
  // anew after a failed write.
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(settings.WriteRecord(record));
  EXPECT_THAT(ReadFile(folder / "Sextant.log"), HasSubstr("needs a folder"));
}

TEST_F(LogFileTest, EmptyFolderPreparesNoFile) {
  SetString(u"LogOutputFolder", "");
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  EXPECT_EQ(LogFileOf(settings), "");
  // Logging is on but has nowhere to go, so the write reports failure. A device that is switched
  // off reports success for a dropped text instead.
  EXPECT_FALSE(settings.WriteText(u"lost"));
}

// Twelve older time-stamped logs of the module beside logs that must not be touched.
class RollingTest : public LogFileTest {
 protected:
  void SetUp() override {
    LogFileTest::SetUp();
    // The names run from Sextant_20200101_120000.log to Sextant_20200112_120000.log, so m_old is
    // sorted from oldest to newest. The files are created within moments of each other, so their
    // age has to be taken from the name.
    for (int i = 1; i <= 12; ++i) {
      char name[64];
      std::snprintf(name, sizeof(name), "Sextant_202001%02d_120000.log", i);
      WriteFile(LogsFolder() / name, "old\r\n");
      m_old.push_back(name);
    }
    // Each name misses the module's time-stamped pattern in its own way: another module, an exit
    // log, no stamp, a stamp with four time digits, and a file that is no log at all.
    for (const char* name : {"Astrolabe_20190101_120000.log", "Sextant_exit_20190101_120000.log", "Sextant.log",
                             "Sextant_20190101_1200.log", "notes.txt"}) {
      WriteFile(LogsFolder() / name, "other\r\n");
      m_untouched.insert(name);
    }
  }

  // The logs that remain, less the untouched ones (which must all be there).
  std::set<std::string> RemainingLogs() {
    std::set<std::string> names = FileNames(LogsFolder());
    for (const auto& name : m_untouched) {
      EXPECT_EQ(names.count(name), 1u) << name;
      names.erase(name);
    }
    return names;
  }

  std::vector<std::string> m_old;
  std::set<std::string> m_untouched;
};

TEST_F(RollingTest, KeepsTheNewestUpToTheMaximumWithTheNewFileAmongThem) {
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  const std::string newName = std::filesystem::path(LogFileOf(settings)).filename().string();

  // Twelve old files and the new one make 13. With the default maximum of 10 the three oldest go,
  // which leaves nine old ones and the new one.
  std::set<std::string> expected(m_old.begin() + 3, m_old.end());
  expected.insert(newName);
  EXPECT_EQ(RemainingLogs(), expected);
  // The default was written back to the registry when the value was found absent.
  EXPECT_EQ(GetDword(u"LogsMaxBeforeRoll"), 10u);
}

struct MaximumCase {
  const char* name;
  uint32_t stored;  // as the DWORD holds it
  // The new file takes one place of the maximum, so a maximum of 3 keeps two old files. Zero and
  // negative values keep none, and 50 keeps the twelve there are.
  size_t oldKept;
};

class RollingMaximumTest : public RollingTest, public ::testing::WithParamInterface<MaximumCase> {};

TEST_P(RollingMaximumTest, NeverDeletesTheNewFile) {
  SetDword(u"LogsMaxBeforeRoll", GetParam().stored);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  const std::string newName = std::filesystem::path(LogFileOf(settings)).filename().string();

  // Counts back from the newest: with two kept, those of 11 and 12 January 2020 remain. With zero
  // the range is empty.
  std::set<std::string> expected(m_old.end() - static_cast<std::ptrdiff_t>(GetParam().oldKept), m_old.end());
  expected.insert(newName);
  EXPECT_EQ(RemainingLogs(), expected);
  EXPECT_THAT(ReadFile(LogFileOf(settings)), StartsWith("*** Module Sextant"));
}

// The registry holds unsigned numbers, but the maximum is taken as signed: 0xFFFFFFFB is -5 and
// 0x80000000 the lowest 32-bit value. Read as unsigned they would be huge and nothing would be
// deleted.
INSTANTIATE_TEST_SUITE_P(Cases, RollingMaximumTest,
                         ::testing::Values(MaximumCase{"Zero", 0u, 0}, MaximumCase{"Negative", 0xFFFFFFFBu, 0},
                                           MaximumCase{"MostNegative", 0x80000000u, 0}, MaximumCase{"One", 1u, 0},
                                           MaximumCase{"Three", 3u, 2}, MaximumCase{"AboveCount", 50u, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogFileTest, StartInTheSameSecondAppendsToTheOtherLog) {
  // Whatever second the start falls in, its file already holds another process's records.
  const std::time_t now = std::time(nullptr);
  // Four files cover a start up to three seconds from now. They stay below the default maximum of
  // 10, so rolling does not remove them.
  for (std::time_t t = now; t <= now + 3; ++t)
    WriteFile(LogsFolder() / ("Sextant_" + Stamp(t) + ".log"), "records of another process\r\n");

  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  ASSERT_TRUE(settings.WriteText(u"mine"));
  const std::string text = ReadFile(LogFileOf(settings));
  EXPECT_THAT(text, StartsWith("records of another process\r\n*** Module Sextant started on "));
  EXPECT_THAT(text, HasSubstr("\r\nmine\r\n"));
}

// The exit log.
class ExitLogTest : public LogFileTest {
 protected:
  std::set<std::string> ExitLogs() {
    std::set<std::string> names;
    for (const auto& name : FileNames(LogsFolder()))
      if (name.find("_exit_") != std::string::npos) names.insert(name);
    return names;
  }
};

TEST_F(ExitLogTest, DumpsTheEventRingWhenAsked) {
  SetDword(u"DumpFlowOnExit", 1);
  // No MLoggingSettings object exists here: the exit log reads its switch and finds its folder by
  // itself.
  ExitLog(u"Sextant");
  const auto names = ExitLogs();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(*names.begin(), std::regex(R"(Sextant_exit_\d{8}_\d{6}\.log)"))) << *names.begin();
  EXPECT_THAT(ReadFile(LogsFolder() / *names.begin()), StartsWith("%% Reference time: "));
}

// Users find everything in one folder: the log file, the exit log and the event-ring
// dump (which once went to a logs folder of its own).
TEST_F(ExitLogTest, TheEventRingDumpLiesBesideTheLogFileAndTheExitLog) {
  // Appending mode gives the log file a fixed name without a stamp, so it can be looked up by name
  // below.
  SetDword(u"ClearLogFileUponStart", 0);
  SetDword(u"DumpFlowOnExit", 1);
  MLoggingSettings settings(nullptr, u"Sextant", kSubPath);
  ExitLog(u"Sextant");
  MDiagnosticsLogger* logger = GetDiagnosticsLogger();
  ASSERT_NE(logger, nullptr);
  ASSERT_TRUE(logger->DumpToFile());

  EXPECT_EQ(LogFileOf(settings), (LogsFolder() / "Sextant.log").string());
  const auto names = FileNames(LogsFolder());
  EXPECT_EQ(names.count("Sextant.log"), 1u);
  EXPECT_EQ(names.count("DebugDump.log"), 1u);
  EXPECT_EQ(ExitLogs().size(), 1u);
  // The exact count rules out a stray fourth file, which the checks by name would miss.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(Root() / "logs"));
}

TEST_F(ExitLogTest, WritesNothingUnlessAskedAndNeverWritesTheValueBack) {
  ExitLog(u"Sextant");
  EXPECT_TRUE(ExitLogs().empty());
  // Other logging values are written back with their default when absent; this one must stay
  // absent.
  EXPECT_FALSE(HasValue(u"DumpFlowOnExit"));

  SetDword(u"DumpFlowOnExit", 0);
  ExitLog(u"Sextant");
  EXPECT_TRUE(ExitLogs().empty());

  SetDword(u"DumpFlowOnExit", 1);
  // An empty module name suppresses the exit log even when the switch is on.
  ExitLog(u"");
  EXPECT_TRUE(ExitLogs().empty());
}

TEST_F(ExitLogTest, LastHolderWritesIt) {
  SetDword(u"DumpFlowOnExit", 1);
  {
    MExitLogHolder first(u"Sextant");
    {
      MExitLogHolder second(u"Sextant");
    }
    // The inner holder is gone but the outer one still counts, so nothing may be written yet.
    // Destroying the outer one writes a single log.
    EXPECT_TRUE(ExitLogs().empty());
  }
  EXPECT_EQ(ExitLogs().size(), 1u);
}

TEST_F(ExitLogTest, UnwritableFolderIsSwallowed) {
  SetDword(u"DumpFlowOnExit", 1);
  // A plain file takes the place of the folder, so no folder can be created beneath it and the log
  // cannot be opened. The program is on its way out then, so the error must not escape.
  std::filesystem::remove_all(Root() / "data");
  WriteFile(Root() / "data", "a file where the folder should be");
  EXPECT_NO_THROW(ExitLog(u"Sextant"));
}

struct TimeFormatCase {
  int order;
  const char16_t* format;
  const char16_t* expected;
};

TEST(TimeFormatTest, FieldsGoToTheFormatInTheOrderAsked) {
  MTime time(false);
  time.year = 2021;
  time.month = 3;
  time.day = 7;
  time.hour = 9;
  time.minute = 5;
  time.second = 2;
  // The order selects the fields and their sequence: 3 is year first with the time, 2 day first
  // with the time, 0 the date alone and 1 the time alone. Numbers outside that range behave like
  // 2, as the last two rows show.
  const TimeFormatCase cases[] = {
      {3, u"%04d%02d%02d_%02d%02d%02d", u"20210307_090502"},
      {2, u"%.2d-%.2d-%.4d at %.2d:%.2d:%.2d", u"07-03-2021 at 09:05:02"},
      {0, u"%d/%d/%d", u"7/3/2021"},
      {1, u"%d:%d:%d", u"9:5:2"},
      {9, u"%d %d %d %d %d %d", u"7 3 2021 9 5 2"},
      {-1, u"%d %d %d %d %d %d", u"7 3 2021 9 5 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(time.Format(c.format, c.order), MString(c.expected)) << c.order;
}

TEST(TimeFormatTest, NowIsAPlausibleLocalTime) {
  const MTime time(true);
  const MDate date(true);
  EXPECT_GE(time.year, 2020);
  EXPECT_GE(time.month, 1);
  EXPECT_LE(time.month, 12);
  EXPECT_GE(date.day, 1);
  EXPECT_LE(date.day, 31);
  // Constructed with false, the object does not take the current time and its year stays zero,
  // which is why the test above can fill in the fields itself.
  const MTime unset(false);
  EXPECT_EQ(unset.year, 0);
  EXPECT_TRUE(std::regex_match(Utf8(MTime::FormatNow(u"%.2d-%.2d-%.4d at %.2d:%.2d:%.2d")),
                               std::regex(R"(\d\d-\d\d-\d{4} at \d\d:\d\d:\d\d)")));
}

}  // namespace
