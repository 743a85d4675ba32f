// What the stand-in measuring server answers a client that holds it: the state
// after the handshake, acknowledgements and results of requests with their
// switches, and the settings archive both ways. Runs only inside the private
// network namespace.
#include <gtest/gtest.h>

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
using test_support::RecordedFrame;
using test_support::StandInClient;
using test_support::StandInServer;

// Serves both as a request under test and as the fence in AnswersUpToFence.
constexpr uint16_t kSubscribe = 1570;
const std::string kFullSettings =
    std::string(LOCALISER_FIXTURES) + "/CorvexSettings.full.xml";

// A body of a single 16-bit number, which the expected answers use for the state as well as for
// the id of a request.
std::vector<uint8_t> Id(uint16_t id) { return BodyBytes().U16(id).Bytes(); }

class CorvexServerRequests : public ::testing::Test {
protected:
  void SetUp() override {
    if (!test_support::InPrivateNetwork())
      GTEST_SKIP() << "runs in a private network namespace";
  }

  // The command frames the stand-in sent after the accept, up to the answer to
  // a subscription sent last as a fence (answered after everything due before
  // it).
  static std::vector<RecordedFrame>
  AnswersUpToFence(const StandInServer &server, StandInClient &client) {
    // The fence is recognised by its message number alone, so it does its work whether the server
    // acknowledges it or refuses it.
    const uint16_t fence =
        client.Send(kSubscribe, BodyBytes().U32(0).U16(1).Bytes());
    std::vector<RecordedFrame> answers;
    EXPECT_TRUE(test_support::WaitUntil([&] {
      // Each poll goes through the server's whole record again, so what the last poll gathered has
      // to be dropped or it would appear twice.
      answers.clear();
      for (const RecordedFrame &frame : server.Sent()) {
        // Leaving out class 1423 makes index 0 the first frame after the accept. The record starts
        // with the connection, so a second call on the same client also returns the answers of
        // earlier rounds.
        if (frame.channel != "command" || frame.classId == 1423)
          continue;
        // The answer to the fence ends the search and is not itself returned.
        if (frame.replyTo == fence)
          return true;
        answers.push_back(frame);
      }
      return false;
    }));
    // When the time runs out, the expectation above has failed, but the frames gathered so far are
    // still returned; callers therefore check the size before they index.
    return answers;
  }
};

struct Expected {
  int classId;
  bool replyToRequest; // reply-to is the request's number, else 0
  std::vector<uint8_t> body;
};

struct SwitchCase {
  const char *name;
  std::vector<std::string> options;
  std::vector<Expected> answers; // to queueStart with id 7
};

const std::string kChain = "158129\xA7wrong state";
// Split in two because a hex escape takes in every hex digit that follows: joined up, the C of
// Command would become part of the escape. The w in kChain is no hex digit and needs no split.
const std::string kBusy = "158128\xA7"
                          "Command processor is busy.";

// Every row begins with the state frame 1550, which comes without a request. Then follow the
// acknowledgement 1543, tied to the request, and the result 1545 or 1546, which carries the
// request's id in its body instead. When busy, a single 1544 takes the place of both.
const SwitchCase kSwitches[] = {
    {"plain",
     {},
     {{1550, false, Id(2)}, {1543, true, {}}, {1545, false, Id(7)}}},
    {"state",
     {"--state", "4"},
     {{1550, false, Id(4)}, {1543, true, {}}, {1545, false, Id(7)}}},
    {"failed",
     {"--result", "failed"},
     {{1550, false, Id(2)},
      {1543, true, {}},
      {1546, false, BodyBytes().U16(7).Text(kChain).Bytes()}}},
    {"failed with its own chain",
     {"--result", "failed", "--result-chain", "12\xA7x"},
     {{1550, false, Id(2)},
      {1543, true, {}},
      {1546, false, BodyBytes().U16(7).Text("12\xA7x").Bytes()}}},
    {"no result",
     {"--result", "none"},
     {{1550, false, Id(2)}, {1543, true, {}}}},
    {"result first",
     {"--result", "early"},
     {{1550, false, Id(2)}, {1545, false, Id(7)}, {1543, true, {}}}},
    {"another id",
     {"--result", "other-id"},
     {{1550, false, Id(2)}, {1543, true, {}}, {1545, false, Id(8)}}},
    {"no reply", {"--no-reply"}, {{1550, false, Id(2)}, {1545, false, Id(7)}}},
    {"busy",
     {"--busy"},
     {{1550, false, Id(2)}, {1544, true, BodyBytes().Text(kBusy).Bytes()}}},
};

TEST_F(CorvexServerRequests, SwitchesShapeWhatFollowsARequest) {
  for (const SwitchCase &c : kSwitches) {
    SCOPED_TRACE(c.name);
    // The switches are fixed when the server starts, so each case needs its own. Client and server
    // are destroyed at the end of the round, client first, before the next server starts.
    StandInServer server(c.options);
    StandInClient client(server);
    const uint16_t request = client.Send(1564, Id(7));
    const std::vector<RecordedFrame> answers = AnswersUpToFence(server, client);
    ASSERT_EQ(answers.size(), c.answers.size());
    for (size_t i = 0; i < answers.size(); ++i) {
      EXPECT_EQ(answers[i].classId, c.answers[i].classId) << i;
      // A frame that answers no request must carry 0 here, so a result wrongly tied to the
      // request's number is caught as well.
      EXPECT_EQ(answers[i].replyTo, c.answers[i].replyToRequest ? request : 0)
          << i;
      EXPECT_EQ(answers[i].body, c.answers[i].body) << i;
    }
  }
}

TEST_F(CorvexServerRequests,
       EveryQueuedRequestIsAcknowledgedThenAnsweredWithItsId) {
  StandInServer server({});
  StandInClient client(server);
  for (const uint16_t classId : {1564, 1565, 1566, 1567}) {
    SCOPED_TRACE(classId);
    // Gives each request an id of its own, 564 to 567, so a result left over from an earlier round
    // cannot pass for the current one.
    const uint16_t id = static_cast<uint16_t>(classId - 1000);
    const uint16_t request = client.Send(classId, Id(id));
    std::vector<RecordedFrame> answers = AnswersUpToFence(server, client);
    ASSERT_GE(answers.size(), 2u);
    // All rounds share one client, so the list grows. The first holds state, acknowledgement and
    // result; the second has these three, the first fence's answer and its own two, six in all.
    // Only the last two belong to this request, and the size check above keeps the subtraction
    // within the list.
    answers.erase(answers.begin(), answers.end() - 2);
    EXPECT_EQ(answers[0].classId, 1543);
    EXPECT_EQ(answers[0].replyTo, request);
    EXPECT_EQ(answers[1].classId, 1545);
    EXPECT_EQ(answers[1].body, Id(id));
  }
}

TEST_F(CorvexServerRequests, SubscriptionsAreAcknowledgedOrRefused) {
  for (const bool refuse : {false, true}) {
    StandInServer server(refuse
                             ? std::vector<std::string>{"--refuse-subscription"}
                             : std::vector<std::string>{});
    StandInClient client(server);
    const uint16_t request =
        client.Send(kSubscribe, BodyBytes().U32(2).U16(1).Bytes());
    const std::vector<RecordedFrame> answers = AnswersUpToFence(server, client);
    // The state frame comes first, so the answer to the subscription is at index 1.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].classId, refuse ? 1544 : 1543);
    EXPECT_EQ(answers[1].replyTo, request);
    EXPECT_EQ(answers[1].body, refuse ? BodyBytes().Text(kBusy).Bytes()
                                      : std::vector<uint8_t>{});
  }
}

TEST_F(CorvexServerRequests, GetSettingsIsAnsweredWithTheCompressedFile) {
  StandInServer server({"--settings", kFullSettings});
  StandInClient client(server);
  const uint16_t request = client.Send(1568, Id(0));
  const std::vector<RecordedFrame> answers = AnswersUpToFence(server, client);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].classId, 1552);
  EXPECT_EQ(answers[1].replyTo, request);
  EXPECT_LE(answers[1].body.size() + 8, 40000u);
  ASSERT_GE(answers[1].body.size(), 4u);
  // The length of the block is in bytes 2 and 3, low byte first: 0x34 and 0x12 make 0x1234, or
  // 4660, and the body must then be 4664 bytes long. The size check above makes these two bytes
  // readable.
  const size_t count = answers[1].body[2] | (answers[1].body[3] << 8);
  ASSERT_EQ(answers[1].body.size(), count + 4);
  const std::string block(answers[1].body.begin() + 4, answers[1].body.end());
  std::string text;
  ASSERT_EQ(KCodecZLib(9).Decode(text, block), 0);
  EXPECT_EQ(text, test_support::ReadFile(kFullSettings));
  std::string expected;
  // Decoding succeeds whatever level was used, so it cannot show the level. Compressing the same
  // text again at level 9 and comparing the blocks does.
  ASSERT_EQ(KCodecZLib(9).Encode(expected, text), 0);
  EXPECT_EQ(block, expected) << "level 9";
}

TEST_F(CorvexServerRequests, SettingsSentAreKeptBesideTheRecordAndAnswered) {
  StandInServer server({});
  StandInClient client(server);
  const std::string text = test_support::ReadFile(kFullSettings);
  std::string block;
  ASSERT_EQ(KCodecZLib(9).Encode(block, text), 0);
  const uint16_t request =
      client.Send(1569, BodyBytes().U16(0).Text(block).Bytes());
  const std::vector<RecordedFrame> answers = AnswersUpToFence(server, client);
  // State, acknowledgement and result, in that order. Unlike the request for the settings, which
  // is answered by the archive itself, sending them is acknowledged first.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[1].classId, 1543);
  EXPECT_EQ(answers[1].replyTo, request);
  EXPECT_EQ(answers[2].classId, 1545);
  EXPECT_EQ(answers[2].body, Id(0));
  // The file is read only after the result has been seen, and it holds the unpacked text, not the
  // block that was sent.
  EXPECT_EQ(test_support::ReadFile(server.Folder() / "received-settings.xml"),
            text);
}

} // namespace
