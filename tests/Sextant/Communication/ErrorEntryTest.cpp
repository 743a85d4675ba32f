// Entering Error hides the server's toolbar through the settings it fetches and writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/CorvexLib/SettingsTexts.h"
#include "tests/Sextant/Communication/EngineFixture.h"
#include "tests/support/Exceptions.h"

namespace communication_test {
namespace {

using namespace corvex_client_test;

constexpr uint16_t kSetSettingsClass = 1569;

class ErrorEntry : public EngineFixture {
 protected:
  // A server whose toolbar is shown answers every fetch and accepts every write.
  void ServeSettings() {
    // The command connection exists only once the connect hook has made it, so the script is
    // installed from there, replacing the fake's default that refuses every settings fetch. Call
    // this before Connect.
    hooks.onConnect = [this](MOcmmCommunication&) {
      hooks.commandObject->onSend = [](test_support::ScriptedNetObject& object, const uint8_t* frame, int length) {
        // The request id sits in bytes 8 and 9, so a shorter frame is left unanswered. Fields are
        // little-endian: bytes 2 and 3 holding 0x21 0x06 read as 0x0621, which is 1569, a write.
        if (length < 10) return;
        const auto classId = static_cast<uint16_t>(frame[2] | (frame[3] << 8));
        const auto number = static_cast<uint16_t>(frame[4] | (frame[5] << 8));
        const auto requestId = static_cast<uint16_t>(frame[8] | (frame[9] << 8));
        if (classId == kGetSettingsClass) {
          CorvexSettings shown;
          object.Feed(ServerFrame(1552, 903, number, SettingsBody(settings_texts::Written(shown))));
        } else if (classId == kSetSettingsClass) {
          // A write gets two frames: the first echoes the request's number, the second has number
          // 0 and names the request by its id in the body.
          object.Feed(ServerFrame(1543, 906, number, {}));
          object.Feed(ServerFrame(1545, 907, 0, U16(requestId)));
        }
      };
    };
  }

  // Valid only after a scripted Connect; until then commandObject is null.
  std::vector<SentFrame> Sent() const { return SplitFrames(hooks.commandObject->Sent()); }
};

TEST_F(ErrorEntry, FetchesTheSettingsAndWritesThemWithTheToolbarHidden) {
  ServeSettings();
  engine->Connect(staticSettings, &driver);
  // Connecting sends no command, so both frames counted below come from the failed start.
  ASSERT_TRUE(Sent().empty());
  hooks.failing.insert(kStartHook);
  (void)test_support::CaughtFrom([&] { engine->StartMeasurement(Measurement(false), nullptr, nullptr); });
  ASSERT_EQ(engine->GetCurrentState(), IOcmmCommunicationStateMachine::kError);

  const std::vector<SentFrame> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].classId, kGetSettingsClass);
  EXPECT_EQ(sent[1].classId, kSetSettingsClass);
  KMessageCorvexServer2CorvexClient_sendSettings message;
  KValueCursor in(sent[1].body.data(), sent[1].body.size());
  ASSERT_EQ(message.Decode(in), 0);
  CorvexSettings written;
  ASSERT_EQ(settings_texts::ReadFrom(message.GetSettings(), written), 0);
  EXPECT_FALSE(written.ToolbarConfiguration.EnableToolbar);
  // The engine's own copy is left as it was.
  EXPECT_EQ(engine->GetServerSettings(), nullptr);
}

// Without ServeSettings the fake's refusal stands: the fetch fails at once, and no write follows
// it.
TEST_F(ErrorEntry, AServerThatCannotAnswerDoesNotStopTheMoveToError) {
  engine->Connect(staticSettings, &driver);
  hooks.failing.insert(kStartHook);
  (void)test_support::CaughtFrom([&] { engine->StartMeasurement(Measurement(false), nullptr, nullptr); });
  EXPECT_EQ(engine->GetCurrentState(), IOcmmCommunicationStateMachine::kError);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].classId, kGetSettingsClass);
}

}  // namespace
}  // namespace communication_test
