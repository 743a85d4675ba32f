// The tray line parser, fed through the connection's receive queue: what each line
// changes, what it completes, what it traces, what it throws, and that a pose line
// which does not convert keeps its cycle as a pose that was not seen.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Tooltray/ToolTrayClient/CToolTrayClient.h"
#include "tests/Tooltray/TrayClientSupport.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Files.h"
#include "tests/support/Occurrences.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::CaughtTrayError;
using test_support::Narrow;
using test_support::Occurrences;
using test_support::TrayError;

// Counts the calls and notes how many tools the client knew during the last one. That number shows
// the order: the client has to store the list before it calls its consumer, or the count would be
// 0.
class CountingConsumer : public IDeviceEventConsumer {
 public:
  explicit CountingConsumer(const CToolTrayClient& client) : m_client(client) {}
  void GatherDeviceProperties() override {
    ++calls;
    toolsAtLastCall = m_client.GetNumConnectedProbes();
  }
  int calls = 0;
  size_t toolsAtLastCall = 0;

 private:
  const CToolTrayClient& m_client;
};

// A client without a tray: lines go straight into its receive queue. The trace file and
// the log at Flow level are both on, so that every trace can be read back.
class ParsingClient {
 public:
  // The log setting and the trace file come first, so that whatever the client does from then on
  // can be read back. The callbacks only record, and a row compares the records afterwards.
  ParsingClient() {
    test_support::SetCatalogueValue(Zelto::RegistryKeys::kLogToDebugOutput, true);
    EXPECT_TRUE(client.OpenTraceLog(Platform::Utf8ToUtf16(TracePath()).c_str()));
    client.SetButtonCallback([this](int32_t button, int32_t event) { buttons.emplace_back(button, event); });
    client.SetInfoChangedCallback([this] { ++infoChanges; });
    client.SetDeviceEventConsumer(&consumer);
  }

  // Queues the lines and parses them in one call; an invalid-argument error is kept in
  // `invalidArgument`.
  TrayError Parse(const std::vector<std::string>& lines, int32_t awaitedId = -1) {
    // All lines are queued before the first is parsed. When a line throws, those behind it stay in
    // the queue, and a later ProcessIncoming(-1) takes them up; several rows rely on this.
    for (const std::string& line : lines) client.Connection().QueueLine(line);
    return CaughtTrayError([&] {
      // std::invalid_argument is caught inside, so that it is kept apart from the tray errors.
      // When either is thrown, `lastResult` keeps its former value, so it means something only
      // after a call without an error.
      try {
        lastResult = client.ProcessIncoming(awaitedId);
      } catch (const std::invalid_argument& e) {
        invalidArgument = e.what();
      }
    });
  }

  std::string TracePath() const { return (folder.Path() / "trace.txt").string(); }
  std::string Trace() const { return test_support::ReadFile(TracePath()); }

  test_support::CapturedDebugOutput log;
  test_support::TempFolder folder{"tray-parser"};
  // Nothing here calls Connect, so the address and port only fill the constructor.
  CToolTrayClient client{u"", u"127.0.0.1", 1, nullptr};
  // Declared after the client because it takes a reference to it.
  CountingConsumer consumer{client};
  std::vector<std::pair<int32_t, int32_t>> buttons;
  int infoChanges = 0;
  bool lastResult = false;
  std::optional<std::string> invalidArgument;
};

// For tests that need one client over several steps. The table test builds a ParsingClient for
// each row instead.
class ParserTest : public ::testing::Test, public ParsingClient {};

// Sixteen fields: the frame number 17, then x, y, z, a1, a2, a3 and the seventh value, then eight
// status characters. The rows about malformed lines cut or change this layout.
constexpr char kPose[] = "17 1.0 2.0 3.0 0.1 0.2 0.3 4.5 1 0 0 0 0 0 0 0";
std::string PoseLine(int code, const std::string& payload = kPose) { return "NDI " + std::to_string(code) + " " + payload; }

// The trace of the status characters 1 0 0 0 0 0 0 0. The first character is the first bit named;
// MinSpread123 takes three of the eight, which is why there are only six names.
constexpr char kValidStatus[] =
    "6D Status message received: NDI 8000 "
    "IsValid6D:1_3dRmsError:0_Max3dError:0_MinimumMarkersFail:0_MinSpread123:000_MarkerAngle:0";

// `pendingBefore` is marked as requested before the lines are parsed, and `pendingAfter` is what
// must be left, so the difference is what the lines completed. `check` gets the error, if there
// was one, and may parse further lines itself.
struct Row {
  const char* name;
  std::vector<std::string> lines;
  std::vector<int32_t> pendingBefore;
  std::vector<std::string> traced;  // each expected in the trace file
  std::vector<int32_t> pendingAfter;
  std::function<void(ParsingClient&, const TrayError&)> check;
};

// Both kinds of error are looked at, since an invalid argument is kept in the ParsingClient and
// does not show in `error`.
void NoError(ParsingClient& t, const TrayError& error) {
  EXPECT_FALSE(error.thrown) << error.message;
  if (t.invalidArgument) ADD_FAILURE() << "invalid argument: " << *t.invalidArgument;
}

// A pose that was not seen: the frame number and nothing else.
void ExpectUnseen(const CToolTrayPose& pose, int32_t frame) {
  EXPECT_EQ(pose.frame, frame);
  // NaN is not equal to itself, so these values need std::isnan and not EXPECT_EQ.
  for (double value : {pose.x, pose.y, pose.z, pose.a1, pose.a2, pose.a3}) EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(pose.seventh, 0.0);
}

// The queued poses by frame number and whether each was seen; the queue is emptied.
void ExpectQueuedFrames(CToolTrayClient& client, const std::vector<std::pair<int32_t, bool>>& expected) {
  std::vector<std::pair<int32_t, bool>> queued;
  // PopPose returns false on an empty queue, which ends the loop. A second call for the same
  // client sees only the poses queued since.
  for (CToolTrayPose pose; client.PopPose(pose);) queued.emplace_back(pose.frame, pose.IsValid());
  EXPECT_EQ(queued, expected);
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a pose of 1001 is kept and queued", {PoseLine(1001)}, {}, {kValidStatus}, {},
       [](ParsingClient& t, const TrayError& error) {
         NoError(t, error);
         const CToolTrayPose& pose = t.client.GetLatestPose();
         EXPECT_EQ(pose.frame, 17);
         EXPECT_EQ(pose.x, 1.0);
         EXPECT_EQ(pose.y, 2.0);
         EXPECT_EQ(pose.z, 3.0);
         EXPECT_EQ(pose.a1, 0.1);
         EXPECT_EQ(pose.a2, 0.2);
         EXPECT_EQ(pose.a3, 0.3);
         EXPECT_EQ(pose.seventh, 4.5);
         CToolTrayPose queued;
         ASSERT_TRUE(t.client.PopPose(queued));
         EXPECT_EQ(queued.frame, 17);
         // One line queues one pose, so the second attempt finds nothing.
         EXPECT_FALSE(t.client.PopPose(queued));
       }},
      {"a pose of 1000 is kept, not queued", {PoseLine(1000)}, {}, {kValidStatus}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetLatestPose().frame, 17);
         EXPECT_EQ(t.client.GetQueuedPoseCount(), 0u);
       }},
      {"a pose of 1010 is not queued while the clock is stopped", {PoseLine(1010)}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetLatestPose().frame, 17);
         EXPECT_EQ(t.client.GetQueuedPoseCount(), 0u);
       }},
      {"a pose of 1010 is queued while the clock runs", {"NDI 9000 11", PoseLine(1010)}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         // Acknowledgement 11 sets the clock state to 1, and only then does a 1010 pose go into
         // the queue. The row before shows the same line without it.
         EXPECT_EQ(t.client.GetExternalClockState(), 1);
         EXPECT_EQ(t.client.GetQueuedPoseCount(), 1u);
       }},
      {"x of -3.0e28 is no pose, queued all the same",
       {PoseLine(1001, "5 -3.0e28 2.0 3.0 0.1 0.2 0.3 4.5 0 0 0 0 0 0 0 0")}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         const CToolTrayPose& pose = t.client.GetLatestPose();
         // At -3.0e28 all six coordinates become NaN, but the seventh value stays, unlike in a
         // malformed line, where it is 0. The pose is queued, so its cycle is not lost. The next
         // row, with -2.9e28, lies just on the other side of the limit.
         EXPECT_FALSE(pose.IsValid());
         for (double value : {pose.x, pose.y, pose.z, pose.a1, pose.a2, pose.a3}) EXPECT_TRUE(std::isnan(value));
         EXPECT_EQ(pose.seventh, 4.5);
         EXPECT_EQ(t.client.GetQueuedPoseCount(), 1u);
       }},
      {"x of -2.9e28 is a pose", {PoseLine(1000, "5 -2.9e28 2.0 3.0 0.1 0.2 0.3 4.5 0 0 0 0 0 0 0 0")}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetLatestPose().x, -2.9e28);
         EXPECT_EQ(t.client.GetLatestPose().y, 2.0);
       }},
      {"a pose line without its status characters is a pose not seen of its frame",
       {PoseLine(1001), PoseLine(1001, "18 1.0 2.0 3.0 0.1 0.2 0.3 4.5"), "NDI 7200 60.0"}, {1001}, {}, {},
       [](ParsingClient& t, const TrayError& error) {
         NoError(t, error);
         ExpectUnseen(t.client.GetLatestPose(), 18);
         // The eight values convert, but the status is missing, so the pose counts as not seen. It
         // still takes its place in the queue and completes id 1001, and the line after it is
         // parsed as usual.
         ExpectQueuedFrames(t.client, {{17, true}, {18, false}});
         EXPECT_EQ(Occurrences(t.Trace(), kValidStatus), 1u) << "no status of a line without status";
         EXPECT_EQ(t.client.GetMaxProbeRate(), 60.0);
         EXPECT_NE(t.log.Text().find("TooltrayError: incomplete pose line: NDI 1001 18 1.0 2.0 3.0 0.1 0.2 0.3 4.5"),
                   std::string::npos);
       }},
      {"a pose line whose x is not a number is a pose not seen, nothing of it kept",
       {PoseLine(1001), PoseLine(1001, "18 x 2.0 3.0 0.1 0.2 0.3 4.5 1 0 0 0 0 0 0 0")}, {}, {}, {},
       [](ParsingClient& t, const TrayError& error) {
         NoError(t, error);
         // The frame number is read before x fails, so it is kept. The values behind x would
         // convert but are not used.
         ExpectUnseen(t.client.GetLatestPose(), 18);
         ExpectQueuedFrames(t.client, {{17, true}, {18, false}});
       }},
      {"a pose line cut after its frame number is a pose not seen of that frame",
       {PoseLine(1001), PoseLine(1001, "18"), PoseLine(1001, "19 1 2 3 0 0 0 0 1 0 0 0 0 0 0 0")}, {}, {}, {},
       [](ParsingClient& t, const TrayError& error) {
         NoError(t, error);
         EXPECT_EQ(t.client.GetLatestPose().frame, 19);
         EXPECT_EQ(t.client.GetLatestPose().x, 1.0);
         // One cut line does not disturb the next: frame 19 is whole and is seen again.
         ExpectQueuedFrames(t.client, {{17, true}, {18, false}, {19, true}});
       }},
      {"a pose line without a frame number follows the last frame",
       {PoseLine(1001), "NDI 1001", PoseLine(1001, "abc 1 2 3 0 0 0 0 1 0 0 0 0 0 0 0")}, {}, {}, {},
       [](ParsingClient& t, const TrayError& error) {
         NoError(t, error);
         ExpectUnseen(t.client.GetLatestPose(), 19);
         // The substitute is the last frame plus one, and it counts as the last frame itself: 17
         // gives 18 for the empty line, and 18 gives 19 for "abc".
         ExpectQueuedFrames(t.client, {{17, true}, {18, false}, {19, false}});
       }},
      {"the frame after the largest one wraps, one beyond 32 bits does not convert",
       {PoseLine(1001, "2147483647 1 2 3 0 0 0 0 1 0 0 0 0 0 0 0"), PoseLine(1001, "3000000000 1 2 3 0 0 0 0")}, {}, {},
       {},
       [](ParsingClient& t, const TrayError&) {
         // 3000000000 is above 2147483647, the largest 32-bit value, so it counts as no frame
         // number. The last frame plus one is taken instead, and that wraps to the smallest value.
         ExpectUnseen(t.client.GetLatestPose(), std::numeric_limits<int32_t>::min());
       }},
      {"a malformed pose line of 1000 is the latest pose, not queued", {PoseLine(1000), PoseLine(1000, "18 1.0")}, {},
       {}, {},
       [](ParsingClient& t, const TrayError&) {
         ExpectUnseen(t.client.GetLatestPose(), 18);
         EXPECT_EQ(t.client.GetQueuedPoseCount(), 0u);
       }},
      {"a malformed pose line of 1010 is queued while the clock runs",
       {PoseLine(1010, "16"), "NDI 9000 11", PoseLine(1010, "17")}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) { ExpectQueuedFrames(t.client, {{17, false}}); }},
      {"a whole pose line with a status '2' is the invalid-argument error, the next line stays queued",
       {PoseLine(1001), PoseLine(1001, "18 9.0 9.0 9.0 9.0 9.0 9.0 9.0 1 0 0 0 0 0 0 2"), "NDI 7200 60.0"}, {}, {}, {},
       [](ParsingClient& t, const TrayError& error) {
         EXPECT_FALSE(error.thrown) << error.message;
         // This is the text of the exception std::bitset throws for a character other than 0 and
         // 1. Here the line is whole, so it is an error and not a pose that was not seen.
         EXPECT_EQ(t.invalidArgument, std::optional<std::string>("invalid bitset<N> char"));
         EXPECT_EQ(t.client.GetLatestPose().frame, 17) << "nothing of the garbled line is kept";
         EXPECT_EQ(t.client.GetLatestPose().x, 1.0);
         ExpectQueuedFrames(t.client, {{17, true}});
         // 55.0 is the rate before any 7200 line. It shows that parsing stopped at the error; the
         // next call then reads the queued line and gives 60.0.
         EXPECT_EQ(t.client.GetMaxProbeRate(), 55.0);
         EXPECT_TRUE(t.client.ProcessIncoming(-1));
         EXPECT_EQ(t.client.GetMaxProbeRate(), 60.0);
       }},
      {"status bits, blanks removed, fewer than eight end at bit 0",
       {"NDI 8000 1 0 1 0 0 1 1 0", "NDI 8000 11"}, {}, {
           "IsValid6D:1_3dRmsError:0_Max3dError:1_MinimumMarkersFail:0_MinSpread123:011_MarkerAngle:0",
           "IsValid6D:0_3dRmsError:0_Max3dError:0_MinimumMarkersFail:0_MinSpread123:001_MarkerAngle:1"}, {},
       NoError},
      {"status characters other than 0 and 1 are the invalid-argument error", {"NDI 8000 1 2", "NDI 7200 61.5"},
       {8000}, {}, {8000},
       [](ParsingClient& t, const TrayError& error) {
         EXPECT_FALSE(error.thrown) << error.message;
         EXPECT_EQ(t.invalidArgument, std::optional<std::string>("invalid bitset<N> char"));
         // The error comes before the line completes its number, which is why 8000 is still
         // pending in this row.
         EXPECT_EQ(t.client.GetMaxProbeRate(), 55.0);
         EXPECT_TRUE(t.client.ProcessIncoming(-1));
         EXPECT_EQ(t.client.GetMaxProbeRate(), 61.5);
       }},
      {"a notification completes its number", {"NDI 6000 101", "NDI 6000 13"}, {101, 13, 6000}, {
           "Notification received: WIRELESS_MODE_ON", "Notification received: NONE"}, {6000}, NoError},
      {"acknowledgements move the external clock", {"NDI 9000 10"}, {10}, {
           "ACK received: NDI_PROT_ACK_EXTERNALCLOCK_PREPARE_COMPLETED"}, {},
       [](ParsingClient& t, const TrayError&) { EXPECT_EQ(t.client.GetExternalClockState(), 2); }},
      {"acknowledgement 12 stops the clock", {"NDI 9000 11", "NDI 9000 12", "NDI 9000 63"}, {11, 12}, {
           "ACK received: NDI_PROT_ACK_EXTERNALCLOCK_STOP_COMPLETED", "ACK received: NDI_PROT_ACK_UNKNOWN"}, {},
       [](ParsingClient& t, const TrayError&) { EXPECT_EQ(t.client.GetExternalClockState(), 0); }},
      {"mode 3 is the background mode, mode 2 wireless", {"NDI 4000 3 2", "NDI 4000 2 1"}, {4000}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetReportedBackgroundMode(), 2);
         EXPECT_EQ(t.client.GetReportedWirelessMode(), 1);
       }},
      {"an unknown mode is traced", {"NDI 4000 9 1", "NDI 4000"}, {}, {
           "Received unknown mode : 9", "Received unknown mode : 0"}, {},
       [](ParsingClient& t, const TrayError&) {
         // -1 stands for a mode that was not reported. The second line has no mode number and is
         // traced as mode 0.
         EXPECT_EQ(t.client.GetReportedBackgroundMode(), -1);
         EXPECT_EQ(t.client.GetReportedWirelessMode(), -1);
       }},
      {"a mode without its value keeps nothing", {"NDI 4000 2", "NDI 4000 3"}, {4000}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetReportedWirelessMode(), -1);
         EXPECT_EQ(t.client.GetReportedBackgroundMode(), -1);
         // Modes 2 and 3 are known, so a missing value is not traced as an unknown mode either.
         EXPECT_EQ(t.Trace().find("Received unknown mode"), std::string::npos);
       }},
      {"a button reaches the callback as (second, first)", {"NDI 5002 2 4", "NDI 5002 3"}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         // Only one call is recorded: the line with a single number is left out, not filled up
         // with a zero.
         EXPECT_EQ(t.buttons, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
       }},
      {"tracking interrupted while the clock runs throws, pending ids stay",
       {"NDI 9000 11", "NDI 5001 7 0", "NDI 7200 70"}, {11, 99}, {
           "Event received: TRACKING_INTERRUPTED - original string: NDI 5001 7 0"}, {99},
       [](ParsingClient& t, const TrayError& error) {
         // The throw needs the running clock; the next row has the same event with the clock
         // stopped. Id 11 was completed by its acknowledgement before the throw, and 99 was not
         // touched.
         EXPECT_EQ(error.message, "ConfigurationChangedReevaluateFrequency");
         EXPECT_EQ(error.errorName, "CToolTrayClient.ProcessIncoming:ConfigurationChangedReevaluateFrequency");
         EXPECT_EQ(t.client.GetMaxProbeRate(), 55.0);
         EXPECT_TRUE(t.client.ProcessIncoming(-1));  // the line after it stayed queued
         EXPECT_EQ(t.client.GetMaxProbeRate(), 70.0);
       }},
      {"tracking interrupted with the clock stopped is only traced", {"NDI 5001 7 0", "NDI 5001 3 1"}, {}, {
           "Event received: TRACKING_INTERRUPTED", "Event received but discarded: NDI 5001 3 1"}, {}, NoError},
      {"error 2 empties the pending ids and throws", {"E 2", "NDI 7200 70"}, {25, 3}, {"< E 2"}, {},
       [](ParsingClient& t, const TrayError& error) {
         EXPECT_EQ(error.message, "Invalid Probe Selected");
         EXPECT_EQ(error.errorName, "TooltrayError");
         // The rate line behind the error was not parsed in this call. Both pending ids are gone,
         // although neither is the error's number.
         EXPECT_EQ(t.client.GetMaxProbeRate(), 55.0);
       }},
      {"an unknown error number", {"E5"}, {1}, {}, {},
       [](ParsingClient&, const TrayError& error) { EXPECT_EQ(error.message, "Unkown error code : 5"); }},
      {"a plain line first completes id 0", {"TOOLSEL-ACK", "EXTRA"}, {0}, {
           "Ignored NDI protocol message: TOOLSEL-ACK", "Received unknown message : EXTRA"}, {}, NoError},
      {"a plain line completes the id of the NDI line before it", {"NDI 7200 1", "FREQ-ACK"}, {0}, {}, {0},
       NoError},
      {"tool texts, parentheses stripped", {"NDI 7000 3.5", "NDI 7001 Tip", "NDI 7002 (Probe A)", "NDI 7003 Probe"},
       {}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         EXPECT_EQ(t.client.GetTipDiameter(), 3.5);
         EXPECT_EQ(Narrow(t.client.GetTipName()), "Tip");
         EXPECT_EQ(Narrow(t.client.GetProbeName()), "Probe A");
         EXPECT_EQ(Narrow(MString(t.client.GetProbeType())), "Probe");
         // One call for each of the four texts that changed. The next row shows that "(A)" after
         // "A" is no change, as the parentheses go before the comparison.
         EXPECT_EQ(t.infoChanges, 4);
       }},
      {"an unchanged text calls no callback", {"NDI 7002 A", "NDI 7002 (A)", "NDI 7000 0"}, {}, {}, {},
       [](ParsingClient& t, const TrayError&) { EXPECT_EQ(t.infoChanges, 1); }},
      {"the tool list, then the consumer", {"NDI 7011 Tool1", "NDI 7010"}, {7010}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         ASSERT_EQ(t.client.GetProbeList().size(), 1u);
         EXPECT_EQ(Narrow(t.client.GetProbeList()[0]), "Tool1");
         EXPECT_EQ(t.consumer.calls, 1);
         // One tool at the time of the call: the 7011 line was taken in before the consumer was
         // told.
         EXPECT_EQ(t.consumer.toolsAtLastCall, 1u);
       }},
      {"the tracker, then the consumer", {"NDI 7100 Tauro (3)"}, {7100}, {}, {},
       [](ParsingClient& t, const TrayError&) {
         // Only a parenthesis at either end is stripped. The opening one here stands inside the
         // text and stays.
         EXPECT_EQ(Narrow(t.client.GetTrackerInfo()), "Tauro (3");
         EXPECT_EQ(t.consumer.calls, 1);
       }},
      {"an unknown code is traced and completes itself", {"NDI 1234 x", "NDI 2100 y"}, {1234, 2100}, {
           "Unhandled code 1234 and original string NDI 1234 x"}, {},
       [](ParsingClient& t, const TrayError&) {
         // Both codes complete their ids, but only 1234 is traced as unhandled; 2100 passes
         // without a trace.
         EXPECT_EQ(Occurrences(t.Trace(), "Unhandled code"), 1u);
       }},
      {"a bare NDI is code 0", {"NDI"}, {0}, {"Unhandled code 0 and original string NDI"}, {}, NoError},
  };
  return rows;
}

TEST(ToolTrayParser, EachLineHasItsEffect) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    ParsingClient t;
    for (int32_t id : row.pendingBefore) t.client.RequestFlag(id, true);
    const TrayError error = t.Parse(row.lines);
    // Trace and pending ids are read before `check` runs, since some checks call ProcessIncoming
    // again and would change both.
    const std::string trace = t.Trace();
    for (const std::string& expected : row.traced) EXPECT_NE(trace.find(expected), std::string::npos) << expected;
    const std::vector<int32_t> pending(t.client.GetPendingIds().begin(), t.client.GetPendingIds().end());
    EXPECT_EQ(pending, row.pendingAfter);
    row.check(t, error);
  }
}

TEST_F(ParserTest, TheAnswerSaysWhetherTheAwaitedIdIsDone) {
  // -1 waits for nothing, so the answer is true even with an empty queue. For a requested id it is
  // false until a line completes it.
  EXPECT_TRUE(client.ProcessIncoming(-1));
  client.RequestFlag(4000, true);
  EXPECT_FALSE(client.ProcessIncoming(4000));
  // The number inside an acknowledgement or a notification is the id it completes, here 4000,
  // whatever the code of the line is.
  EXPECT_FALSE(Parse({"NDI 9000 4000"}, 4000).thrown);
  EXPECT_TRUE(lastResult);
  client.RequestFlag(4000, true);
  EXPECT_FALSE(Parse({"NDI 6000 4000"}, 4000).thrown);
  EXPECT_TRUE(lastResult);
}

TEST_F(ParserTest, ResetEmptiesThePoseQueueAndThePendingIds) {
  client.RequestFlag(20, true);
  Parse({PoseLine(1001), PoseLine(1001)});
  EXPECT_EQ(client.GetQueuedPoseCount(), 2u);
  client.Reset();
  EXPECT_EQ(client.GetQueuedPoseCount(), 0u);
  EXPECT_TRUE(client.GetPendingIds().empty());
}

TEST_F(ParserTest, TheQueueKeepsTheNewestPosesWhenNobodyTakesThem) {
  // No trace: a hundred thousand traced lines would only slow the test.
  test_support::SetCatalogueValue(Zelto::RegistryKeys::kLogToDebugOutput, false);
  // An empty path opens no trace file, and the call says so by returning false.
  EXPECT_FALSE(client.OpenTraceLog(u""));
  // In parts, since the connection bounds its own queue of lines too.
  const size_t total = CToolTrayClient::kMaxQueuedPoses + 2;
  for (size_t i = 0; i < total; ++i) {
    client.Connection().QueueLine(PoseLine(1001, std::to_string(i) + " 1 2 3 0 0 0 0 1 0 0 0 0 0 0 0"));
    // Parsed after every 1000 lines; the second condition takes the rest, when the total is no
    // multiple of 1000.
    if (i % 1000 == 999 || i + 1 == total) {
      EXPECT_TRUE(client.ProcessIncoming(-1));
    }
  }
  EXPECT_EQ(client.GetQueuedPoseCount(), CToolTrayClient::kMaxQueuedPoses);
  EXPECT_EQ(client.GetDroppedPoseCount(), 2u);
  CToolTrayPose oldest;
  ASSERT_TRUE(client.PopPose(oldest));
  // The frames run from 0 and two more than fit were queued, so 0 and 1 were dropped and 2 is now
  // the oldest.
  EXPECT_EQ(oldest.frame, 2);
}

// A burst of malformed pose lines leaves one log record, of the first; every line keeps
// its cycle all the same.
TEST_F(ParserTest, ABurstOfMalformedPoseLinesLeavesOneLogRecord) {
  const std::string record = "TooltrayError: incomplete pose line: ";
  // Four ways to be incomplete: no values, an x that is no number, all values but no status, and
  // only x. The record quotes the first line, and the other three add none.
  Parse({PoseLine(1001, "20"), PoseLine(1001, "21 x"), PoseLine(1001, "22 1 2 3 4 5 6 7"), PoseLine(1001, "23 1")});
  EXPECT_EQ(Occurrences(log.Text(), record), 1u);
  EXPECT_NE(log.Text().find(record + "NDI 1001 20"), std::string::npos);
  EXPECT_EQ(log.Text().find("left out"), std::string::npos);
  ExpectQueuedFrames(client, {{20, false}, {21, false}, {22, false}, {23, false}});
}

// Pose lines of the single probe mode reach the log at most once per 2 s; the trace
// file has every one.
TEST_F(ParserTest, PoseLinesAreThinnedInTheLogOnly) {
  const std::string pose = "NDI 1000 0 1 2 3 0 0 0 0 1 0 0 0 0 0 0 0";
  // Another pose line of this process may have gone out less than 2 s ago: wait until
  // one reaches the log.
  for (int i = 0; i < 300 && Occurrences(log.Text(), pose) == 0; ++i) {
    // At most 300 rounds of 10 ms, about 3 s, which is longer than the 2 s in which an earlier
    // line can hold this one back.
    Parse({pose});
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Occurrences(log.Text(), pose), 1u);
  // The rounds above traced the line an unknown number of times, so the trace is compared with
  // this count and not with a fixed one.
  const size_t traced = Occurrences(Trace(), pose);
  // These two follow directly on the logged one and fall within its 2 s, so the log stays at one
  // while the trace grows by two.
  Parse({pose, pose});
  EXPECT_EQ(Occurrences(log.Text(), pose), 1u);
  EXPECT_EQ(Occurrences(Trace(), pose), traced + 2);
}

}  // namespace
