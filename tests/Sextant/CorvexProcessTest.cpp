// The measuring server as a process: the installation in the registry, starting it,
// noticing that it ended, ending it, and connecting with retries. The tests against the
// stand-in server run only inside the private network namespace of the test run (the
// Sextant_netns test); elsewhere they skip.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BasicLib/MErrorFormatter.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Process/Processes.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Errors/SextantUserTexts.h"
#include "Sextant/Process/CorvexProcess.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Exceptions.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/RecordFile.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::CaughtFrom;
using test_support::CodeAt;
using test_support::LastCode;
using test_support::LastParameter;
using Clock = std::chrono::steady_clock;

std::string UserText(const MException& e) { return test_support::Utf8(MErrorFormatter::GetInstance().Format(e)); }

// Rounds down, so 299.9 ms counts as 299 and a lower bound is never met early. The steady clock
// keeps changes of the system time out of the measurement.
int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Written under the key's literal path, not through the sub-path the lookup reads, so
// that a wrong key in the lookup shows.
void WriteInstallation(const std::optional<std::string>& installPath, const std::optional<std::string>& buildNumber) {
  Platform::RegistryKey key;
  ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                        u"Software\\Wow6432Node\\Zelto\\Corvex", Platform::RegistryAccess::ReadWrite,
                                        key),
            0);
  // An absent argument leaves the value alone and does not delete it, so a test for a missing
  // value needs a root where it was never written.
  if (installPath) {
    ASSERT_EQ(Platform::RegistrySetString(key, u"InstallPath", Platform::Utf8ToUtf16(*installPath)), 0);
  }
  // Written in each case, so that a failing look-up can only be due to the two values that vary.
  ASSERT_EQ(Platform::RegistrySetString(key, u"Version", u"7.1"), 0);
  if (buildNumber) {
    ASSERT_EQ(Platform::RegistrySetString(key, u"BuildNumber", Platform::Utf8ToUtf16(*buildNumber)), 0);
  }
}

class CorvexInstallationLookUp : public test_support::TempRootTest {
 protected:
  // UserText formats codes into sentences, for which the texts must be registered before the first
  // test runs.
  static void SetUpTestSuite() { RegisterSextantUserTexts(); }
};

TEST_F(CorvexInstallationLookUp, NeedsInstallPathAndBuildNumber) {
  WriteInstallation(std::nullopt, "6354");
  const MException notInstalled = CaughtFrom([] { LookUpCorvexInstallation(); });
  EXPECT_EQ(LastCode(notInstalled), u"MOcmmCommunication.ConnectToHardware:CorvexNotInstalled");
  // The version in the error is the oldest one accepted, not the 7.1 that stands in the registry.
  EXPECT_EQ(LastParameter(notInstalled, u"version"), MString(u"v7.0"));
  EXPECT_EQ(UserText(notInstalled), "Failed to start Corvex. Check if Corvex v7.0 or newer is installed.");

  // A new root, because the first one already holds a build number that would hide the case tested
  // next.
  test_support::TempRoot fresh;
  WriteInstallation("/opt/corvex/Corvex", std::nullopt);
  const MException noBuild = CaughtFrom([] { LookUpCorvexInstallation(); });
  EXPECT_EQ(LastCode(noBuild), u"MOcmmCommunication.ConnectToHardware:CorvexBuildNumberMissing");

  // Adds the build number to the same root, which makes the installation complete.
  WriteInstallation("/opt/corvex/Corvex", "6354");
  const CorvexInstallation installation = LookUpCorvexInstallation();
  EXPECT_EQ(installation.installPath, MString(u"/opt/corvex/Corvex"));
  EXPECT_EQ(installation.buildNumber, MString(u"6354"));
}

// A damaged hive is not a missing installation: its own error, naming its file, comes
// first; the hive stays as it was.
TEST_F(CorvexInstallationLookUp, ADamagedHiveIsNamedBelowTheLookUpsError) {
  // A valid installation first, so that the hive file exists and only the damage can make the
  // look-up fail.
  WriteInstallation("/opt/corvex/Corvex", "6354");
  const std::string hive = Platform::RegistryHiveFile(Platform::RegistryHive::LocalMachine);
  const std::string garbage = "\x7f\x45LF garbage";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the look-up reads it.
  std::ofstream(hive, std::ios::binary | std::ios::trunc) << garbage;
  const MException damaged = CaughtFrom([] { LookUpCorvexInstallation(); });
  // Two entries: the registry's own error at the root and the look-up's on top. Fatal, because the
  // next lines index into the chain.
  ASSERT_EQ(damaged.GetErrorCount(), 2);
  EXPECT_EQ(damaged.GetError(0)->GetCode(), MString(u"MRegistryStore.Access:HiveDamaged"));
  EXPECT_EQ(damaged.GetError(0)->GetParameters().at(MString(u"fileName")), MString(Platform::Utf8ToUtf16(hive)));
  EXPECT_EQ(LastCode(damaged), u"MOcmmCommunication.ConnectToHardware:CorvexNotInstalled");
  std::ifstream kept(hive, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), garbage);
}

// Programs of the test's own that behave as a server might.
class CorvexProcessControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterSextantUserTexts(); }

  // Writes an executable script and returns its path. The stream is closed before the mode is set,
  // so the file is complete by the time it is started.
  MString Script(const std::string& name, const std::string& body) {
    const std::string path = (folder.Path() / name).string();
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
    return MString(path.c_str());
  }

  // Declared before the process and therefore destroyed after it, so the scripts outlast the
  // object that runs them.
  test_support::TempFolder folder{"corvexprocess"};
  CorvexProcess process;
};

TEST_F(CorvexProcessControl, ProgramThatCannotRunGivesCreateProcess) {
  const MException e = CaughtFrom([&] { process.StartCorvex(MString(u"/nonexistent/Corvex"), MString(u"-nosplash")); });
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.StartCorvex:CreateProcess");
  EXPECT_EQ(LastParameter(e, u"winErrorCode"), MString(u"2"));
  EXPECT_EQ(UserText(e), "Failed to start Corvex. Check if Corvex is installed and connection settings are correct.");
  // A failed start leaves nothing held, so the same object can be used for another try.
  EXPECT_FALSE(process.IsHeld());
  EXPECT_FALSE(process.CheckCorvexRunning());
}

TEST_F(CorvexProcessControl, ParametersAreSplitOnBlanksWithoutAShell) {
  const std::string out = (folder.Path() / "argv.txt").string();
  // The script writes each argument on a line of its own, so wrong splitting shows as a different
  // number of lines.
  const MString program = Script("server", "printf '%s\\n' \"$@\" > '" + out + "'");
  // The leading blank, the double blank and the tab must give three arguments and no empty one. A
  // shell would have replaced $HOME and ended the command at the semicolon; here both arrive as
  // written.
  process.StartCorvex(program, MString(u" -nosplash  -CTRL=tcpserver\t$HOME;x"));
  // Once the program has ended, its output file is complete.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !process.CheckCorvexRunning(); }));
  std::ifstream in(out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"-nosplash", "-CTRL=tcpserver", "$HOME;x"}));
}

TEST_F(CorvexProcessControl, EndedServerIsNoticedAndStartedAgain) {
  const MString shortLived = Script("short", "exit 3");
  process.StartCorvex(shortLived, MString());
  const int first = process.ProcessId();
  // The check is what notices the end: it collects the exited child and lets go of it, so the
  // object is free for the next start.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !process.CheckCorvexRunning(); }));
  EXPECT_FALSE(process.IsHeld());
  EXPECT_FALSE(Platform::ProcessExists(first));  // reaped

  // With exec the sleep takes over the shell's process, so the id held here is the one that a stop
  // has to end.
  process.StartCorvex(Script("long", "exec sleep 30"), MString());
  EXPECT_TRUE(process.IsHeld());
  EXPECT_TRUE(process.CheckCorvexRunning());
  const int second = process.ProcessId();
  // A server already started here is not started twice.
  process.StartCorvex(shortLived, MString());
  EXPECT_EQ(process.ProcessId(), second);
  process.StopCorvex();
}

TEST_F(CorvexProcessControl, StopEndsTheServerByTheQuitRequest) {
  process.StopCorvex();  // none started: nothing
  process.StartCorvex(Script("server", "exec sleep 30"), MString());
  const int pid = process.ProcessId();
  const auto start = Clock::now();
  process.StopCorvex();
  // Ending sooner than the full wait shows that the request was enough and no kill was needed.
  EXPECT_LT(MsSince(start), CorvexProcess::kStopWaitMs);
  EXPECT_FALSE(process.IsHeld());
  EXPECT_FALSE(Platform::ProcessExists(pid));
}

TEST_F(CorvexProcessControl, ServerIgnoringTheQuitRequestIsKilledAfterTheWait) {
  // The empty trap makes the shell ignore SIGTERM, and the loop keeps it alive when a single sleep
  // ends.
  process.StartCorvex(Script("stubborn", "trap '' TERM\nwhile :; do sleep 1; done"), MString());
  // A request that came before the trap was set would end the script at once, and the lower bound
  // below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trap is set
  const int pid = process.ProcessId();
  const auto start = Clock::now();
  process.StopCorvex();
  EXPECT_GE(MsSince(start), CorvexProcess::kStopWaitMs);
  EXPECT_FALSE(process.IsHeld());
  EXPECT_FALSE(Platform::ProcessExists(pid));
}

// A server reaped behind this object's back: its id may already be another process's.
TEST_F(CorvexProcessControl, ServerReapedElsewhereIsForgottenWithoutASignal) {
  // Covers both ways of finding out: through the running check, or only in the stop itself. The
  // second round also depends on the first, since a server still held would keep StartCorvex from
  // starting another.
  for (const bool checkFirst : {false, true}) {
    SCOPED_TRACE(checkFirst);
    process.StartCorvex(Script("short", "exit 0"), MString());
    const int pid = process.ProcessId();
    int status = 0;
    // Waits for the script to exit and collects it here, so the process object has no child left
    // to wait for.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (checkFirst) {
      EXPECT_FALSE(process.CheckCorvexRunning());
    }
    EXPECT_NO_THROW(process.StopCorvex());
    EXPECT_FALSE(process.IsHeld());
  }
}

// A connect attempt that the test scripts: the server's answer by attempt time.
struct ScriptedAttempts {
  // Notes the address before deciding, so refused attempts count as well. Zero means accepted;
  // otherwise the refusal becomes the root of a new error chain, as a real connect would leave it.
  int operator()(const std::string& address) {
    addresses.push_back(address);
    if (MsSince(start) >= acceptAfterMs) return 0;
    return KSetRootError(refusal);
  }
  // Runs from construction, so the object is made right before the connect it serves.
  Clock::time_point start = Clock::now();
  // The default is about twelve days, which no test reaches, so the attempts are refused until a
  // test sets a time.
  int64_t acceptAfterMs = 1 << 30;
  int32_t refusal = 153616;
  std::vector<std::string> addresses;
};

TEST(ConnectToCorvex, TimeoutZeroMakesNoAttempt) {
  ScriptedAttempts attempts;
  // Passed by reference, because a copy would collect its addresses where the test can't see them.
  const MException e = CaughtFrom([&] { ConnectToCorvex(std::ref(attempts), MString(u"127.0.0.1"), 0); });
  EXPECT_TRUE(attempts.addresses.empty());
  // With no attempt made there is no server error below, so the give-up stands alone.
  ASSERT_EQ(e.GetErrorCount(), 1);
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.ConnectToCorvex");
}

TEST(ConnectToCorvex, RetriesUntilAccepted) {
  ScriptedAttempts attempts;
  attempts.acceptAfterMs = 350;
  ConnectToCorvex(std::ref(attempts), MString(u"127.0.0.1"), 2000);
  // Acceptance after 350 ms must be preceded by at least two refusals, which shows repeated tries
  // and not one long wait.
  EXPECT_GE(attempts.addresses.size(), 3u);
  EXPECT_EQ(attempts.addresses.front(), "127.0.0.1");
}

TEST(ConnectToCorvex, TakenGivesUpAfterTheTimeoutWithTheServersError) {
  ScriptedAttempts attempts;
  const auto start = Clock::now();
  const MException e = CaughtFrom([&] { ConnectToCorvex(std::ref(attempts), MString(u"127.0.0.1"), 300); });
  EXPECT_GE(MsSince(start), 300);
  // A negative index counts from the end, so this is the entry right below the give-up: the
  // server's last answer.
  EXPECT_EQ(CodeAt(e, -2), u"VelaErrorCode.153616");
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.ConnectToCorvex");
}

TEST(ConnectToCorvex, TryLaterAnswersStartTheTimeoutAgain) {
  for (const int32_t refusal : {153615, 153617, 153618}) {
    ScriptedAttempts attempts;
    attempts.refusal = refusal;
    // Acceptance at 700 ms lies well past the 250 ms timeout, so the connect succeeds only if
    // these refusals start the timeout again.
    attempts.acceptAfterMs = 700;
    ConnectToCorvex(std::ref(attempts), MString(u"127.0.0.1"), 250);
    EXPECT_GE(MsSince(attempts.start), 700) << refusal;
  }
}

TEST(ConnectToCorvex, TryLaterAnswersExtendTheWaitOnlyUpToTheLimit) {
  ScriptedAttempts attempts;
  attempts.refusal = 153617;
  const MException e =
      CaughtFrom([&] { ConnectToCorvex(std::ref(attempts), MString(u"127.0.0.1"), 200, /*restartLimitMs=*/600); });
  const int64_t elapsed = MsSince(attempts.start);
  EXPECT_GE(elapsed, 600);
  // The upper bound is 2800 ms: the limit of 600, one more timeout of 200 and 2000 of slack for a
  // busy machine. The lower bound of 600 shows that the wait went beyond the plain timeout.
  EXPECT_LT(elapsed, 600 + 200 + 2000);
  EXPECT_EQ(CodeAt(e, -2), u"VelaErrorCode.153617");
  EXPECT_EQ(LastCode(e), u"MOcmmCommunication.ConnectToCorvex");
}

// Against the stand-in server on its real ports.
class CorvexProcessAgainstStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp and leaves out the test body, but TearDown still runs; stopping
    // when nothing was started does nothing.
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
    ASSERT_TRUE(root.Made());
    WriteInstallation(LOCALISER_CORVEXSERVER_PROGRAM, "6354");
  }
  // Ends the server even when a fatal assertion left the test early.
  void TearDown() override { process.StopCorvex(); }

  // The installed server's parameters, with the stand-in's record.
  MString Parameters(const std::string& record) {
    MOcmmStaticSettings settings;
    // The locale has to be set before the parameters are read, as it decides the language switch:
    // de-DE gives -LANG=Deutsch.
    settings.SetLocale(MString(u"de-DE"));
    MString parameters = settings.CorvexCommandLineParameters;
    parameters += MString((" --record " + record + " --lifetime 60").c_str());
    return parameters;
  }

  std::string RecordPath(const std::string& name) { return (folder.Path() / name).string(); }

  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CorvexTCPConnection connection{identity, nullptr};
  // All tries go through the one connection object, so a test can ask it afterwards whether it is
  // connected.
  CorvexConnectAttempt attempt = [this](const std::string& address) { return connection.Connect(address); };
  test_support::TempRoot root;
  test_support::TempFolder folder{"corvexstandin"};
  CorvexProcess process;
};

TEST_F(CorvexProcessAgainstStandIn, StartsTheInstalledServerConnectsAndEndsIt) {
  const CorvexInstallation installation = LookUpCorvexInstallation();
  const std::string record = RecordPath("record.txt");
  process.StartCorvex(installation.installPath, Parameters(record));
  // The server writes its record while the test runs, so the arguments are read only after enough
  // entries have arrived.
  ASSERT_TRUE(test_support::WaitUntil([&] { return test_support::ReadRecordFile(record).size() > 6; }));
  std::vector<std::string> argv;
  for (const auto& entry : test_support::ReadRecordFile(record))
    if (entry.kind == "arg") argv.push_back(entry.text);
  // Guards the index and the iterator range below, which reach up to the fourth argument.
  ASSERT_GE(argv.size(), 4u);
  EXPECT_EQ(argv[0], LOCALISER_CORVEXSERVER_PROGRAM);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + 4),
            (std::vector<std::string>{"-nosplash", "-CTRL=tcpserver", "-LANG=Deutsch"}));

  ConnectToCorvex(attempt, MString(u"127.0.0.1"), 15000);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.Disconnect(), 0);

  // Taken before the stop, after which the object no longer holds a process to ask for.
  const int pid = process.ProcessId();
  const auto start = Clock::now();
  process.StopCorvex();
  EXPECT_LT(MsSince(start), CorvexProcess::kStopWaitMs);
  EXPECT_FALSE(Platform::ProcessExists(pid));
}

TEST_F(CorvexProcessAgainstStandIn, ServerStartedByHandIsConnectedToAndNeverSignalled) {
  test_support::StandInServer byHand({});
  int handPid = 0;
  // This server was not started through the process object, so its id has to come from its own
  // record.
  for (const auto& entry : byHand.Entries())
    if (entry.kind == "pid") handPid = std::stoi(entry.text);
  ASSERT_GT(handPid, 0);

  // False although a server is running: the check knows only a process that this object started.
  EXPECT_FALSE(process.CheckCorvexRunning());
  const std::string record = RecordPath("second.txt");
  process.StartCorvex(LookUpCorvexInstallation().installPath, Parameters(record));
  ConnectToCorvex(attempt, MString(u"127.0.0.1"), 15000);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.Disconnect(), 0);
  process.StopCorvex();
  EXPECT_FALSE(process.IsHeld());
  // The one started here found the port taken (or was ended); the one started by hand
  // runs on and still takes clients.
  EXPECT_TRUE(Platform::ProcessExists(handPid));
  ConnectToCorvex(attempt, MString(u"127.0.0.1"), 15000);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.Disconnect(), 0);
}

TEST_F(CorvexProcessAgainstStandIn, TakenServerGivesUpAfterTheTimeout) {
  test_support::StandInServer server({"--deny", "2"});
  const auto start = Clock::now();
  // The short timeout is enough, since this refusal does not start it again.
  const MException e = CaughtFrom([&] { ConnectToCorvex(attempt, MString(u"127.0.0.1"), 500); });
  EXPECT_GE(MsSince(start), 500);
  // The server's refusal, then the connection's own error for the failed connect, then
  // the give-up: nothing else between the refusal and the give-up.
  std::vector<std::u16string> codes;
  // Collects the whole chain, so that an entry repeated for each retry would show as well.
  for (int32_t i = 0; i < e.GetErrorCount(); ++i) codes.push_back(CodeAt(e, i));
  EXPECT_EQ(codes, (std::vector<std::u16string>{u"VelaErrorCode.153616", u"VelaErrorCode.153701",
                                                u"MOcmmCommunication.ConnectToCorvex"}));
}

TEST_F(CorvexProcessAgainstStandIn, ServerAskingToTryLaterIsRetriedPastTheTimeoutUntilItAccepts) {
  // Status 4 for 1500 ms, then accepted: three times the connect's time-out.
  test_support::StandInServer server({"--deny", "4", "--deny-for", "1500"});
  const auto start = Clock::now();
  ConnectToCorvex(attempt, MString(u"127.0.0.1"), 500);
  // Success alone would not prove the retries; the elapsed time shows that the connect outlasted
  // the period of refusals.
  EXPECT_GE(MsSince(start), 1500);
  EXPECT_TRUE(connection.GetClient().IsConnected());
  EXPECT_EQ(connection.Disconnect(), 0);
}

}  // namespace
