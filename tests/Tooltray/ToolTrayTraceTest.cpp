// The tray client's trace: the line format, starting the file the settings name anew
// with the previous session kept beside it, refusing a link or another user's file, and
// the copy in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "tests/Tooltray/TrayClientSupport.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Files.h"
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
