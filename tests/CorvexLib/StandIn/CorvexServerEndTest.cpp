// How the stand-in measuring server ends: SIGTERM closes its sockets and it exits 0;
// told to ignore SIGTERM it keeps running until SIGKILL. It is started here rather than
// with StartProgram, whose children are reaped out of sight, so that the test sees how
// it ended. Runs only inside the private network namespace.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/CorvexLib/Connector/StandInClient.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/TempRoot.h"

extern char** environ;

namespace {

using test_support::WaitUntil;

class CorvexServerEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    ASSERT_TRUE(m_folder.Made());
  }
  void TearDown() override {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  void Start(std::vector<std::string> options) {
    options.insert(options.begin(), LOCALISER_CORVEXSERVER_PROGRAM);
    options.insert(options.end(), {"--record", Record().string(), "--lifetime", "60"});
    std::vector<char*> argv;
    for (std::string& option : options) argv.push_back(option.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    ASSERT_TRUE(WaitUntil([&] { return Has("listening"); }));
  }
  std::filesystem::path Record() const { return m_folder.Path() / "record.txt"; }
  bool Has(const std::string& kind) const {
    for (const auto& entry : test_support::ReadRecordFile(Record()))
      if (entry.kind == kind) return true;
    return false;
  }
  // The wait status once it has ended; -1 when it still runs after timeoutMs.
  int Ended(int timeoutMs) {
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                 std::chrono::milliseconds(timeoutMs));
    if (!ended) return -1;
    m_pid = 0;
    return status;
  }

  test_support::TempFolder m_folder;
  pid_t m_pid = 0;
};

TEST_F(CorvexServerEnd, SigtermClosesTheConnectionsAndExitsWithZero) {
  Start({"--cycles", "group 0 rate 100"});
  // A connection that the ending must close.
  Platform::TcpSocket command;
  ASSERT_EQ(command.Create(), 0);
  ASSERT_EQ(command.Connect("127.0.0.1", 50040, 5000), 0);
  ASSERT_TRUE(WaitUntil([&] { return Has("connected"); }));
  ASSERT_EQ(kill(m_pid, SIGTERM), 0);
  const int status = Ended(10000);
  ASSERT_NE(status, -1) << "still running";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(test_support::PeerCloses(command));
  EXPECT_TRUE(Has("sigterm"));
  // The ports are free at once for the next server.
  Platform::TcpListener listener;
  EXPECT_EQ(listener.Listen("0.0.0.0", 50040), 0);
}

TEST_F(CorvexServerEnd, IgnoringSigtermItRunsOnUntilKilled) {
  Start({"--ignore-sigterm"});
  ASSERT_EQ(kill(m_pid, SIGTERM), 0);
  EXPECT_EQ(Ended(500), -1) << "it ended by SIGTERM";
  EXPECT_FALSE(Has("sigterm"));
  ASSERT_EQ(kill(m_pid, SIGKILL), 0);
  const int status = Ended(10000);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(CorvexServerEnd, ItsRecordStartsWithItsIdAndArguments) {
  Start({"-nosplash", "-CTRL=tcpserver"});
  const auto entries = test_support::ReadRecordFile(Record());
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[0].kind, "pid");
  EXPECT_EQ(entries[0].text, std::to_string(m_pid));
  EXPECT_EQ(entries[1].kind, "arg");
  EXPECT_EQ(entries[1].text, LOCALISER_CORVEXSERVER_PROGRAM);
  EXPECT_EQ(entries[2].text, "-nosplash");
  EXPECT_EQ(entries[3].text, "-CTRL=tcpserver");
}

// Installed for a test or the demo, the stand-in takes its options from the file beside
// the program as started, one argument a line, blanks and all, before its command line.
TEST_F(CorvexServerEnd, OptionsBesideTheProgramComeFirstAndKeepTheirBlanks) {
  const std::filesystem::path installed = m_folder.Path() / "Corvex \xC3\xA9t\xC3\xA9" / "CorvexServer";
  std::filesystem::create_directories(installed.parent_path());
  std::filesystem::create_symlink(LOCALISER_CORVEXSERVER_PROGRAM, installed);
  const std::filesystem::path record = installed.parent_path() / "the record.txt";
  std::ofstream(installed.string() + ".options") << "--record\n" << record.string() << "\r\n--lifetime\n60\n--echo-text\n\n";
  std::string program = installed.string();
  std::string word = "-nosplash";
  char* argv[] = {program.data(), word.data(), nullptr};
  ASSERT_EQ(posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : test_support::ReadRecordFile(record))
      if (entry.kind == "listening") return true;
    return false;
  })) << "no record where the options file said";
  std::vector<std::pair<std::string, std::string>> head;
  for (const auto& entry : test_support::ReadRecordFile(record)) head.emplace_back(entry.kind, entry.text);
  head.resize(9);
  EXPECT_EQ(head, (std::vector<std::pair<std::string, std::string>>{{"pid", std::to_string(m_pid)},
                                                                    {"arg", program},
                                                                    {"arg", "-nosplash"},
                                                                    {"option", "--record"},
                                                                    {"option", record.string()},
                                                                    {"option", "--lifetime"},
                                                                    {"option", "60"},
                                                                    {"option", "--echo-text"},
                                                                    {"option", ""}}));
}

}  // namespace
