/*
 * Drives the handler that writes a crash report and log records for errors nothing else caught.
 * Each test works in its own data root, starts program logging there, hands the handler an error
 * or a crash, and then reads back the files it left. Logging has to be registered before the
 * handler is called, because the handler's records are looked for in that program's log files. One
 * test lets a real fault kill a child process; the others call the handler directly, so they can
 * go on and look at the result.
 */
#include "tests/support/MachineFault.h"
#include "ThreadLib/MFinalErrorHandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "BasicLib/MDiagnosticsLocation.h"
#include "ThreadLib/MEngineThread.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLoggingSettings.h"
#include "BasicLib/MSpecialFolder.h"
#include "tests/ThreadLib/ThreadLibTestSupport.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using test_support::Occurrences;

// TempRoot adds "-" and a unique part.
constexpr char kRootPrefix[] = "final-error-handler";

// A file that cannot be opened gives an empty string, so a missing report shows up as a failed
// text check and not as an exception.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh LOCALISER_ROOT per test. A death-test child runs the test again from the start:
// it takes over the root its parent made instead of making its own.
class FinalErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* inherited = std::getenv("LOCALISER_ROOT");
    // The prefix test keeps a LOCALISER_ROOT set for some other purpose from being taken over: a
    // folder named "final-error-handler-x" is accepted, one named "data" is not.
    if (inherited != nullptr && fs::path(inherited).filename().string().rfind(kRootPrefix, 0) == 0 &&
        fs::is_directory(inherited)) {
      m_root = inherited;
    } else {
      // Stays empty in a process that took over a root, so only the process that made the folder
      // holds the object that owns it.
      m_ownRoot.emplace(kRootPrefix);
      ASSERT_TRUE(m_ownRoot->Made());
      m_root = m_ownRoot->Path();
    }
  }

  void TearDown() override {
    SetProgramLoggingSettings(nullptr);
    m_ownRoot.reset();
  }

  // Has to name the same folder as MSpecialFolder::GetLogsFolder(u"Zelto"): the tests give the
  // handler that one and read the results from this one.
  fs::path LogsFolder() const { return m_root / "data" / "Zelto" / "Logs"; }
  fs::path ReportPath() const { return LogsFolder() / "Sextant_dump.log"; }

  // The text of the program's log files (every file but the crash report).
  std::string LogText() const {
    std::string text;
    std::error_code error;
    // With the error code overload a missing folder gives an empty loop, so the result is empty
    // text. Files come in no fixed order, so checks may count records but not compare positions
    // across files.
    for (const auto& entry : fs::directory_iterator(LogsFolder(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Sextant", 0) == 0 && name != "Sextant_dump.log" && entry.path().extension() == ".log")
        text += ReadFile(entry.path());
    }
    return text;
  }

  fs::path m_root;
  std::optional<test_support::TempRoot> m_ownRoot;
};

// Starts the program's logging and makes it the one the handler writes through.
class ProgramLogging {
 public:
  ProgramLogging() : m_settings(nullptr, u"Sextant", u"Plenar4\\Logging") { SetProgramLoggingSettings(&m_settings); }
  // The body runs before m_settings is destroyed, so the registration is withdrawn while the
  // object still exists.
  ~ProgramLogging() { SetProgramLoggingSettings(nullptr); }

 private:
  MLoggingSettings m_settings;
};


class CrashingThread : public MEngineThread {
 public:
  using MEngineThread::MEngineThread;
  // Stops here and not in a base destructor, since by then this class's ThreadFunction would no
  // longer be the one in force.
  ~CrashingThread() override { ForceStop(); }

 protected:
  void ThreadFunction() override {
    static MDiagnosticsLocation location("FinalErrorHandlerProbe", "ProbeBeforeCrash");
    location.SetObject(this);
    // Leaves an event named "ProbeBeforeCrash" just ahead of the fault; finding it in the report
    // shows that the report includes the event log.
    location.LogTimingPoint(1, 2);
    SignalThreadStarted();
    test_support::ReadFromBadAddress();
  }
};

void CrashOnEngineThread() {
  ProgramLogging logging;
  MFinalErrorHandler handler(u"Sextant", MSpecialFolder::GetLogsFolder(u"Zelto"));
  CrashingThread thread(&handler);
  thread.Start();
  // The crash ends the process long before this.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  // Reached only if no crash came. Exit code 0 is not death by SIGSEGV, so the caller's
  // EXPECT_EXIT fails instead of waiting for ever.
  std::_Exit(0);
}

TEST_F(FinalErrorHandlerTest, CrashOnEngineThreadWritesReportWithEventLogAndBothRecords) {
  // The child must still die of the signal itself after the handler has run. Its files lie in the
  // root shared with the parent, which reads them below.
  EXPECT_EXIT(CrashOnEngineThread(), testing::KilledBySignal(SIGSEGV), "");

  const std::string report = ReadFile(ReportPath());
  EXPECT_NE(report.find("Crash report of Sextant"), std::string::npos) << report;
  EXPECT_NE(report.find("Signal: 11 (SIGSEGV)"), std::string::npos);
  // Must agree with the address that ReadFromBadAddress touches.
  EXPECT_NE(report.find("Address: 0x10"), std::string::npos);
  EXPECT_NE(report.find("Backtrace:"), std::string::npos);
  EXPECT_NE(report.find("ProbeBeforeCrash"), std::string::npos) << "the event ring is missing";

  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "[Message]\t=\tAn unhandled exception has been caught.\r\n"), 1u) << log;
  EXPECT_EQ(Occurrences(log, "MFinalErrorHandler.OnUnhandledException:UnhandledExceptionNoDump ("), 1u);
  EXPECT_NE(log.find("$crashDumpFile=\"" + ReportPath().string() + "\""), std::string::npos) << log;
  EXPECT_NE(log.find("$errorCode=\"50\""), std::string::npos);
  EXPECT_NE(log.find("[Location]\t=\tMFinalErrorHandler::OnUnhandledException()"), std::string::npos);
}

TEST_F(FinalErrorHandlerTest, SpontaneousErrorWritesOneErrorRecordWithTheCodeList) {
  ProgramLogging logging;
  MFinalErrorHandler handler(u"Sextant", MSpecialFolder::GetLogsFolder(u"Zelto"));
  MException chain(MError(u"Probe.Root:First"));
  MError second(u"Probe.Middle:Second");
  second.AddParameter(u"count", 3);
  chain.Add(second);
  chain.Add(MError(u"Probe.Outer:Third"));

  handler.OnSpontaneousError(chain);

  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "[Level]\t\t=\tError"), 1u) << log;
  EXPECT_NE(log.find("[Location]\t=\tMFinalErrorHandler::OnSpontaneousError()"), std::string::npos);
  // The chain was built from the root outwards, and the record lists it the other way round:
  // Third, Second, First. An error without parameters keeps its empty parentheses.
  EXPECT_NE(log.find("\r\n\r\nError codes:\r\nProbe.Outer:Third ()\r\nProbe.Middle:Second ($count=\"3\")\r\n"
                     "Probe.Root:First ()\r\n"),
            std::string::npos)
      << log;
}

struct CrashCase {
  const char* name;
  bool folderExists;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CrashCase.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class FinalErrorHandlerCrashCaseTest : public FinalErrorHandlerTest,
                                       public testing::WithParamInterface<CrashCase> {};

// Called directly, as for an exception that nothing handled (SIGABRT, no address).
TEST_P(FinalErrorHandlerCrashCaseTest, UnhandledExceptionNamesTheReportOnlyWhenOneWasWritten) {
  const CrashCase& c = GetParam();
  ProgramLogging logging;
  const MString folder = c.folderExists ? MSpecialFolder::GetLogsFolder(u"Zelto")
                                        : MString(Platform::Utf8ToUtf16((m_root / "missing").string() + "/"));
  MFinalErrorHandler handler(u"Sextant", folder);
  const Platform::CrashInfo crash{SIGABRT, nullptr, 1234};

  handler.OnUnhandledException(&crash);

  const fs::path report = fs::path(handler.GetCrashReportPath());
  EXPECT_EQ(fs::exists(report), c.folderExists);
  if (c.folderExists) {
    // The three CrashInfo values come back in order: SIGABRT as 6, the null address as 0x0, the
    // thread as 1234.
    EXPECT_NE(ReadFile(report).find("Signal: 6 (SIGABRT)\nAddress: 0x0\nThread: 1234\n"), std::string::npos);
  }
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, "An unhandled exception has been caught."), 1u);
  // With a report, $crashDumpFile is the first parameter of the code. Without one it is left out,
  // so $errorCode follows the bracket directly; each case therefore matches exactly one of the two
  // texts.
  EXPECT_EQ(Occurrences(log, "UnhandledExceptionNoDump ($crashDumpFile="), c.folderExists ? 1u : 0u) << log;
  EXPECT_EQ(Occurrences(log, "UnhandledExceptionNoDump ($errorCode=\"50\")"), c.folderExists ? 0u : 1u) << log;
}

INSTANTIATE_TEST_SUITE_P(Folders, FinalErrorHandlerCrashCaseTest,
                         testing::Values(CrashCase{"ReportWritten", true}, CrashCase{"NoFolder", false}));

// A record longer than the crash path's text buffer is still written whole.
TEST_F(FinalErrorHandlerTest, RecordNamingALongReportPathIsWrittenWhole) {
  ProgramLogging logging;
  // Parts of 200 characters stay below the usual limit of 255 for one name. Each turn adds 201
  // with the slash, so the path ends between 3800 and 4000, which leaves room for the report's
  // name below Linux's 4096.
  fs::path folder = m_root / "long";
  while (folder.string().size() < 3800) folder /= std::string(200, 'f');
  std::error_code error;
  ASSERT_TRUE(fs::create_directories(folder, error)) << error.message();
  MFinalErrorHandler handler(u"Sextant", MString(Platform::Utf8ToUtf16(folder.string() + "/")));
  const Platform::CrashInfo crash{SIGSEGV, nullptr, 1};

  handler.OnUnhandledException(&crash);

  ASSERT_TRUE(fs::exists(handler.GetCrashReportPath()));
  const std::string log = LogText();
  const std::string code = "MFinalErrorHandler.OnUnhandledException:UnhandledExceptionNoDump ($crashDumpFile=\"" +
                           handler.GetCrashReportPath() + "\", $errorCode=\"50\")\r\n";
  // The text looked for runs to the closing line break, so a record cut short does not match. Only
  // the size is printed on failure, as the log holds very long paths.
  EXPECT_EQ(Occurrences(log, code), 1u) << log.size();
}

// The first call is held up while it opens its report (a FIFO stands in its place), so
// the second call arrives while the first is being handled.
TEST_F(FinalErrorHandlerTest, SecondCrashWhileTheFirstIsHandledWritesNothing) {
  ProgramLogging logging;
  MFinalErrorHandler handler(u"Sextant", MSpecialFolder::GetLogsFolder(u"Zelto"));
  ASSERT_EQ(mkfifo(handler.GetCrashReportPath().c_str(), 0600), 0);
  const Platform::CrashInfo crash{SIGSEGV, test_support::FaultAddress(), 1};

  std::atomic<bool> firstDone{false};
  std::thread first([&] {
    handler.OnUnhandledException(&crash);
    firstDone = true;
  });
  const std::string caught = "An unhandled exception has been caught.";
  // This record is written before the report is opened, so seeing it means that the first call is
  // inside the handler and held at the FIFO.
  const bool firstEntered = ThreadLibTest::Eventually([&] { return Occurrences(LogText(), caught) == 1u; });

  handler.OnUnhandledException(&crash);
  const std::string afterSecond = LogText();

  // Let the first call write its report and finish.
  const int fifo = ::open(handler.GetCrashReportPath().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  std::string report;
  // A read of 0 only says that no writer has the FIFO open, which is also true before the first
  // call gets to it. Only together with firstDone does it mean that the whole report was read.
  const bool drained = ThreadLibTest::Eventually([&] {
    char chunk[4096];
    const ssize_t n = ::read(fifo, chunk, sizeof chunk);
    if (n > 0) report.append(chunk, static_cast<size_t>(n));
    return n == 0 && firstDone.load();
  });
  ::close(fifo);
  first.join();

  // Checked only after the join: returning from the test with the thread still joinable would end
  // the process.
  ASSERT_TRUE(firstEntered);
  ASSERT_TRUE(drained);
  EXPECT_EQ(Occurrences(afterSecond, caught), 1u) << afterSecond;
  EXPECT_EQ(Occurrences(afterSecond, "UnhandledExceptionNoDump"), 0u);
  EXPECT_NE(report.find("Signal: 11 (SIGSEGV)"), std::string::npos);
  const std::string log = LogText();
  EXPECT_EQ(Occurrences(log, caught), 1u);
  EXPECT_EQ(Occurrences(log, "UnhandledExceptionNoDump"), 1u);

  // Once the first handling is over, a later crash is handled again.
  fs::remove(handler.GetCrashReportPath());
  // With the FIFO gone the report is an ordinary file; had it stayed, this call would wait for a
  // reader that never comes.
  handler.OnUnhandledException(&crash);
  EXPECT_EQ(Occurrences(LogText(), caught), 2u);
}

}  // namespace
