// The tray client against the stand-in tray: what Connect and each command send, what
// they wait for and keep, and how a tray that stays silent, names no tracker, answers
// with an error or drops the connection ends the operation.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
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

using test_support::CaughtTrayError;
using test_support::Narrow;
using test_support::StandInTray;
using test_support::TrayError;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The stand-in started with the options (no poses unless asked for) and a client of it
// with a trace file; the log at Flow level is readable.
class TrayClientTest : public ::testing::Test {
 protected:
  // The tray comes first because the client needs its port. The client gets `bounds` here, so a
  // test changes them before this call. A test that calls Start again resets the old client first,
  // so that it is gone before its tray is replaced.
  void Start(std::vector<std::string> options) {
    // Put in front, so that a pose rate among the test's own options comes later and takes effect,
    // as the 200 of the pose queue test does.
    options.insert(options.begin(), {"--pose-rate", "0"});
    tray = std::make_unique<StandInTray>(options);
    client = std::make_unique<CToolTrayClient>(u"", u"127.0.0.1", tray->Port(), nullptr, bounds);
  }
  // A rate of -1 sends the rate the client already has, 21.0 on a new client; any other rate used
  // here is sent as given. The error is returned and not thrown, so that a test can look at its
  // message and name.
  TrayError Connect(int32_t rate = -1, int32_t backgroundMode = 0) {
    return CaughtTrayError([&] { client->Connect(rate, backgroundMode, TracePathText().c_str()); });
  }
  // Afterwards `sentBefore` is the number of lines the set-up took, which makes it the index of
  // the first line a test causes itself. A test that sends more lines before the part it looks at
  // moves it on by hand.
  void StartConnected(const std::vector<std::string>& options) {
    Start(options);
    const TrayError error = Connect();
    ASSERT_FALSE(error.thrown) << error.message;
    sentBefore = tray->ReceivedLines().size();
  }

  // The lines the tray received after the client was set up, once there are `count`.
  Lines SentSinceConnect(size_t count) const {
    (void)tray->WaitForLines(sentBefore + count);
    // The result of the wait is not checked: if lines are missing, the caller's comparison fails
    // and prints those that came. Lines beyond `count` that are already here are returned as well,
    // so a surplus one fails the comparison too.
    const Lines all = tray->ReceivedLines();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end());
  }

  std::u16string TracePathText() const { return Platform::Utf8ToUtf16((folder.Path() / "trace.txt").string()); }
  std::string Trace() const { return test_support::ReadFile(folder.Path() / "trace.txt"); }
  // The clock seconds of the trace lines with the text, in order.
  std::vector<double> TraceTimes(const std::string& text) const {
    std::vector<double> times;
    const std::string trace = Trace();
    size_t start = 0;
    // Only text ended by a line feed counts as a line, so a last line without one is left out.
    for (size_t end = trace.find('\n'); end != std::string::npos; start = end + 1, end = trace.find('\n', start)) {
      const std::string line = trace.substr(start, end - start);
      // std::stod reads the number at the start of the line and stops at the first character that
      // does not belong to it; the line must therefore begin with the clock seconds.
      if (line.find(text) != std::string::npos) times.push_back(std::stod(line));
    }
    return times;
  }

  // The client's waits; a test that waits one out shortens it before Start.
  CToolTrayWaitBounds bounds;
  test_support::CapturedDebugOutput log;
  // Members go in reverse order: the client before the tray it talks to, and both before the
  // folder with the trace file and the captured log.
  test_support::TempFolder folder{"tray-client"};
  std::unique_ptr<StandInTray> tray;
  std::unique_ptr<CToolTrayClient> client;
  size_t sentBefore = 0;
};

const Lines kSetUpStart = {"EnableACK",          "SetProtocol( Zelto )", "SetTransferMode( NOTIFY )",
                           "AppendStatus6D( 1 )", "Set6DDataMode( 1 )",   "SetMultiProbe( 0 )",
                           "GetMode(BACKGROUND)"};
const Lines kSetUpEnd = {"SetDRFDataMode( 0 )", "SetProbeRate( 21.000000 )", "RequestProbesList( 1 )",
                         "RequestTrackerInfo()"};

// The two mode questions are always sent; what follows each depends on the tray's answer. With
// nothing to change the set-up is 7 + 1 + 4 = 12 lines, and a background or wireless change adds
// one each, right after its question.
Lines SetUpLines(const Lines& background, const Lines& wireless) {
  Lines lines = kSetUpStart;
  lines.insert(lines.end(), background.begin(), background.end());
  lines.push_back("GetMode(WIRELESS)");
  lines.insert(lines.end(), wireless.begin(), wireless.end());
  lines.insert(lines.end(), kSetUpEnd.begin(), kSetUpEnd.end());
  return lines;
}

TEST_F(TrayClientTest, ConnectSetsTheTrayUp) {
  // Every row connects with background mode 3. A tray that already reports 3 is only asked, any
  // other is asked and then set. Wireless is switched off only if the tray reports it on and
  // autoToggleWireless is false.
  const struct {
    const char* name;
    Lines options;
    bool autoToggleWireless;
    Lines expected;
  } rows[] = {
      {"another background mode is set", {}, false, SetUpLines({"SetBackgroundMode(3)"}, {})},
      {"the same background mode is kept", {"--background", "3"}, false, SetUpLines({}, {})},
      {"wireless is switched off", {"--wireless", "1"}, false, SetUpLines({"SetBackgroundMode(3)"}, {"SetWirelessMode(0)"})},
      {"wireless stays on with autoToggleWireless", {"--wireless", "1"}, true, SetUpLines({"SetBackgroundMode(3)"}, {})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Set for each row, also when false, since the catalogue value would otherwise carry over from
    // the row before.
    test_support::SetCatalogueValue(Zelto::RegistryKeys::kAutoToggleWireless, row.autoToggleWireless);
    Start(row.options);
    const TrayError error = Connect(-1, 3);
    ASSERT_FALSE(error.thrown) << error.message;
    // The wait makes sure that enough lines are there; the comparison after it then checks their
    // text and order, and that none came in between.
    ASSERT_TRUE(tray->WaitForLines(row.expected.size()));
    EXPECT_EQ(tray->ReceivedLines(), row.expected);
    EXPECT_TRUE(client->IsConnected());
    // The payload loses its trailing parenthesis, as every payload does.
    EXPECT_EQ(Narrow(client->GetTrackerInfo()), "Tauro 1 (stand-in");
    EXPECT_EQ(client->GetNumConnectedProbes(), 2u);
    EXPECT_TRUE(client->GetPendingIds().empty());
    EXPECT_NE(Trace().find("> EnableACK"), std::string::npos);
    // The next row's Start replaces the tray, so this client and its connection have to go first.
    client.reset();
  }
}

TEST_F(TrayClientTest, ConnectOnAConnectedClientClosesFirstAndSetsUpAgain) {
  StartConnected({});
  const TrayError error = Connect(30, 0);
  ASSERT_FALSE(error.thrown) << error.message;
  const Lines again = SentSinceConnect(kSetUpStart.size() + 1 + kSetUpEnd.size());
  // Twelve lines: background mode 0 is what the tray already has and wireless is off, so neither
  // is set. The assertion also guards front() and the index below.
  ASSERT_EQ(again.size(), kSetUpStart.size() + 1 + kSetUpEnd.size());
  EXPECT_EQ(again.front(), "EnableACK");
  // Third from the end, because the rate is the second of the four lines in `kSetUpEnd`. The 30
  // shows that the rate given to the second Connect replaces the 21.
  EXPECT_EQ(again[again.size() - 3], "SetProbeRate( 30.000000 )");
  // The second Connect opened a connection of its own and did not send the set-up over the old
  // one.
  EXPECT_EQ(tray->Count("connected"), 2u);
  // The trace file holds the second session only: each connect starts it anew.
  EXPECT_EQ(test_support::Occurrences(Trace(), "< Opening"), 1u);
  EXPECT_EQ(test_support::Occurrences(Trace(), "> EnableACK"), 1u);
}

// `command` runs on a connected client and `sent` holds exactly the lines it causes after the
// set-up. `check` looks at what the client keeps afterwards; nullptr leaves it empty, and the loop
// then skips it.
struct CommandRow {
  const char* name;
  Lines options;
  std::function<void(CToolTrayClient&)> command;
  Lines sent;
  std::function<void(CToolTrayClient&)> check;
};

TEST_F(TrayClientTest, EachCommandSendsItsLines) {
  const CommandRow rows[] = {
      {"the current probe rate is sent again", {}, [](CToolTrayClient& c) { c.SetFrequency(-1.0); },
       {"SetProbeRate( 21.000000 )"}, [](CToolTrayClient& c) { EXPECT_EQ(c.GetProbeRate(), 21.0); }},
      {"a new probe rate is kept", {}, [](CToolTrayClient& c) { c.SetFrequency(33.5); },
       {"SetProbeRate( 33.500000 )"}, [](CToolTrayClient& c) { EXPECT_EQ(c.GetProbeRate(), 33.5); }},
      {"background mode 1 is 2", {}, [](CToolTrayClient& c) { c.EnableBackgroundMode(1); },
       {"GetMode(BACKGROUND)", "SetBackgroundMode(2)"},
       [](CToolTrayClient& c) { EXPECT_EQ(c.GetReportedBackgroundMode(), 0); }},
      {"background mode already set", {}, [](CToolTrayClient& c) { c.EnableBackgroundMode(0); },
       {"GetMode(BACKGROUND)"}, nullptr},
      {"single probe mode twice is sent once", {},
       [](CToolTrayClient& c) {
         // The second call finds the mode already set and sends nothing, hence the single line
         // expected.
         c.EnableContinuousMode(false);
         c.EnableContinuousMode(false);
       },
       {"SetProbeMode( SINGLE )"}, [](CToolTrayClient& c) { EXPECT_EQ(c.GetProbeMode(), 0); }},
      {"visible LEDs of state 3", {}, [](CToolTrayClient& c) { c.SetVisibleLed(3); },
       {"SetVLED(2,0)", "SetVLED(4,0)", "SetVLED(3,1)", "SetVLED(5,1)"}, nullptr},
      {"visible LEDs of state 5", {}, [](CToolTrayClient& c) { c.SetVisibleLed(5); },
       {"SetVLED(2,2)", "SetVLED(4,2)", "SetVLED(3,2)", "SetVLED(5,2)"}, nullptr},
      {"no visible-LED state 7", {}, [](CToolTrayClient& c) { c.SetVisibleLed(7); }, {}, nullptr},
      {"the maximum probe rate", {"--max-rate", "60"},
       [](CToolTrayClient& c) { EXPECT_EQ(c.GetMaxFrequency(3, false), 60.0); }, {"GetMaxProbeRate( 3, 0 )"},
       nullptr},
      {"the external clock started", {},
       [](CToolTrayClient& c) {
         // Starting takes two lines, first the preparation and then the start. A second call on a
         // running clock sends neither.
         c.ExternalClockEnable(true);
         c.ExternalClockEnable(true);
       },
       {"ExternalClockPrepare", "ExternalClockStart"},
       [](CToolTrayClient& c) { EXPECT_EQ(c.GetExternalClockState(), 1); }},
      {"the external clock started and stopped", {},
       [](CToolTrayClient& c) {
         c.ExternalClockEnable(true);
         c.ExternalClockEnable(false);
         // A clock that is already stopped is not stopped again, so there is one stop line for two
         // calls.
         c.ExternalClockEnable(false);
       },
       {"ExternalClockPrepare", "ExternalClockStart", "ExternalClockStop"},
       [](CToolTrayClient& c) { EXPECT_EQ(c.GetExternalClockState(), 0); }},
      {"wireless on", {},
       [](CToolTrayClient& c) {
         c.EnableWireless(true);
         EXPECT_TRUE(c.IsWirelessMode());
       },
       {"SetWirelessMode(1)", "GetMode(WIRELESS)"}, nullptr},
      {"the background mode asked", {}, [](CToolTrayClient& c) { EXPECT_EQ(c.GetBackgroundMode(), 0); },
       {"GetMode(BACKGROUND)"}, nullptr},
      {"a DPR command", {}, [](CToolTrayClient& c) { c.SendDPRCommand(u"DPR(NEW)", 44); }, {"DPR(NEW)"},
       [](CToolTrayClient& c) { EXPECT_TRUE(c.GetPendingIds().empty()); }},
      {"the tool list asked again", {}, [](CToolTrayClient& c) { c.RequestProbeList(); },
       {"RequestProbesList( 1 )"}, [](CToolTrayClient& c) { EXPECT_EQ(c.GetNumConnectedProbes(), 2u); }},
  };
  // Each row has a tray and a client of its own, so no rate, mode or clock state reaches the next
  // row. The comparison of the lines comes before `check`, which therefore cannot add to them.
  for (const CommandRow& row : rows) {
    SCOPED_TRACE(row.name);
    StartConnected(row.options);
    const TrayError error = CaughtTrayError([&] { row.command(*client); });
    ASSERT_FALSE(error.thrown) << error.message;
    EXPECT_EQ(SentSinceConnect(row.sent.size()), row.sent);
    if (row.check) row.check(*client);
    client.reset();
  }
}

TEST_F(TrayClientTest, TheArmDelayIsWaitedAfterTheClockStarts) {
  // Set before the client is built and connected, so that the delay is in place whenever the
  // client reads it. The measured time also covers the two clock commands, so only a lower bound
  // can be checked.
  test_support::SetCatalogueValue(Zelto::RegistryKeys::kDelayAfterArmCommand, 300);
  StartConnected({});
  const auto start = Clock::now();
  client->ExternalClockEnable(true);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(TrayClientTest, ContinuousPosesAreQueuedForTheAcquisition) {
  StartConnected({"--pose-rate", "200"});
  client->EnableContinuousMode(true);
  // The poses are parsed on the calling thread: ProcessIncoming has to be called again and again,
  // or the queue would not grow. With -1 it waits for no particular reply.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    client->ProcessIncoming(-1);
    return client->GetQueuedPoseCount() >= 3;
  }));
  CToolTrayPose pose;
  ASSERT_TRUE(client->PopPose(pose));
  EXPECT_TRUE(pose.IsValid());
  EXPECT_EQ(pose.y, 200.0);
}

TEST_F(TrayClientTest, ToolSelectionByKind) {
  // The name may stand anywhere in the text, as in "My Lumeda 2", but a lowercase "scan" alone is
  // not enough.
  EXPECT_FALSE(CToolTrayClient::IsScanTool(u"Multi-Sided Probe"));
  EXPECT_TRUE(CToolTrayClient::IsScanTool(u"ScanTRAKII"));
  EXPECT_TRUE(CToolTrayClient::IsScanTool(u"Lumeda"));
  EXPECT_TRUE(CToolTrayClient::IsScanTool(u"My Lumeda 2"));
  EXPECT_FALSE(CToolTrayClient::IsScanTool(u"scan"));

  StartConnected({});
  // With two tools the valid indexes are 0 and 1. The refused index sends nothing, as the list of
  // lines at the end of this test shows.
  EXPECT_FALSE(client->SetProbeSelection(2));
  ASSERT_TRUE(client->SetProbeSelection(0));
  EXPECT_EQ(Narrow(client->GetProbeName()), "Multi-Sided Probe");
  EXPECT_EQ(client->GetTipDiameter(), 3.0);
  // The other of the two tools is selected to get a scanner; the right kind is kept.
  EXPECT_TRUE(client->SelectLumeda());
  EXPECT_EQ(Narrow(MString(client->GetProbeType())), "ScanTRAKII");
  // The scanner is already selected, so this call only asks for the list again and sends no
  // SelectTool.
  EXPECT_TRUE(client->SelectLumeda());
  EXPECT_TRUE(client->SelectMSP());
  EXPECT_EQ(Narrow(MString(client->GetProbeType())), "Multi-Sided Probe");
  // The first line belongs to SetProbeSelection(0). Then come two lines for the change to the
  // scanner, one for the call that keeps it, and two for the change back.
  EXPECT_EQ(SentSinceConnect(6), (Lines{"SelectTool( Multi-Sided Probe )", "RequestProbesList( 1 )",
                                        "SelectTool( ScanTRAKII )", "RequestProbesList( 1 )",
                                        "RequestProbesList( 1 )", "SelectTool( Multi-Sided Probe )"}));
}

TEST_F(TrayClientTest, NoSelectionAmongThreeToolsOfTheWrongKind) {
  // With two tools, "the other one" names a single tool and can be selected. With three, it leaves
  // Probe B and ScanTRAKII to choose from, and the client selects neither.
  StartConnected({"--tool", "Probe A", "--tool", "Probe B", "--tool", "ScanTRAKII"});
  ASSERT_TRUE(client->SetProbeSelection(0));
  // Moved past the SelectTool line of the call above, so that only what SelectLumeda sends is
  // compared.
  sentBefore = tray->ReceivedLines().size();
  EXPECT_FALSE(client->SelectLumeda());
  // Asked for "Lumeda", then for "ScanTRAKII": the list twice, no selection.
  EXPECT_EQ(SentSinceConnect(2), (Lines{"RequestProbesList( 1 )", "RequestProbesList( 1 )"}));
  EXPECT_EQ(Narrow(client->GetProbeName()), "Probe A");
}

TEST_F(TrayClientTest, AnErrorLineEndsTheWait) {
  // The tray answers SelectTool with error number 2, which the client turns into the message
  // below. The error also empties the pending ids, so the reply that will not come is no longer
  // waited for.
  StartConnected({"--error", "SelectTool=2"});
  const TrayError error = CaughtTrayError([&] { client->SetProbeSelection(0); });
  EXPECT_EQ(error.message, "Invalid Probe Selected");
  EXPECT_EQ(error.errorName, "TooltrayError");
  EXPECT_TRUE(client->GetPendingIds().empty());
}

TEST(TrayClientBounds, TheTrayIsGivenThirtySecondsAReplyFiveBetweenAsksForTheTrackerAndAMinuteForIt) {
  // These are the defaults. The tests below that wait a bound out shorten it, and use the default
  // as the upper limit that shows the shorter one was used.
  const CToolTrayWaitBounds bounds;
  EXPECT_EQ(bounds.replyTimeoutSeconds, 30.0);
  EXPECT_EQ(bounds.trackerRetryMs, 5000u);
  EXPECT_EQ(bounds.trackerWaitMs, 60000u);
}

TEST_F(TrayClientTest, ATrackerOfNoneIsAskedAgainAtOnceAnEmptyOneAfterAPause) {
  // Longer than the 1.0 s allowed below for asking at once, so that the two kinds of repeat cannot
  // be confused.
  bounds.trackerRetryMs = 1500;
  Start({"--tracker", "-none-", "--tracker", "-none-", "--tracker", "", "--tracker", "Tauro 2"});
  const TrayError error = Connect();
  ASSERT_FALSE(error.thrown) << error.message;
  EXPECT_EQ(Narrow(client->GetTrackerInfo()), "Tauro 2");
  const std::vector<double> asked = TraceTimes("> RequestTrackerInfo()");
  // Four answers, four questions. The first two answers are "-none-", so questions two and three
  // follow at once; the third is empty, so the fourth question waits out the 1500 ms. The
  // assertion guards the indexes below.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_LT(asked[1] - asked[0], 1.0);
  EXPECT_LT(asked[2] - asked[1], 1.0);
  EXPECT_GE(asked[3] - asked[2], 1.5);
}

TEST_F(TrayClientTest, ATrayThatNamesNoTrackerFailsConnectOnceTheTrackerBoundIsOut) {
  // The pause is a fraction of the whole wait, so the client can ask several times before it gives
  // up after 1000 ms.
  bounds.trackerRetryMs = 200;
  bounds.trackerWaitMs = 1000;
  Start({"--tracker", ""});
  const auto start = Clock::now();
  const TrayError error = Connect();
  const auto waited = Clock::now() - start;
  EXPECT_EQ(error.message, "No tracker reported by the ToolTray application");
  EXPECT_EQ(error.errorName, "CToolTrayClient.Connect:NoTrackerInfo");
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::milliseconds(CToolTrayWaitBounds().trackerWaitMs))
      << "ended by the client's own bound, not the default one";
}

TEST_F(TrayClientTest, AMissingReplyFailsOnceTheReplyBoundIsOut) {
  bounds.replyTimeoutSeconds = 1.0;
  StartConnected({"--silent", "SetVLED"});
  const auto start = Clock::now();
  const TrayError error = CaughtTrayError([&] { client->SetVisibleLed(1); });
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(1));
  EXPECT_LT(waited, std::chrono::duration<double>(CToolTrayWaitBounds().replyTimeoutSeconds))
      << "ended by the client's own bound, not the default one";
  EXPECT_EQ(error.message, "CToolTrayClient::KeepProcessingUntil - timed out waiting for reply = 61");
  EXPECT_EQ(error.errorName, "CToolTrayClient.KeepProcessingUntil:ReplyTimeout");
  EXPECT_NE(log.Text().find("CToolTrayClient::KeepProcessingUntil - timed out waiting for reply = 61"),
            std::string::npos);
  // A timeout leaves the id pending, unlike an error line from the tray, which empties the pending
  // ids.
  EXPECT_FALSE(client->RequestIsFinished(61));
  // Visible LEDs take four lines, each sent after the reply to the one before. With the first
  // reply missing, the other three are not sent.
  EXPECT_EQ(SentSinceConnect(1), Lines{"SetVLED(2,1)"});
}

TEST_F(TrayClientTest, ATrayThatCannotBeReachedFailsConnect) {
  Start({"--refuse"});
  const TrayError error = Connect();
  EXPECT_EQ(error.message, "Communication with Tooltray could not be opened");
  EXPECT_EQ(error.errorName, "TooltrayError");
}

TEST_F(TrayClientTest, AConnectionLostDuringSetUpFailsConnect) {
  // The drop falls into the twelve lines of the set-up. Whether the transport can connect again
  // must make no difference: the new connection would not have the lines already sent, so Connect
  // has to fail either way.
  for (const bool listensAgain : {true, false}) {
    SCOPED_TRACE(listensAgain ? "the tray listens again" : "the tray refuses afterwards");
    Lines options = {"--drop-after", "3"};
    if (!listensAgain) options.push_back("--refuse-after-drop");
    Start(options);
    const TrayError error = Connect();
    // rfind with position 0 tests only the start of the message; what follows the parenthesis is
    // not compared.
    EXPECT_EQ(error.message.rfind("The connection was closed (", 0), 0u) << error.message;
    EXPECT_EQ(error.errorName, "CToolTrayClient.CheckConnection:TcpErrorOccured");
    client.reset();
  }
}

TEST_F(TrayClientTest, AConnectionDroppedAtOnceIsNoSilentSuccess) {
  Start({"--drop-after", "0", "--refuse-after-drop"});
  const TrayError error = Connect();
  EXPECT_TRUE(error.thrown);
  // Connect may notice the drop while opening or only at its next check of the connection, so
  // either message is right. A return without an error is not.
  EXPECT_TRUE(error.message == "Communication with Tooltray could not be opened" ||
              error.message.rfind("The connection was closed (", 0) == 0)
      << error.message;
}

TEST_F(TrayClientTest, ATrayReconnectedBehindTheClientsBackIsAnError) {
  // Connect sends twelve lines; the tray drops the thirteenth, and takes the transport's
  // new connection, on which nobody set it up.
  Start({"--drop-after", "13"});
  ASSERT_FALSE(Connect().thrown);
  // This is the thirteenth line. Its reply cannot come, and the wait ends with the connection
  // error instead of running into the reply bound.
  const TrayError error = CaughtTrayError([&] { client->SetFrequency(25.0); });
  EXPECT_EQ(error.errorName, "CToolTrayClient.CheckConnection:TcpErrorOccured");
  EXPECT_TRUE(test_support::WaitUntil([&] { return tray->Count("connected") == 2; }));
  // The error outlasts the transport's reconnection: two connections have been counted by now, yet
  // the check still throws until Connect is called again.
  EXPECT_TRUE(CaughtTrayError([&] { client->CheckConnection(); }).thrown);
  // A new Connect sets the tray up on the new connection and clears the error.
  ASSERT_FALSE(Connect().thrown);
  EXPECT_FALSE(CaughtTrayError([&] { client->CheckConnection(); }).thrown);
}

}  // namespace
