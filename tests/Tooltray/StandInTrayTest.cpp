// The stand-in tray itself: every command of the client gets the lines that complete
// its ids, in order; the modes, clock state and tools it reports stay as set; it
// streams poses of the right kind; and each of its misbehaviours shows on the wire.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Platform/Process/Module.h"
#include "Tooltray/TCPCommunication/TCPCommunication.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::StandInTray;
using test_support::WaitUntil;
using Lines = std::vector<std::string>;

// A client of the stand-in: commands out, lines in.
class TrayWire {
 public:
  // googletest's ASSERT macros cannot be used in a constructor, so the result is kept and each
  // test checks Opened() before it relies on the wire.
  explicit TrayWire(const StandInTray& tray) { m_opened = m_connection.Open(tray.Port(), u"127.0.0.1"); }
  bool Opened() const { return m_opened; }

  void Send(const std::string& command) {
    // The carriage return ends the command on the wire; the tray records the line without it.
    const std::string line = command + "\r";
    m_connection.PushSend(std::make_unique<CTCPGram>(std::string_view(line), 0));
  }
  // The next `count` lines, pose lines left out unless asked for.
  Lines Take(size_t count, bool poses = false) {
    // The result of WaitUntil is ignored on purpose of the callers' comparisons: when the lines do
    // not come in time, the list is short and the caller's check shows what did arrive.
    Lines lines;
    WaitUntil([&] {
      // Each poll empties the whole queue, so Take can return more than `count` lines, and a
      // surplus line then fails an exact comparison. With a count of 0 the first pass is already
      // enough, which is what Drain relies on.
      while (auto line = m_connection.PopReceived()) {
        const std::string text(line->GetText(), static_cast<size_t>(line->GetLength()));
        // A pose line left out here has still been taken from the queue; a later Take that asks
        // for poses will not see it.
        if (poses || !IsPose(text)) lines.push_back(text);
      }
      return lines.size() >= count;
    });
    return lines;
  }
  // Whatever arrived so far.
  Lines Drain() { return Take(0); }

  // rfind with position 0 is a test for a prefix, as it looks nowhere else in the line. The space
  // after the code belongs to the prefix, so a longer number that begins with the same digits does
  // not match.
  static bool IsPose(const std::string& line) {
    return line.rfind("NDI 1000 ", 0) == 0 || line.rfind("NDI 1001 ", 0) == 0 || line.rfind("NDI 1010 ", 0) == 0;
  }

 private:
  CTCPCommunication m_connection;
  bool m_opened = false;
};

// One command and the exact lines it must bring, in order. The number of lines in `answer` is also
// how many the test waits for, so a row with a line too many waits until the time runs out.
struct Exchange {
  const char* command;
  Lines answer;
};

// In this order: the later rows see what the earlier ones set.
const std::vector<Exchange>& Protocol() {
  // Built once, on the first call. The mode rows show why the order matters: GetMode(BACKGROUND)
  // answers 0, SetBackgroundMode(2) follows, and the same query then answers 2. Moving or removing
  // a setting row changes what later queries must expect.
  static const std::vector<Exchange> rows = {
      {"EnableACK", {"NDI 9000 9000"}},
      {"SetProtocol( Zelto )", {"NDI 9000 1"}},
      {"SetTransferMode( NOTIFY )", {"NDI 9000 0"}},
      {"AppendStatus6D( 1 )", {"NDI 9000 33"}},
      {"Set6DDataMode( 1 )", {"NDI 9000 35"}},
      {"SetMultiProbe( 0 )", {"NDI 9000 24", "NDI 9000 7"}},
      {"RequestTrackerInfo()", {"NDI 7100 Tauro 1 (stand-in)"}},
      {"GetMode(BACKGROUND)", {"NDI 4000 3 0"}},
      {"SetBackgroundMode(2)", {"NDI 9000 23", "NDI 9000 16"}},
      {"GetMode(BACKGROUND)", {"NDI 4000 3 2"}},
      {"GetMode(WIRELESS)", {"NDI 4000 2 0"}},
      {"SetWirelessMode(1)", {"NDI 9000 22", "NDI 9000 15"}},
      {"GetMode(WIRELESS)", {"NDI 4000 2 1"}},
      {"SetDRFDataMode( 0 )", {"NDI 9000 36"}},
      {"SetProbeRate( 21.000000 )", {"NDI 9000 20", "NDI 9000 2"}},
      {"GetMaxProbeRate( 1, 0 )", {"NDI 7200 55.000000"}},
      {"RequestProbesList( 1 )", {"NDI 7011 Multi-Sided Probe", "NDI 7011 ScanTRAKII", "NDI 7010"}},
      {"SelectTool( ScanTRAKII )",
       {"NDI 9000 25", "NDI 7000 4.000000", "NDI 7001 ScanTRAKII Tip", "NDI 7002 (ScanTRAKII)", "NDI 7003 ScanTRAKII",
        "NDI 9000 3"}},
      {"SelectTool( Nothing )", {"E 2"}},
      {"SetVLED(2,1)", {"NDI 9000 61"}},
      {"ExternalClockPrepare", {"NDI 9000 28", "NDI 9000 10"}},
      {"ExternalClockStart", {"NDI 9000 28", "NDI 9000 11"}},
      {"ExternalClockStop", {"NDI 9000 28", "NDI 9000 12"}},
      {"SetProbeMode( CONTINUOUS )", {"NDI 9000 4"}},
      {"SetProbeMode( SINGLE )", {"NDI 9000 4"}},
      {"DPR(NEW)", {"NDI 9000 27", "NDI 9000 44"}},
      {"DPR(DISABLE)", {"NDI 9000 27", "NDI 9000 41"}},
      {"DPR(SURVEY)", {"NDI 9000 27", "NDI 9000 45"}},
      {"DPR(CONFIG)", {"NDI 9000 27", "NDI 9000 46"}},
      {"DPR(CONFIGADV)", {"NDI 9000 27", "NDI 9000 47"}},
      {"DPR(VIEW)", {"NDI 9000 27", "NDI 9000 48"}},
  };
  return rows;
}

TEST(StandInTray, AnswersEveryCommandWithTheLinesThatCompleteItsIds) {
  StandInTray tray({"-s", "--pose-rate", "0"});
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  for (const Exchange& row : Protocol()) {
    wire.Send(row.command);
    // The next command goes out only after this row's lines are in. A surplus line that arrives
    // late therefore shows up in a following row, or in the final Drain after the last one.
    EXPECT_EQ(wire.Take(row.answer.size()), row.answer) << row.command;
  }
  // Drain does not wait, so surplus lines need this time to arrive before the check for silence
  // means anything.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wire.Drain(), Lines{}) << "nothing beyond the answers";
  // One recorded line per row is enough here, however many lines the row's answer has.
  ASSERT_TRUE(tray.WaitForLines(Protocol().size()));
  EXPECT_EQ(tray.ReceivedLines().front(), "EnableACK");
}

TEST(StandInTray, RecordsItsPidAndArguments) {
  StandInTray tray({"-s", "--pose-rate", "0"});
  const auto entries = tray.Entries();
  // Guards the three indexes below. The fixture appends its own port, record and lifetime options
  // after the test's, so "-s" directly follows the program path.
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, "pid");
  EXPECT_EQ(std::stoi(entries[0].text), tray.Pid());
  EXPECT_EQ(entries[1].kind, "arg");
  EXPECT_EQ(entries[1].text, test_support::StandInTrayProgram());
  EXPECT_EQ(entries[2].text, "-s");
}

TEST(StandInTray, CarriesItsVersionRecord) {
  Platform::VersionRecord record;
  // Reads the program file itself; no tray is started for this test.
  ASSERT_EQ(Platform::ReadVersionRecord(test_support::StandInTrayProgram(), record), 0);
  EXPECT_EQ(record.versionText, "1.2.3.4");
  EXPECT_EQ(record.major, 1);
  EXPECT_EQ(record.revision, 4);
}

// What one pose stream must look like. A full pose has 16 fields: the frame number, seven numbers
// and eight statuses. Leaving off the statuses gives 8, and a bare frame number gives 1.
struct PoseCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> commands;  // sent first
  std::string code;
  size_t fields;         // after "NDI <code>"
  bool invalidX;
  bool badStatus;
};

class StandInPoses : public ::testing::TestWithParam<PoseCase> {};

TEST_P(StandInPoses, AreStreamedOfTheRightKind) {
  const PoseCase& c = GetParam();
  std::vector<std::string> options = {"--pose-rate", "200"};
  // The case's options come after the common pose rate, so the stream runs at 200 unless a case
  // names another rate.
  options.insert(options.end(), c.options.begin(), c.options.end());
  StandInTray tray(options);
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  // Sent without waiting for the answers. Poses that leave the tray before a command takes effect
  // still carry the earlier code, so the search below passes over lines with other codes instead
  // of judging the first pose.
  for (const std::string& command : c.commands) wire.Send(command);
  std::string pose;
  ASSERT_TRUE(WaitUntil([&] {
    // Take(0, true) returns what has arrived, poses included. When several lines match in one
    // pass, the last one is kept.
    for (const std::string& line : wire.Take(0, true))
      if (line.rfind("NDI " + c.code + " ", 0) == 0) pose = line;
    return !pose.empty();
  })) << "no NDI " << c.code;
  // Nine characters are skipped: "NDI ", the four digits of the code and a space. What is left
  // starts with the frame number as field 0.
  std::istringstream in(pose.substr(9));
  std::vector<std::string> fields;
  for (std::string field; in >> field;) fields.push_back(field);
  // Has to stop the test on a mismatch, because the checks below index up to field 15.
  ASSERT_EQ(fields.size(), c.fields) << pose;
  // The cut-down kinds end here: they have no status fields, and the frame-only one has no x
  // either.
  if (c.fields < 16) return;
  // Compared with a bound, not an exact value, so the way the number is printed does not matter.
  // An ordinary x such as 100.0 lies far above it and gives false.
  EXPECT_EQ(std::stod(fields[1]) <= -2.9e28, c.invalidX) << pose;
  bool two = false;
  // Fields 8 to 15 are the eight statuses. A "2" in one of them is enough to count as bad,
  // whichever position it has.
  for (size_t i = 8; i < 16; ++i) two = two || fields[i] == "2";
  EXPECT_EQ(two, c.badStatus) << pose;
}

// The last argument makes the test names from the case names, so these must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StandInPoses,
    ::testing::Values(PoseCase{"SingleMode", {}, {}, "1000", 16, false, false},
                      PoseCase{"ContinuousMode", {}, {"SetProbeMode( CONTINUOUS )"}, "1001", 16, false, false},
                      PoseCase{"ClockRunning", {}, {"ExternalClockPrepare", "ExternalClockStart"}, "1010", 16, false, false},
                      PoseCase{"ClockStoppedAgain",
                               {},
                               {"SetProbeMode( CONTINUOUS )", "ExternalClockStart", "ExternalClockStop"},
                               "1001", 16, false, false},
                      PoseCase{"Invalid", {"--pose-kind", "invalid"}, {}, "1000", 16, true, false},
                      PoseCase{"Short", {"--pose-kind", "short"}, {}, "1000", 3, false, false},
                      PoseCase{"NoStatus", {"--pose-kind", "nostatus"}, {}, "1000", 8, false, false},
                      PoseCase{"FrameOnly", {"--pose-kind", "frameonly"}, {}, "1000", 1, false, false},
                      PoseCase{"BadStatus", {"--pose-kind", "badstatus"}, {}, "1000", 16, false, true}),
    [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

TEST(StandInPoseStream, ABurstComesAtOnceOnConnectNumberedFromZero) {
  StandInTray tray({"--pose-rate", "0", "--burst", "3"});
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  // Poses are asked for here, since the burst consists of nothing else. With a pose rate of 0, a
  // fourth line would mean the burst was too long.
  const Lines burst = wire.Take(3, true);
  ASSERT_EQ(burst.size(), 3u);
  for (size_t i = 0; i < burst.size(); ++i) EXPECT_EQ(burst[i].rfind("NDI 1000 " + std::to_string(i) + " ", 0), 0u);
}

// Single frames of another kind, and a stream that starts only after its command:
// frames counted from the first pose sent.
TEST(StandInPoseStream, KindsOfSingleFramesInAStreamThatWaitsForItsCommand) {
  // Frames are numbered from 0 and a range includes both ends, so "3-4" covers two frames. Frames
  // 0 and 6 are not named and stay ordinary.
  StandInTray tray({"--pose-rate", "200", "--stream-after", "SetProbeMode( CONTINUOUS )", "--pose-at", "1=nostatus",
                    "--pose-at", "2=badx", "--pose-at", "3-4=frameonly", "--pose-at", "5=badstatus"});
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  wire.Send("EnableACK");
  // Poses are let through on purpose: one sent too early would stand in this list and fail the
  // comparison.
  EXPECT_EQ(wire.Take(1, true), Lines{"NDI 9000 9000"}) << "no pose before the command";
  wire.Send("SetProbeMode( CONTINUOUS )");
  // One answer and seven poses, frames 0 to 6. The stream goes on meanwhile and Take empties the
  // queue, so more than eight lines can come back; hence the check for at least eight.
  const Lines lines = wire.Take(8, true);
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "NDI 9000 4");
  // The x value grows by 0.001 with each frame: 100.000 at frame 0, 100.001 at frame 1, 100.005 at
  // frame 5. This text therefore fits frame 0 alone.
  const std::string valid = " 100.000000 200.000000 300.000000 0.100000 0.200000 0.300000 0.050000000 1 0 0 0 0 0 0 0";
  EXPECT_EQ(lines[1], "NDI 1001 0" + valid);
  EXPECT_EQ(lines[2], "NDI 1001 1 100.001000 200.000000 300.000000 0.100000 0.200000 0.300000 0.050000000");
  // Only the x field is replaced by a letter; the line keeps its 16 fields, so a reader has to
  // notice the bad number, not a missing one.
  EXPECT_EQ(lines[3], "NDI 1001 2 x 200.000000 300.000000 0.100000 0.200000 0.300000 0.050000000 1 0 0 0 0 0 0 0");
  EXPECT_EQ(lines[4], "NDI 1001 3");
  EXPECT_EQ(lines[5], "NDI 1001 4");
  EXPECT_EQ(lines[6],
            "NDI 1001 5 100.005000 200.000000 300.000000 0.100000 0.200000 0.300000 0.050000000 1 0 0 0 0 0 0 2");
  // The ordinary kind returns after the last named frame, and the frame count has run on through
  // the odd ones.
  EXPECT_EQ(lines[7].rfind("NDI 1001 6 100.006000 ", 0), 0u) << lines[7];
}

// Switches for the tray, the commands to send and the lines that must come back. An empty command
// list suits lines that the tray sends by itself on connecting.
struct FaultCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> commands;
  Lines expected;  // the first non-pose lines
};

class StandInFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StandInFaults, ShowOnTheWire) {
  const FaultCase& c = GetParam();
  std::vector<std::string> options = {"--pose-rate", "0"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  StandInTray tray(options);
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  // All commands go out at once. For a silent command, the next command's answer serves as proof:
  // had SetProtocol been answered, "NDI 9000 1" would stand before "NDI 9000 9000".
  for (const std::string& command : c.commands) wire.Send(command);
  EXPECT_EQ(wire.Take(c.expected.size()), c.expected);
}

// An option given several times supplies one value per request, and the last value repeats:
// maximum rates 55 and 40.5 answer three requests with 55, 40.5 and 40.5. With the background
// locked, the set command still gets its two normal answers, and only the later query shows that
// the mode stayed 3.
INSTANTIATE_TEST_SUITE_P(
    Switches, StandInFaults,
    ::testing::Values(
        FaultCase{"SilentCommand", {"--silent", "SetProtocol"}, {"SetProtocol( Zelto )", "EnableACK"}, {"NDI 9000 9000"}},
        FaultCase{"SilentAll", {"--silent-all", "--after", "EnableACK=NDI 6000 1"}, {"SetProtocol( Zelto )", "EnableACK"},
                  {"NDI 6000 1"}},
        FaultCase{"ErrorLine", {"--error", "SetProbeRate=1"}, {"SetProbeRate( 99.000000 )"}, {"E 1"}},
        FaultCase{"NoneThenATracker",
                  {"--tracker", "-none-", "--tracker", "Tauro 7"},
                  {"RequestTrackerInfo()", "RequestTrackerInfo()", "RequestTrackerInfo()"},
                  {"NDI 7100 -none-", "NDI 7100 Tauro 7", "NDI 7100 Tauro 7"}},
        FaultCase{"EmptyTracker", {"--tracker", ""}, {"RequestTrackerInfo()"}, {"NDI 7100"}},
        FaultCase{"ChangingMaximumRate",
                  {"--max-rate", "55", "--max-rate", "40.5"},
                  {"GetMaxProbeRate( 1, 0 )", "GetMaxProbeRate( 1, 0 )", "GetMaxProbeRate( 1, 1 )"},
                  {"NDI 7200 55.000000", "NDI 7200 40.500000", "NDI 7200 40.500000"}},
        FaultCase{"NoTools", {"--no-tools"}, {"RequestProbesList( 1 )"}, {"NDI 7010"}},
        FaultCase{"OwnTools", {"--tool", "Lumeda"}, {"RequestProbesList( 1 )"}, {"NDI 7011 Lumeda", "NDI 7010"}},
        FaultCase{"ModesAtStart", {"--wireless", "1", "--background", "3"}, {"GetMode(WIRELESS)", "GetMode(BACKGROUND)"},
                  {"NDI 4000 2 1", "NDI 4000 3 3"}},
        FaultCase{"BackgroundLocked", {"--background", "3", "--background-locked"},
                  {"SetBackgroundMode(2)", "GetMode(BACKGROUND)"}, {"NDI 9000 23", "NDI 9000 16", "NDI 4000 3 3"}},
        FaultCase{"ButtonOnConnect", {"--on-connect", "NDI 5002 1 2"}, {}, {"NDI 5002 1 2"}},
        FaultCase{"InterruptionWhileTheClockRuns",
                  {"--after", "ExternalClockStart=NDI 5001 7 0"},
                  {"ExternalClockStart"},
                  {"NDI 9000 28", "NDI 9000 11", "NDI 5001 7 0"}},
        FaultCase{"Notification", {"--after", "EnableACK=NDI 6000 101"}, {"EnableACK"}, {"NDI 9000 9000", "NDI 6000 101"}},
        FaultCase{"LateAnswer", {"--late", "300"}, {"EnableACK"}, {"NDI 9000 9000"}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(StandInFaultsTimed, ALateAnswerIsNotThereAtOnce) {
  StandInTray tray({"--pose-rate", "0", "--late", "3000"});
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  wire.Send("EnableACK");
  // Waits until the tray has the command, so the empty Drain below shows a delayed answer and not
  // a command still on its way.
  ASSERT_TRUE(tray.WaitForLines(1));
  EXPECT_EQ(wire.Drain(), Lines{});
  // This wait has to outlast the three seconds of delay.
  EXPECT_EQ(wire.Take(1), Lines{"NDI 9000 9000"});
}

TEST(StandInFaultsConnection, RefusingMeansNothingListens) {
  StandInTray tray({"--refuse"});
  EXPECT_TRUE(tray.HasEntry("refusing"));
  // The port is set from a "listening" entry alone, so it keeps its initial 0 here.
  EXPECT_EQ(tray.Port(), 0);
  // Tells a tray that refuses from one that has ended.
  EXPECT_TRUE(Platform::ProcessExists(tray.Pid()));
}

TEST(StandInFaultsConnection, ExitsAtOnceWhenTold) {
  StandInTray tray({"--exit-at-once"});
  EXPECT_TRUE(tray.HasEntry("exit"));
  // The entry is written before the process is gone, so its end has to be waited for.
  EXPECT_TRUE(WaitUntil([&] { return !Platform::ProcessExists(tray.Pid()); })) << "ended and reaped";
}

TEST(StandInScript, TakesItsOptionsFromTheScriptFile) {
  test_support::TempFolder folder;
  const auto script = folder.Path() / "tray.script";
  // Each line holds one option, and everything after its name is the value: the tracker text keeps
  // its spaces. The comment line and the blank line check that both are skipped.
  test_support::WriteFile(script, "# stand-in options\n--pose-rate 0\n--tracker Tauro from script\n\n--silent EnableACK\n");
  // Must be set before the tray starts, as a process gets its environment at its start.
  test_support::ScopedEnv env("LOCALISER_TOOLTRAY_SCRIPT", script.string());
  StandInTray tray({"-s"});
  TrayWire wire(tray);
  ASSERT_TRUE(wire.Opened());
  wire.Send("EnableACK");
  wire.Send("RequestTrackerInfo()");
  // EnableACK was sent first but the script silences it, so the tracker's line is the first to
  // arrive. This one line confirms two script options.
  EXPECT_EQ(wire.Take(1), Lines{"NDI 7100 Tauro from script"});
}

}  // namespace
