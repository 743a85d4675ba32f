// What the stand-in measuring server does on its own once a client holds it: pushes,
// malformed frames and closings, read by a bare client straight off its sockets. Runs
// only inside the private network namespace.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ObjectLib/Codec/KCodecZLib.h"
#include "tests/CorvexLib/Connector/StandInClient.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateNetwork.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::BodyBytes;
using test_support::ReadBytes;
using test_support::ReadFrame;
using test_support::ReadFrameOf;
using test_support::RecordedFrame;
using test_support::StandInClient;
using test_support::StandInServer;

// Starts the server with scripted actions or closing options and compares what a bare client reads
// off the two connections with bytes built here. Tests that look at single frames first take the
// greeting with SkipGreeting, so that the next frame read is the scripted one. The case tables
// hold options and expected bytes, and each row gets a fresh server. Scripts that must be refused
// start the program directly, since no server would be there to connect to.
const std::string kFixtures = LOCALISER_FIXTURES;
// Built from kFixtures and so defined after it: strings at namespace scope in one file are
// initialised in the order of their definitions.
const std::string kSettings = kFixtures + "/CorvexSettings.full.xml";
const std::string kHardware = kFixtures + "/CorvexHardwareConfiguration.xml";

class CorvexServerScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  }
  // The accept and the first state change, which come before anything scripted.
  static void SkipGreeting(StandInClient& client) {
    RecordedFrame frame;
    ASSERT_TRUE(ReadFrameOf(client.Command(), 1423, frame));
    ASSERT_TRUE(ReadFrameOf(client.Command(), 1550, frame));
  }
};

// The body expected for a pushed 1552: a zero id, then the settings file compressed at level 9.
// The comparison is byte for byte, so another compression level in the server would fail it even
// with the same text inside.
std::vector<uint8_t> CompressedSettings() {
  std::string block;
  EXPECT_EQ(KCodecZLib(9).Encode(block, test_support::ReadFile(kSettings)), 0);
  return BodyBytes().U16(0).Text(block).Bytes();
}

struct PushCase {
  const char* name;
  std::vector<std::string> options;
  int classId;
  std::vector<uint8_t> body;
};

TEST_F(CorvexServerScript, EachPushReachesTheClientWithItsBody) {
  // The options may give the section sign as UTF-8, C2 A7, while the body carries the single byte
  // A7. The literals are split after the escape because a hex escape takes in every hex digit that
  // follows: in "\xA7" "a" the letter would otherwise become part of the escape, and so would the
  // C of "Command".
  const PushCase cases[] = {
      {"state", {"--action", "push 1550 7"}, 1550, BodyBytes().U16(7).Bytes()},
      {"spontaneous error", {"--action", "push 1551 12\xC2\xA7" "a\xC2\xA7" "34\xC2\xA7" "b"}, 1551,
       BodyBytes().Text("12\xA7" "a\xA7" "34\xA7" "b").Bytes()},
      {"settings", {"--settings", kSettings, "--action", "push 1552"}, 1552, CompressedSettings()},
      {"button", {"--action", "push 1553 0xFFFFFFFF"}, 1553, BodyBytes().U32(0xFFFFFFFF).Bytes()},
      {"hardware", {"--action", "push 1554 " + kHardware}, 1554,
       BodyBytes().Text(test_support::ReadFile(kHardware)).Bytes()},
      {"error", {"--action", "push 1544 158128\xA7" "Command processor is busy."}, 1544,
       BodyBytes().Text("158128\xA7" "Command processor is busy.").Bytes()},
      {"disconnect", {"--action", "push 1542"}, 1542, {}},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    StandInServer server(c.options);
    StandInClient client(server);
    // With the greeting read, the plain ReadFrame below also proves that nothing else is sent
    // ahead of the push.
    SkipGreeting(client);
    RecordedFrame frame;
    ASSERT_TRUE(ReadFrame(client.Command(), frame));
    EXPECT_EQ(frame.classId, c.classId);
    EXPECT_EQ(frame.replyTo, 0);
    EXPECT_EQ(frame.body, c.body);
  }
}

TEST_F(CorvexServerScript, DisconnectIsFollowedByClosingBothConnections) {
  // The button event stands after the disconnect in the script, so it would show up in the
  // server's record if the script ran on past the closing.
  StandInServer server({"--action", "after 100 push 1542", "--action", "after 100 push 1553 1"});
  StandInClient client(server);
  RecordedFrame frame;
  ASSERT_TRUE(ReadFrameOf(client.Command(), 1542, frame));
  EXPECT_TRUE(test_support::PeerCloses(client.Command()));
  EXPECT_TRUE(test_support::PeerCloses(client.Data()));
  for (const RecordedFrame& sent : server.Sent()) EXPECT_NE(sent.classId, 1553) << "sent after the closing";
}

TEST_F(CorvexServerScript, AScriptFileRunsItsLinesInOrderEachAfterTheLastOne) {
  test_support::TempFolder folder;
  const auto script = folder.Path() / "script.txt";
  test_support::WriteFile(script,
                          "# a button, then an error chain 300 ms later\n"
                          "\n"
                          "push 1553 1\n"
                          "after 300 push 1551 12\xC2\xA7x\n"
                          "push 1553 2\n");
  StandInServer server({"--script", script.string()});
  StandInClient client(server);
  SkipGreeting(client);
  std::vector<RecordedFrame> frames(3);
  std::vector<std::chrono::steady_clock::time_point> arrived;
  for (RecordedFrame& frame : frames) {
    ASSERT_TRUE(ReadFrame(client.Command(), frame));
    arrived.push_back(std::chrono::steady_clock::now());
  }
  EXPECT_EQ(frames[0].body, BodyBytes().U32(1).Bytes());
  EXPECT_EQ(frames[1].body, BodyBytes().Text("12\xA7x").Bytes());
  EXPECT_EQ(frames[2].body, BodyBytes().U32(2).Bytes());
  // The times are taken when the test reads the frames. A late read of the first one shortens the
  // measured gap, so 250 ms is asked for where the script says 300.
  EXPECT_GE(arrived[1] - arrived[0], std::chrono::milliseconds(250)) << "the delay counts from the line before";
}

TEST_F(CorvexServerScript, ABadScriptEndsTheProgramBeforeItListens) {
  for (const char* line : {"push 1549", "after x push 1553 1", "malformed command odd", "push 1553", "wave",
                           "push 1554 /no/such/file"}) {
    SCOPED_TRACE(line);
    int pid = 0;
    // Starting succeeds even with a bad line, because the program looks at its arguments only once
    // it runs. The refusal therefore shows as the process ending within 10 s; its exit code is not
    // looked at.
    ASSERT_EQ(Platform::StartProgram(LOCALISER_CORVEXSERVER_PROGRAM, {"--lifetime", "30", "--action", line}, pid), 0);
    EXPECT_TRUE(test_support::WaitUntil([&] { return !Platform::ProcessExists(pid); }, std::chrono::seconds(10)));
    if (Platform::ProcessExists(pid)) (void)Platform::TerminateProcess(pid);
  }
}

// The bytes of each malformed kind with its message number.
std::vector<uint8_t> Header(uint16_t total, uint16_t classId, uint16_t number) {
  // Eight bytes in all. The total is written as given and not worked out from the bytes, which
  // lets a case announce a length that it does not send.
  return BodyBytes().U16(total).U16(classId).U16(number).U16(0).Bytes();
}

struct MalformedCase {
  const char* kind;
  std::vector<uint8_t> (*bytes)(uint16_t number);
  bool silentAfter;
};

const MalformedCase kMalformed[] = {
    {"unregistered", [](uint16_t n) { return Header(8, 15000, n); }, false},
    {"length",
     [](uint16_t n) {
       // The total of 10 agrees with the bytes sent, 8 + 2, but the other 1553 bodies in these
       // tests hold four bytes.
       std::vector<uint8_t> bytes = Header(10, 1553, n);
       bytes.insert(bytes.end(), {0xFF, 0xFF});
       return bytes;
     },
     false},
    {"short", [](uint16_t n) { return Header(6, 1553, n); }, false},
    {"long",
     [](uint16_t n) {
       // The new size counts the header, so 39993 zeros follow its 8 bytes.
       std::vector<uint8_t> bytes = Header(40001, 1553, n);
       bytes.resize(40001, 0);
       return bytes;
     },
     false},
    {"half",
     [](uint16_t n) {
       // Announces 12 bytes and keeps 6, so even the header is cut short.
       std::vector<uint8_t> bytes = Header(12, 1553, n);
       bytes.resize(6);
       return bytes;
     },
     true},
};

TEST_F(CorvexServerScript, MalformedFramesArriveAsTheirBytesOnEitherConnection) {
  for (const bool data : {false, true}) {
    for (const MalformedCase& c : kMalformed) {
      SCOPED_TRACE(std::string(data ? "data " : "command ") + c.kind);
      // On the command connection a button event follows, which a half frame withholds.
      StandInServer server({"--action", std::string("malformed ") + (data ? "data " : "command ") + c.kind,
                            "--action", "push 1553 9"});
      StandInClient client(server);
      if (!data) SkipGreeting(client);
      Platform::TcpSocket& socket = data ? client.Data() : client.Command();
      // Each connection numbers its own frames: on the command connection the accept and the first
      // state took 1 and 2, on the data connection nothing came before.
      const std::vector<uint8_t> expected = c.bytes(data ? 1 : 3);
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(ReadBytes(socket, expected.size(), bytes));
      EXPECT_EQ(bytes, expected);
      if (data) continue;
      bytes.clear();
      if (c.silentAfter) {
        EXPECT_FALSE(ReadBytes(socket, 1, bytes, 300)) << "nothing may follow half a frame";
        EXPECT_TRUE(bytes.empty());
      } else {
        // The malformed bytes were read to their exact count, so the stream stands at the start of
        // the next frame and can be parsed again.
        RecordedFrame frame;
        ASSERT_TRUE(ReadFrame(socket, frame));
        EXPECT_EQ(frame.classId, 1553);
        EXPECT_EQ(frame.body, BodyBytes().U32(9).Bytes());
      }
    }
  }
}

TEST_F(CorvexServerScript, ClosesBothConnectionsAfterATimeOrTheNthRequest) {
  {
    SCOPED_TRACE("after 200 ms");
    StandInServer server({"--close-after", "200"});
    StandInClient client(server);
    EXPECT_TRUE(test_support::PeerCloses(client.Command()));
    EXPECT_TRUE(test_support::PeerCloses(client.Data()));
  }
  {
    SCOPED_TRACE("at the second request");
    StandInServer server({"--close-after-requests", "2"});
    StandInClient client(server);
    const uint16_t first = client.Send(1564, BodyBytes().U16(1).Bytes());
    RecordedFrame frame;
    ASSERT_TRUE(ReadFrameOf(client.Command(), 1543, frame));
    EXPECT_EQ(frame.replyTo, first);
    const uint16_t second = client.Send(1566, BodyBytes().U16(2).Bytes());
    EXPECT_TRUE(test_support::PeerCloses(client.Command()));
    EXPECT_TRUE(test_support::PeerCloses(client.Data()));
    // The closed sockets cannot tell whether an answer was attempted, so the server's own record
    // is searched for a reply to the second request.
    for (const RecordedFrame& sent : server.Sent()) EXPECT_NE(sent.replyTo, second) << "the n-th request is not answered";
    // The server is free again for the next client.
    StandInClient next(server);
    EXPECT_TRUE(ReadFrameOf(next.Command(), 1550, frame));
  }
}

}  // namespace
