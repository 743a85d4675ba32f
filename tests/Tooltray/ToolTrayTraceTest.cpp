// The tray client's trace: the line format, starting the file the settings name anew
// with the previous session kept beside it (a session whose Connect failed continued
// instead), refusing a link or another user's file, and the copy in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/Tooltray/TrayClientSupport.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Files.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

class TraceTest : public ::testing::Test {
 protected:
  std::u16string PathText(const std::string& name) const {
    return Platform::Utf8ToUtf16((folder.Path() / name).string());
  }
  std::string Read(const std::string& name) const { return test_support::ReadFile(folder.Path() / name); }

  test_support::CapturedDebugOutput log;
  test_support::TempFolder folder{"tray-trace"};
  CToolTrayClient client{u"", u"127.0.0.1", 1, nullptr};
};

TEST_F(TraceTest, LinesCarryTheClockTheDirectionAndTheTrimmedText) {
  ASSERT_TRUE(client.OpenTraceLog(PathText("trace.txt").c_str()));
  client.TraceLine(u"SetProbeRate( 21.000000 )\r\n\t ", false);
  client.TraceLine(u"NDI 9000 20", true);
  client.TraceLine(nullptr, true);
  const std::string trace = Read("trace.txt");
  const std::regex form(R"(( {0,3}\d+\.\d{6}) < Opening\n( *\d+\.\d{6}) > SetProbeRate\( 21\.000000 \)\n( *\d+\.\d{6}) < NDI 9000 20\n)");
  EXPECT_TRUE(std::regex_match(trace, form)) << trace;
  struct stat status {};
  ASSERT_EQ(::stat((folder.Path() / "trace.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A run at 50 poses a second writes tens of megabytes an hour: each opening starts the
// file anew and keeps only the previous session beside it, as "<file>.1", so that a
// reconnect keeps the lines that explain why the connection was lost.
TEST_F(TraceTest, EachOpeningStartsTheFileAnewAndKeepsThePreviousSession) {
  test_support::WriteFile(folder.Path() / "trace.txt", "earlier session\n");
  ASSERT_TRUE(client.OpenTraceLog(PathText("trace.txt").c_str()));
  client.TraceLine(u"first session", true);
  // A null path keeps the file's name; an empty one turns the trace off.
  ASSERT_TRUE(client.OpenTraceLog(nullptr));
  client.TraceLine(u"second session", true);
  EXPECT_FALSE(client.OpenTraceLog(u""));
  client.TraceLine(u"not written", true);
  const std::string trace = Read("trace.txt");
  const std::regex second(R"(( *\d+\.\d{6}) < Opening\n( *\d+\.\d{6}) < second session\n( *\d+\.\d{6}) < Closing\n)");
  EXPECT_TRUE(std::regex_match(trace, second)) << trace;
  const std::string kept = Read("trace.txt.1");
  const std::regex first(R"(( *\d+\.\d{6}) < Opening\n( *\d+\.\d{6}) < first session\n( *\d+\.\d{6}) < Closing\n)");
  EXPECT_TRUE(std::regex_match(kept, first)) << kept;
}

// A lost tray's session stays in "<file>.1" through reconnects that fail (the tray back
// with no tracker yet): each attempt that never gets through Connect goes on in the same
// file, and only a session that got through is pushed out by the next one.
TEST_F(TraceTest, ReconnectsThatFailKeepTheLostSessionInTheKeptFile) {
  CToolTrayWaitBounds bounds;
  bounds.trackerRetryMs = 50;
  bounds.trackerWaitMs = 300;
  const auto trayNaming = [](const std::string& tracker, uint16_t port) {
    return std::make_unique<test_support::StandInTray>(
        std::vector<std::string>{"--pose-rate", "0", "--tracker", tracker, "--port", std::to_string(port)},
        test_support::StandInTrayProgram(), test_support::StandInTray::Port::AsTold);
  };
  auto tray = std::make_unique<test_support::StandInTray>(
      std::vector<std::string>{"--pose-rate", "0", "--tracker", "Tauro_123"});
  const uint16_t port = tray->Port();
  CToolTrayClient connected(u"", u"127.0.0.1", port, nullptr, bounds);
  const std::u16string path = PathText("trace.txt");
  const auto connect = [&] {
    return test_support::CaughtTrayError([&] { connected.Connect(-1, 0, path.c_str()); });
  };
  ASSERT_FALSE(connect().thrown);

  // The tray is lost, and the application disconnects.
  tray->End();
  ASSERT_TRUE(test_support::WaitUntil([&] { return !connected.IsConnected(); }));
  connected.Close();
  tray = trayNaming("", port);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const test_support::TrayError failed = connect();
    EXPECT_EQ(failed.errorName, "CToolTrayClient.Connect:NoTrackerInfo") << failed.message;
  }
  tray.reset();  // its port is the next one's
  tray = trayNaming("Tauro_456", port);
  const test_support::TrayError error = connect();
  ASSERT_FALSE(error.thrown) << error.message;

  const std::string kept = Read("trace.txt.1");
  EXPECT_EQ(test_support::Occurrences(kept, "< Opening\n"), 1u) << kept;
  EXPECT_NE(kept.find("< NDI 7100 Tauro_123\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("< NDI 7100\n"), std::string::npos) << kept;
  const std::string current = Read("trace.txt");
  EXPECT_EQ(test_support::Occurrences(current, "< Opening\n"), 3u) << "two failed attempts, the good one:\n" << current;
  EXPECT_NE(current.find("< NDI 7100\n"), std::string::npos) << current;
  EXPECT_NE(current.find("< NDI 7100 Tauro_456\n"), std::string::npos) << current;
  EXPECT_EQ(current.find("Tauro_123"), std::string::npos) << current;
}

// Failed attempts go on in one file only while it stays below a megabyte: an application
// that keeps trying all night starts a new file then, the full one kept beside it.
TEST_F(TraceTest, FailedAttemptsStartANewFileOnceTheirsIsFull) {
  CToolTrayWaitBounds bounds;
  bounds.trackerRetryMs = 50;
  bounds.trackerWaitMs = 300;
  test_support::StandInTray tray(std::vector<std::string>{"--pose-rate", "0", "--tracker", ""});
  CToolTrayClient client(u"", u"127.0.0.1", tray.Port(), nullptr, bounds);
  const std::u16string path = PathText("trace.txt");
  const auto failedAttempt = [&] {
    const test_support::TrayError failed =
        test_support::CaughtTrayError([&] { client.Connect(-1, 0, path.c_str()); });
    EXPECT_EQ(failed.errorName, "CToolTrayClient.Connect:NoTrackerInfo") << failed.message;
  };
  failedAttempt();
  failedAttempt();
  EXPECT_EQ(test_support::Occurrences(Read("trace.txt"), "< Opening\n"), 2u) << "the second attempt goes on";
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "trace.txt.1"));

  {
    std::ofstream full(folder.Path() / "trace.txt", std::ios::app | std::ios::binary);
    full << std::string(1024 * 1024, '#');
  }
  failedAttempt();
  const std::string kept = Read("trace.txt.1");
  EXPECT_GT(kept.size(), 1024u * 1024u);
  EXPECT_EQ(test_support::Occurrences(kept, "< Opening\n"), 2u);
  EXPECT_EQ(test_support::Occurrences(Read("trace.txt"), "< Opening\n"), 1u) << "a new file";
}

TEST_F(TraceTest, ALinkOrAnotherUsersFileIsRefused) {
  test_support::WriteFile(folder.Path() / "target", "kept");
  fs::create_symlink(folder.Path() / "target", folder.Path() / "planted");
  EXPECT_FALSE(client.OpenTraceLog(PathText("planted").c_str()));
  client.TraceLine(u"nothing", true);
  EXPECT_EQ(Read("target"), "kept");
  // A link where the previous session would be kept refuses the trace as well.
  test_support::WriteFile(folder.Path() / "session.txt", "previous session\n");
  fs::create_symlink(folder.Path() / "target", folder.Path() / "session.txt.1");
  EXPECT_FALSE(client.OpenTraceLog(PathText("session.txt").c_str()));
  client.TraceLine(u"nothing", true);
  EXPECT_EQ(Read("session.txt"), "previous session\n");
  EXPECT_EQ(Read("target"), "kept");

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  test_support::WriteFile(folder.Path() / "theirs", "theirs");
  ASSERT_EQ(::chown((folder.Path() / "theirs").c_str(), 65534, 65534), 0);
  EXPECT_FALSE(client.OpenTraceLog(PathText("theirs").c_str()));
  EXPECT_EQ(Read("theirs"), "theirs");
}

TEST_F(TraceTest, TheLogGetsACopyOnlyWhenAsked) {
  client.TraceLine(u"SetVLED(2,1)\r", false);
  EXPECT_EQ(log.Text().find("SetVLED"), std::string::npos);
  test_support::SetCatalogueValue(Zelto::RegistryKeys::kLogToDebugOutput, true);
  EXPECT_FALSE(client.OpenTraceLog(nullptr));
  EXPECT_TRUE(client.IsLoggingToDebugOutput());
  client.TraceLine(u"SetVLED(2,1)\r", false);
  client.TraceLine(u"NDI 9000 61", true);
  EXPECT_NE(log.Text().find("MOptotrakToolTrayClient >  SetVLED(2,1)"), std::string::npos);
  EXPECT_NE(log.Text().find("MOptotrakToolTrayClient <  NDI 9000 61"), std::string::npos);
}

}  // namespace
