// The stand-in measuring server playing a server that changes state on its own and in
// answer to requests, refuses requests as busy a number of times, reports a device
// change right after the handshake, keeps every settings text it receives and stamps
// cycles with their send time. Read by a bare client straight off its sockets. Runs
// only inside the private network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ObjectLib/Codec/KCodecZLib.h"
#include "tests/CorvexLib/Connector/StandInClient.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateNetwork.h"

namespace {

using test_support::BodyBytes;
using test_support::ReadFrame;
using test_support::RecordedFrame;
using test_support::StandInClient;
using test_support::StandInServer;

// Plays scripted state changes, refusals and settings exchanges and checks either the frames the
// client receives or the record and files the server leaves. Frames and Describe turn a run of
// command frames into short strings, so that a whole exchange compares with one list in
// SequenceCase. Where single answers matter, a test first reads up to the opening 1550 and then
// takes the frames one by one. Tests of the record wait for its entries before they open a file,
// because the server writes in its own process.
const std::string kHardware = std::string(LOCALISER_FIXTURES) + "/CorvexHardwareConfiguration.xml";

std::vector<uint8_t> U16(uint16_t value) { return BodyBytes().U16(value).Bytes(); }

class CorvexServerSequence : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  }
  // "class:body-hex-as-number" of each command frame until none comes for quietMs.
  static std::vector<std::string> Frames(StandInClient& client, uint32_t quietMs = 400) {
    // Each call ends with a full quietMs of silence. A scripted delay between two frames must stay
    // below it, or the later frame would be missed here and land in the next call; the longest in
    // the table is 100 ms against 400.
    std::vector<std::string> seen;
    RecordedFrame frame;
    while (ReadFrame(client.Command(), frame, quietMs)) seen.push_back(Describe(frame));
    return seen;
  }
  // 1550 and 1545 as "1550=N", "1545=ID"; the rest as their class.
  static std::string Describe(const RecordedFrame& frame) {
    // The low byte comes first: 02 00 reads as 2. The size check keeps body[1] in range, and a
    // body of another size shows as its class alone.
    if ((frame.classId == 1550 || frame.classId == 1545) && frame.body.size() == 2)
      return std::to_string(frame.classId) + "=" + std::to_string(frame.body[0] | (frame.body[1] << 8));
    return std::to_string(frame.classId);
  }
};

struct SequenceCase {
  const char* name;
  std::vector<std::string> options;
  std::vector<uint16_t> requests;  // each sent once the answers to the one before came
  std::vector<std::string> expected;  // command frames after the accept
};

// In the step lists 3@50 means state 3 after 50 ms, and a step without @ has no delay of its own.
// --on-request plays its whole list after each answered request of the class, while --next-state
// uses up one step per request, so the third 1567 brings none. A refused request gets 1544 alone,
// with no 1545 and no state. A class under --no-result-for keeps its 1543 but loses the 1545.
// Without --state the first state is 2.
const SequenceCase kSequences[] = {
    {"states after the handshake",
     {"--state", "0", "--states", "3@50,5@20,6,2@100"},
     {},
     {"1423", "1550=0", "1550=3", "1550=5", "1550=6", "1550=2"}},
    {"every step after each answered request",
     {"--on-request", "1564:3@20,1@30"},
     {1564, 1564},
     {"1423", "1550=2", "1543", "1545=1", "1550=3", "1550=1", "1543", "1545=2", "1550=3", "1550=1"}},
    {"one step per request, then none",
     {"--state", "7", "--next-state", "1567:1@10,2"},
     {1567, 1567, 1567},
     {"1423", "1550=7", "1543", "1545=1", "1550=1", "1543", "1545=2", "1550=2", "1543", "1545=3"}},
    {"a busy refusal leads to no state",
     {"--busy-times", "1566:158130:1", "--on-request", "1566:2"},
     {1566, 1566},
     {"1423", "1550=2", "1544", "1543", "1545=2", "1550=2"}},
    {"no result for one class only",
     {"--no-result-for", "1569"},
     {1569, 1564},
     {"1423", "1550=2", "1543", "1543", "1545=2"}},
    {"device change ahead of the first state",
     {"--device-change", kHardware, "--state", "1"},
     {},
     {"1423", "1554", "1550=1"}},
};

TEST_F(CorvexServerSequence, PlaysStatesAfterTheHandshakeAndAfterRequests) {
  for (const SequenceCase& c : kSequences) {
    SCOPED_TRACE(c.name);
    StandInServer server(c.options);
    StandInClient client(server);
    std::vector<std::string> seen = Frames(client);
    uint16_t id = 0;
    for (const uint16_t request : c.requests) {
      // Ids count from 1, so 1545=2 is the result of the second request; in the busy case that
      // shows it was the first one that was refused.
      client.Send(request, U16(++id));
      for (const std::string& frame : Frames(client)) seen.push_back(frame);
    }
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(CorvexServerSequence, StatesAfterARequestWaitForItsResultAndTheirDelays) {
  StandInServer server({"--reply-delay", "100", "--result-delay", "100", "--on-request", "1566:2@200"});
  StandInClient client(server);
  RecordedFrame frame;
  ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1550, frame));
  // Taken before the request leaves, so the measured time can only be longer than the server's
  // delays: 100 for the reply, 100 for the result and 200 for the state make the 400 ms below.
  const auto sent = std::chrono::steady_clock::now();
  client.Send(1566, U16(1));
  ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1545, frame));
  ASSERT_TRUE(ReadFrame(client.Command(), frame));
  EXPECT_EQ(Describe(frame), "1550=2");
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(400));
}

TEST_F(CorvexServerSequence, BusyAnswersRefuseTheFirstNRequestsOfTheirClassOnly) {
  StandInServer server({"--busy-times", "1568:158128:2", "--busy-times", "1564:158129:1:not ready"});
  StandInClient client(server);
  RecordedFrame frame;
  ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1550, frame));
  // The 1564 between the refusals of 1568 shows that each class has its own count: 1568 is refused
  // twice and 1564 once, while 1566 is never refused. Without a text in the option the default one
  // is sent. An empty chain means that the body is not compared.
  const struct {
    uint16_t request;
    int answer;
    std::string chain;
  } steps[] = {
      {1568, 1544, "158128\xA7" "Command processor is busy."},
      {1564, 1544, "158129\xA7" "not ready"},
      {1568, 1544, "158128\xA7" "Command processor is busy."},
      {1568, 1552, ""},
      {1564, 1543, ""},
      {1566, 1543, ""},
  };
  uint16_t id = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.request) + " #" + std::to_string(id + 1));
    const uint16_t number = client.Send(step.request, U16(++id));
    ASSERT_TRUE(ReadFrame(client.Command(), frame));
    EXPECT_EQ(frame.classId, step.answer);
    EXPECT_EQ(frame.replyTo, number);
    if (!step.chain.empty()) {
      EXPECT_EQ(frame.body, BodyBytes().Text(step.chain).Bytes());
    }
    // The result that follows an acknowledgement has to be read here, or the next step would take
    // it for its own answer.
    if (step.answer == 1543) {
      ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1545, frame));
    }
  }
}

std::vector<uint8_t> SettingsBody(uint16_t id, const std::string& text) {
  std::string block;
  EXPECT_EQ(KCodecZLib(9).Encode(block, text), 0);
  return BodyBytes().U16(id).Text(block).Bytes();
}

TEST_F(CorvexServerSequence, RecordsEachSettingsTextRequestAndSubscription) {
  StandInServer server({});
  StandInClient client(server);
  RecordedFrame frame;
  ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1550, frame));
  client.Send(1569, SettingsBody(4, "<first/>"));
  client.Send(1570, BodyBytes().U32(2).U16(1).Bytes());
  client.Send(1564, U16(5));
  client.Send(1569, SettingsBody(6, "<second/>"));
  client.Send(1570, BodyBytes().U32(0).U16(0).Bytes());
  client.Send(1562, {});
  // The requests went out without waiting for answers, so the files and entries below are complete
  // only once both counts are reached.
  ASSERT_TRUE(test_support::WaitUntil([&] { return server.Count("settings-kept") == 2 && server.Count("subscription") == 2; }));
  EXPECT_EQ(test_support::ReadFile(server.Folder() / "received-settings-1.xml"), "<first/>");
  EXPECT_EQ(test_support::ReadFile(server.Folder() / "received-settings-2.xml"), "<second/>");
  EXPECT_EQ(test_support::ReadFile(server.Folder() / "received-settings.xml"), "<second/>") << "the latest";
  std::vector<std::string> entries;
  for (const auto& entry : server.Entries())
    if (entry.kind == "request" || entry.kind == "subscription") entries.push_back(entry.kind + " " + entry.text);
  EXPECT_EQ(entries, (std::vector<std::string>{"request 1569 4", "subscription 2 1", "request 1564 5",
                                               "request 1569 6", "subscription 0 0"}));
  EXPECT_EQ(server.Received("command", 1562).size(), 1u) << "every frame stays in the record";
}

// A reader holding the file of the first text keeps that text whole while the second
// arrives: each text takes the file's place rather than being written into it.
TEST_F(CorvexServerSequence, EachReceivedSettingsTextReplacesTheFileWhole) {
  StandInServer server({});
  StandInClient client(server);
  RecordedFrame frame;
  ASSERT_TRUE(test_support::ReadFrameOf(client.Command(), 1550, frame));
  const auto latest = server.Folder() / "received-settings.xml";
  const auto held = server.Folder() / "held.xml";
  client.Send(1569, SettingsBody(1, "<first/>"));
  ASSERT_TRUE(test_support::WaitUntil([&] { return server.Count("settings-kept") == 1; }));
  EXPECT_EQ(test_support::ReadFile(latest), "<first/>") << "complete once recorded";
  // The hard link is a second name for the same file. Writing the next text into that file would
  // change it under both names; putting a new file in its place leaves the link with the first
  // text.
  std::filesystem::create_hard_link(latest, held);
  client.Send(1569, SettingsBody(2, "<second, longer/>"));
  ASSERT_TRUE(test_support::WaitUntil([&] { return server.Count("settings-kept") == 2; }));
  EXPECT_EQ(test_support::ReadFile(latest), "<second, longer/>");
  EXPECT_EQ(test_support::ReadFile(held), "<first/>");
  EXPECT_FALSE(std::filesystem::exists(server.Folder() / "received-settings.xml.tmp"));
}

TEST_F(CorvexServerSequence, StampedCyclesCarryTheirSendTimeOnTheMonotonicClock) {
  StandInServer server({"--cycles", "group 0 rate 200 stamp count 5"});
  StandInClient client(server);
  const auto before = std::chrono::steady_clock::now();
  client.Send(1570, BodyBytes().U32(0).U16(1).Bytes());
  double last = 0;
  for (int i = 0; i < 5; ++i) {
    RecordedFrame frame;
    ASSERT_TRUE(ReadFrame(client.Data(), frame));
    ASSERT_EQ(frame.classId, 1549);
    // group, flags, count, record type, then translation x; the timestamp last.
    ASSERT_EQ(frame.body.size(), 4u + 2 + 4 + 1 + 96 + 4 + 4);
    double sentUs = 0;
    // The offset 11 is 4 + 2 + 4 + 1, the bytes ahead of the pose.
    std::memcpy(&sentUs, frame.body.data() + 11, sizeof sentUs);
    uint32_t timestamp = 0;
    std::memcpy(&timestamp, frame.body.data() + frame.body.size() - 4, sizeof timestamp);
    const auto sent = std::chrono::steady_clock::time_point(std::chrono::microseconds(static_cast<int64_t>(sentUs)));
    // The stamp holds whole microseconds once cast, so the earlier time is cut down to
    // microseconds too; otherwise a cycle sent in that same microsecond could seem to come before
    // it.
    EXPECT_GE(sent, std::chrono::time_point_cast<std::chrono::microseconds>(before));
    EXPECT_LE(sent, std::chrono::steady_clock::now());
    EXPECT_GT(sentUs, last);
    // The timestamp is the low 32 bits of the microseconds: 5000000000 becomes 5000000000 -
    // 4294967296 = 705032704. The step through uint64_t is needed because converting a double
    // straight to a uint32_t that cannot hold it is undefined.
    EXPECT_EQ(timestamp, static_cast<uint32_t>(static_cast<uint64_t>(sentUs)));
    last = sentUs;
  }
}

TEST_F(CorvexServerSequence, BadSequenceOptionsEndTheProgramBeforeItListens) {
  const std::vector<std::vector<std::string>> bad = {
      {"--states", ""},          {"--states", "2@x"},          {"--states", "2,,3"},
      {"--on-request", "1564"},  {"--on-request", "1550:2"},   {"--next-state", "1566:"},
      {"--busy-times", "1568"},  {"--busy-times", "1568:158128"}, {"--busy-times", "1568:158128:0"},
      {"--device-change", "/no/such/file"}, {"--no-result-for", "1568"}, {"--cycles", "stamp 1"},
  };
  // Taken by value, since the lifetime option is appended to the row. Both its entries name the
  // failing case in the trace, which also tells the three --states rows apart.
  for (std::vector<std::string> options : bad) {
    SCOPED_TRACE(options[0] + " " + options[1]);
    options.insert(options.end(), {"--lifetime", "30"});
    int pid = 0;
    ASSERT_EQ(Platform::StartProgram(LOCALISER_CORVEXSERVER_PROGRAM, options, pid), 0);
    EXPECT_TRUE(test_support::WaitUntil([&] { return !Platform::ProcessExists(pid); }, std::chrono::seconds(10)));
    if (Platform::ProcessExists(pid)) (void)Platform::TerminateProcess(pid);
  }
}

}  // namespace
