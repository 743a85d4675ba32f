#pragma once
// A CorvexTCPConnection whose client holds two scripted connections: the test feeds the
// server's frames and reads back what the client sent, frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Client/CorvexTCPConnection.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageBody.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"
#include "tests/support/ScriptedNetObject.h"

namespace corvex_client_test {

// The bytes of one server frame. Written byte by byte: the compiler draws a false
// array-bounds warning from a vector insert of a constant empty body.
inline std::vector<uint8_t> ServerFrame(uint16_t classId, uint16_t number, uint16_t replyTo,
                                        const std::vector<uint8_t>& body) {
  const auto total = static_cast<uint16_t>(body.size() + 8);
  std::vector<uint8_t> bytes;
  bytes.reserve(total);
  for (const uint16_t field : {total, classId, number, replyTo}) {
    bytes.push_back(static_cast<uint8_t>(field));
    bytes.push_back(static_cast<uint8_t>(field >> 8));
  }
  for (const uint8_t byte : body) bytes.push_back(byte);
  return bytes;
}

struct SentFrame {
  uint16_t classId;
  uint16_t number;
  std::vector<uint8_t> body;
};

inline std::vector<SentFrame> SplitFrames(const std::vector<uint8_t>& bytes) {
  std::vector<SentFrame> frames;
  std::size_t at = 0;
  const auto u16 = [&bytes](std::size_t i) { return static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)); };
  while (at + 8 <= bytes.size()) {
    const uint16_t total = u16(at);
    frames.push_back({u16(at + 2), u16(at + 4), {bytes.begin() + at + 8, bytes.begin() + at + total}});
    at += total;
  }
  return frames;
}

inline std::vector<uint8_t> U16(uint16_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// A text field: u16 length, then the bytes.
inline std::vector<uint8_t> TextField(const std::string& text) {
  // Byte by byte: GCC 12 under ThreadSanitizer takes the vector's range inserts here for
  // writes beyond the buffer that never happen.
  std::vector<uint8_t> bytes(2 + text.size());
  bytes[0] = static_cast<uint8_t>(text.size());
  bytes[1] = static_cast<uint8_t>(text.size() >> 8);
  for (size_t i = 0; i < text.size(); ++i) bytes[2 + i] = static_cast<uint8_t>(text[i]);
  return bytes;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The body a message encodes to.
inline std::vector<uint8_t> BodyOf(KMessage& message) {
  std::vector<uint8_t> body(message.GetBodyLength());
  KBodyWriter out(body.data(), body.size());
  EXPECT_EQ(message.Encode(out), 0);
  return body;
}

// The body of a settings message (1552 and 1569 share it): id 0, the text compressed.
inline std::vector<uint8_t> SettingsBody(const std::string& text) {
  KMessageCorvexClient2CorvexServer_setSettings message(0, text);
  return BodyOf(message);
}

// The codes of the dismissed-error events posted since the ring was last emptied.
inline std::vector<int32_t> DismissedCodes() {
  KLogger* logger = KLogger::Instance();
  std::vector<int32_t> codes;
  const uint32_t count = logger->IndexWord() >> 1;
  for (uint32_t slot = 0; slot < count; ++slot) {
    const KLoggerEvent event = logger->ReadEvent(slot);
    if (event.kind == KLogger::kDismissedError) codes.push_back(event.a);
  }
  return codes;
}

// Whether a dismissed-error event with the code was posted since the ring was last
// emptied.
inline bool Logged(int32_t code) {
  const std::vector<int32_t> codes = DismissedCodes();
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The server's chain text of entries (code, text).
inline std::string ServerChain(const std::vector<std::pair<int32_t, std::string>>& entries) {
  std::string text;
  for (const auto& [code, entryText] : entries) {
    if (!text.empty()) text += '\xA7';
    text += std::to_string(code) + '\xA7' + entryText;
  }
  return text;
}

class CountingErrorHandler : public CorvexErrorHandler {
 public:
  int OnError() override {
    ++calls;
    codes = test_support::ErrorCodes();
    return 0;
  }
  int calls = 0;
  std::vector<int32_t> codes;
};

class ScriptedConnection : public testing::Test {
 protected:
  static constexpr uint16_t kAck = 1543;

  ScriptedConnection() {
    RegisterCorvexLibClasses();
    auto commandObject = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
    auto dataObject = std::make_unique<test_support::ScriptedNetObject>(40000, 40000);
    command = commandObject.get();
    data = dataObject.get();
    nextNumber = static_cast<uint16_t>(command->GetMessageCounter() + 1);
    connection.GetClient().AcceptConnections(std::move(commandObject), std::move(dataObject));
  }

  // The reply to the next message the client sends.
  void FeedAck() { command->Feed(ServerFrame(kAck, 900, nextNumber++, {})); }
  void FeedResult(uint16_t id) { command->Feed(ServerFrame(1545, 901, 0, U16(id))); }
  void FeedFailedResult(uint16_t id, const std::string& chain) {
    command->Feed(ServerFrame(1546, 902, 0, Concat(U16(id), TextField(chain))));
  }
  std::vector<SentFrame> Sent() const { return SplitFrames(command->Sent()); }

  ClientIdentity identity{1, 2, "4.7.2.6354", "OCMM Localiser Driver", "2.0"};
  CountingErrorHandler errors;
  CorvexTCPConnection connection{identity, &errors};
  test_support::ScriptedNetObject* command = nullptr;
  test_support::ScriptedNetObject* data = nullptr;
  // The number the client's next message leaves under.
  uint16_t nextNumber = 0;
};

}  // namespace corvex_client_test
