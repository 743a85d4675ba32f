// The cycles the stand-in measuring server streams on the data connection: only for
// the groups a client subscribed to, with the scripted values and consecutive
// timestamps, paced or as a flood that does not hold up the answers to requests. Runs
// only inside the private network namespace.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/CorvexLib/Connector/StandInClient.h"
#include "tests/CorvexLib/Connector/StandInServer.h"
#include "tests/support/PrivateNetwork.h"

namespace {

using test_support::BodyBytes;
using test_support::ReadFrame;
using test_support::ReadFrameOf;
using test_support::RecordedFrame;
using test_support::StandInClient;
using test_support::StandInServer;

// Starts a server with a --cycles text, subscribes over the command connection and checks what
// comes out of the data connection. Subscribe waits for its own acknowledgement, Next then takes
// one frame and has Decode turn it into a Cycle, and Silent shows that a stream has ended or was
// never subscribed to. A fresh server and client in each test keep subscriptions and timestamps
// from carrying over.
struct Cycle {
  uint32_t group = 0;
  uint16_t flags = 0;
  int32_t count = 0;
  uint8_t type = 0;
  std::array<double, 12> pose{};
  int32_t status = 0;
  uint32_t timestamp = 0;
};

// A one-record cycle as the stand-in writes it; false when the body is not one.
bool Decode(const RecordedFrame& frame, Cycle& cycle) {
  const std::vector<uint8_t>& body = frame.body;
  size_t at = 0;
  const auto take = [&](void* out, size_t size) {
    // The offset never passes the body size, so the subtraction cannot wrap; a field that does not
    // fit fails without moving it.
    if (body.size() - at < size) return false;
    std::memcpy(out, body.data() + at, size);
    at += size;
    return true;
  };
  // The fields lie without padding and are copied in host byte order: 4 + 2 + 4 + 1 = 11 bytes
  // before the optional parts. Members copied before a field that does not fit keep their new
  // values.
  if (frame.classId != 1549 || !take(&cycle.group, 4) || !take(&cycle.flags, 2) || !take(&cycle.count, 4) ||
      !take(&cycle.type, 1))
    return false;
  // A set bit adds its part, in this order: flags 0x0D = 1 + 4 + 8 gives 11 + 96 + 4 + 4 = 115
  // bytes, flags 0x08 gives 15.
  if ((cycle.flags & 1) != 0 && !take(cycle.pose.data(), 96)) return false;
  if ((cycle.flags & 4) != 0 && !take(&cycle.status, 4)) return false;
  if ((cycle.flags & 8) != 0 && !take(&cycle.timestamp, 4)) return false;
  // Left-over bytes fail too, so a body with a second record is not taken for one cycle.
  return at == body.size();
}

class CorvexServerCycles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  }
  // Sends 1570 and waits for its acknowledgement.
  static void Subscribe(StandInClient& client, uint32_t group, bool on) {
    const uint16_t number = client.Send(1570, BodyBytes().U32(group).U16(on ? 1 : 0).Bytes());
    RecordedFrame frame;
    // The acknowledgement of another request is passed over. A failing ASSERT leaves this helper
    // but not the test that called it.
    do {
      ASSERT_TRUE(ReadFrameOf(client.Command(), 1543, frame));
    } while (frame.replyTo != number);
  }
  static Cycle Next(StandInClient& client) {
    RecordedFrame frame;
    Cycle cycle;
    EXPECT_TRUE(ReadFrame(client.Data(), frame));
    EXPECT_TRUE(Decode(frame, cycle)) << frame.classId << " of " << frame.body.size() << " bytes";
    return cycle;
  }
  static bool Silent(StandInClient& client) {
    RecordedFrame frame;
    return !ReadFrame(client.Data(), frame, 300);
  }
};

TEST_F(CorvexServerCycles, OnlyTheSubscribedGroupGetsItsScriptedCycles) {
  StandInServer server({"--cycles", "group 2 rate 500 status 5 timestamp 41 count 5 pose 1 2 3 0 1 0 -1 0 0 0 0 1",
                        "--cycles", "group 1 rate 500"});
  StandInClient client(server);
  Subscribe(client, 0, true);  // no stream for group 0
  Subscribe(client, 2, true);
  for (uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Cycle cycle = Next(client);
    EXPECT_EQ(cycle.group, 2u);
    EXPECT_EQ(cycle.flags, 0x0D);
    EXPECT_EQ(cycle.count, 1);
    EXPECT_EQ(cycle.type, 3);
    EXPECT_EQ(cycle.pose, (std::array<double, 12>{1, 2, 3, 0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(cycle.status, 5);
    EXPECT_EQ(cycle.timestamp, 41 + i);
  }
  EXPECT_TRUE(Silent(client)) << "the count is reached and group 1 is not subscribed";
  EXPECT_TRUE(server.HasEntry("cycles-done"));
}

TEST_F(CorvexServerCycles, AStreamWithoutAGroupServesEachSubscribedGroupOnItsOwn) {
  StandInServer server({"--cycles", "rate 1000 count 3 flags 0x08 timestamp 7"});
  StandInClient client(server);
  Subscribe(client, 0, true);
  Subscribe(client, 1, true);
  std::vector<uint32_t> timestamps[3];
  // Two groups of three cycles; how they interleave is left open, so the timestamps are sorted by
  // group before they are compared.
  for (int i = 0; i < 6; ++i) {
    const Cycle cycle = Next(client);
    ASSERT_LT(cycle.group, 2u);
    EXPECT_EQ(cycle.flags, 0x08) << "a timestamp and no pose";
    timestamps[cycle.group].push_back(cycle.timestamp);
  }
  // One counter shared by both groups would have spread 7 to 12 over them.
  EXPECT_EQ(timestamps[0], (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(timestamps[1], (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_TRUE(Silent(client));
}

TEST_F(CorvexServerCycles, UnsubscribingPausesAStreamAndSubscribingAgainGoesOn) {
  StandInServer server({"--cycles", "group 0 rate 200"});
  StandInClient client(server);
  Subscribe(client, 0, true);
  uint32_t last = Next(client).timestamp;
  EXPECT_EQ(last, 0u);
  for (int i = 0; i < 2; ++i) {
    const uint32_t timestamp = Next(client).timestamp;
    EXPECT_EQ(timestamp, last + 1);
    last = timestamp;
  }
  Subscribe(client, 0, false);
  // What was on its way before the unsubscription still comes, then nothing.
  RecordedFrame frame;
  Cycle cycle;
  // The late cycles move last on as well, so the check after subscribing again starts from the
  // cycle really read last: if 5 comes late, the next must be 6, neither skipped nor repeated.
  while (ReadFrame(client.Data(), frame, 300)) {
    ASSERT_TRUE(Decode(frame, cycle));
    EXPECT_EQ(cycle.timestamp, last + 1);
    last = cycle.timestamp;
  }
  Subscribe(client, 0, true);
  EXPECT_EQ(Next(client).timestamp, last + 1);
}

TEST_F(CorvexServerCycles, AFloodSendsConsecutiveCyclesAndRequestsAreStillAnswered) {
  constexpr uint32_t kCount = 50000;
  // 50000 bodies of 115 bytes make 5.75 MB, which nobody takes off the connection until the
  // request below is answered.
  StandInServer server({"--cycles", "group 0 flood count " + std::to_string(kCount)});
  StandInClient client(server);
  Subscribe(client, 0, true);
  // Nobody reads the data connection yet: the flood fills it, and still the request
  // is answered.
  const uint16_t request = client.Send(1564, BodyBytes().U16(3).Bytes());
  RecordedFrame frame;
  ASSERT_TRUE(ReadFrameOf(client.Command(), 1543, frame));
  EXPECT_EQ(frame.replyTo, request);
  for (uint32_t i = 0; i < kCount; ++i) {
    Cycle cycle;
    ASSERT_TRUE(ReadFrame(client.Data(), frame));
    ASSERT_TRUE(Decode(frame, cycle));
    ASSERT_EQ(cycle.timestamp, i);
    ASSERT_EQ(cycle.flags, 0x0D);
    ASSERT_EQ(cycle.group, 0u);
  }
  EXPECT_TRUE(Silent(client));
}

}  // namespace
