// Receiving frames through the ring: a table of byte scripts a peer might send, then
// what the caller's message pointer gets, and the real TCP and UDP objects on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "CorvexLib/Net/KNetObjectEthernetUDP.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "Platform/Threads/Thread.h"
#include "tests/CorvexLib/Net/TcpPeerFixture.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ErrorCodes;
using test_support::Frame;
using test_support::ScriptChunk;
using test_support::ScriptedNetObject;

// Ten bytes in total: an eight-byte header and a two-byte body with the low byte first, so 0x34,
// 0x12 reads as 0x1234. The slices 0 to 5 and 5 to 10 used below therefore cut it inside the
// header.
const Bytes kShort = Frame(155, 3, 0, {0x34, 0x12});      // KMessageUnsignedShort 0x1234
// Eleven bytes: eight of header, then a two-byte text length of 1, low byte first, and the one
// character.
const Bytes kText = Frame(153, 4, 3, {0x01, 0x00, 'a'});  // KMessageString "a", reply to 3

// Puts frames back to back with nothing between them, which is how a stream delivers them, so that
// one scripted read can hold more than one frame.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Takes the half-open range from `from` up to but not including `to`: Slice(kText, 3, 9) is bytes
// 3 to 8. There is no range check, so `to` must not exceed the size.
Bytes Slice(const Bytes& bytes, size_t from, size_t to) { return Bytes(bytes.begin() + from, bytes.begin() + to); }

// One Receive call: its result, the class delivered (0: none), the chain it leaves
// (empty: the seeded chain untouched), whether the socket was closed, and how many
// socket reads have happened once it returns.
struct Call {
  int32_t result;
  uint16_t classId;
  std::vector<int32_t> chain;
  bool closed;
  // A negative value means the count is not compared. The case of five header bytes followed by
  // silence uses -1, since the number of reads made before the timeout depends on timing.
  int readsAfter;
};

struct ReceiveCase {
  const char* name;
  std::vector<ScriptChunk> script;
  // The calls run in order on one transport, so each begins with whatever bytes the previous one
  // left buffered.
  std::vector<Call> calls;
  // False stands for a byte stream, where frames may be split or joined across reads; true makes
  // each chunk a datagram of its own.
  bool datagrams = false;
};

// With no bytes this yields the same chunk as kPeerEnd. In the datagram case that is intended:
// there an empty read is an empty datagram, expected to give 2107 with the socket left open, not a
// closed peer.
ScriptChunk Bytes_(Bytes bytes) { return {std::move(bytes), 0}; }
ScriptChunk Fails(int32_t code) { return {{}, code}; }
const ScriptChunk kPeerEnd{{}, 0};
// Has a nonzero result, so it is fed as a failure, yet a receiver in the middle of a frame is
// expected to go on reading: five bytes, two of these and the last five bytes make the four reads
// of that case.
const ScriptChunk kNothingYet{{}, kVelaWouldBlock};

// The limits come from a receive size of 64 and a header of 8 bytes. Totals 0 and 7 are smaller
// than the header, so there is no next frame to move on to and the socket is closed; 65 is one
// above the receive size and is refused as 2117. A total that is plausible but wrong for its
// class, such as 11 for class 155, which needs 10, costs only that frame: the call gives 2107, the
// socket stays open and the next call delivers the next frame.
const ReceiveCase kCases[] = {
    {"two frames in one read: the second without a socket read",
     {Bytes_(Join({kShort, kText}))},
     {{0, 155, {}, false, 1}, {0, 153, {}, false, 1}, {0, 0, {}, false, 2}}},
    {"a frame split over reads is assembled",
     {Bytes_(Slice(kText, 0, 3)), Bytes_(Slice(kText, 3, 9)), Bytes_(Slice(kText, 9, 11))},
     {{0, 153, {}, false, 3}}},
    {"the rest of a begun frame is waited for",
     {Bytes_(Slice(kShort, 0, 5)), kNothingYet, kNothingYet, Bytes_(Slice(kShort, 5, 10))},
     {{0, 155, {}, false, 4}}},
    {"nothing there", {}, {{0, 0, {}, false, 1}}},
    {"five header bytes then silence", {Bytes_(Slice(kShort, 0, 5))}, {{2115, 0, {2115}, true, -1}}},
    {"a class id that is no class: skipped, then the next frame",
     {Bytes_(Join({Frame(15000, 1, 0, {9, 9}), kShort}))},
     {{2100, 0, {2100}, false, 1}, {0, 155, {}, false, 1}}},
    {"a class that is no message: skipped",
     {Bytes_(Join({Frame(10, 1, 0, {}), kShort}))},
     {{2100, 0, {2100}, false, 1}, {0, 155, {}, false, 1}}},
    {"a length that does not match the body: skipped, then the next frame",
     {Bytes_(Join({Frame(155, 1, 0, {1, 2, 3}), kShort}))},
     {{2107, 0, {2107}, false, 1}, {0, 155, {}, false, 1}}},
    {"a byte array received with a body",
     {Bytes_(Join({Frame(158, 1, 0, {1, 2}), Frame(158, 2, 0, {})}))},
     {{2107, 0, {2107}, false, 1}, {0, 158, {}, false, 1}}},
    {"a text running past its frame: a decoding failure, then the next frame",
     {Bytes_(Join({Frame(153, 1, 0, {5, 0, 'a'}), kShort}))},
     {{2105, 0, {2107, 2105}, false, 1}, {0, 155, {}, false, 1}}},
    {"the peer closed", {kPeerEnd}, {{2111, 0, {2111}, true, 1}}},
    {"a frame, then the peer closed", {Bytes_(kShort), kPeerEnd}, {{0, 155, {}, false, 1}, {2111, 0, {2111}, true, 2}}},
    {"a total of 0 can never be skipped", {Bytes_(Frame(155, 1, 0, {}, 0))}, {{2107, 0, {2107}, true, 1}}},
    {"a total of 7 can never be skipped", {Bytes_(Frame(155, 1, 0, {}, 7))}, {{2107, 0, {2107}, true, 1}}},
    {"a total above the receive size is refused at once",
     {Bytes_(Frame(155, 1, 0, {}, 65))},
     {{2117, 0, {2117}, true, 1}}},
    {"a socket failure", {Fails(4024)}, {{2105, 0, {4024, 2105}, true, 1}}},
    {"datagrams: a wrong length is dropped whole, the next comes intact",
     {Bytes_(Frame(155, 1, 0, {1, 2}, 11)), Bytes_(kShort)},
     {{2107, 0, {2107}, false, 1}, {0, 155, {}, false, 2}},
     true},
    {"datagrams: shorter than a header, or empty, is dropped whole",
     {Bytes_({1, 2, 3}), Bytes_({}), Bytes_(kText)},
     {{2107, 0, {2107}, false, 1}, {2107, 0, {2107}, false, 2}, {0, 153, {}, false, 3}},
     true},
};

TEST(FrameReceive, ByteScriptsFromAPeer) {
  RegisterCorvexLibClasses();
  for (const ReceiveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ScriptedNetObject transport(64, 64, 50, c.datagrams);
    for (const ScriptChunk& chunk : c.script) {
      // The result has to be tested before the bytes, because a failure chunk has no bytes either
      // and would otherwise be fed as the end of the peer.
      if (chunk.result != 0) transport.FeedFailure(chunk.result);
      else if (chunk.bytes.empty()) transport.FeedPeerEnd();
      else transport.Feed(chunk.bytes);
    }
    for (size_t i = 0; i < c.calls.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      const Call& call = c.calls[i];
      // Seeded anew before each call, so a successful Receive can be shown to leave the chain
      // alone (424242 is still there), and a failed one to replace it instead of adding to it.
      test_support::SeedErrorChain();
      KMessage* message = nullptr;
      EXPECT_EQ(transport.Receive(&message), call.result);
      // A delivered message belongs to the caller. Taking it over at once frees it whatever the
      // checks below find, and a null pointer is harmless here.
      std::unique_ptr<KMessage> owned(message);
      EXPECT_EQ(message != nullptr ? message->GetClassID() : 0, call.classId);
      EXPECT_EQ(ErrorCodes(), call.chain.empty() ? std::vector<int32_t>{424242} : call.chain);
      EXPECT_EQ(transport.Closed(), call.closed);
      if (call.readsAfter >= 0) {
        EXPECT_EQ(transport.ReadCount(), call.readsAfter);
      }
    }
  }
}

TEST(FrameReceive, DeliversTheHeadersNumbersAndTheDecodedBody) {
  RegisterCorvexLibClasses();
  ScriptedNetObject transport(64, 64);
  transport.Feed(kText);
  KMessage* message = nullptr;
  ASSERT_EQ(transport.Receive(&message), 0);
  std::unique_ptr<KMessage> owned(message);
  auto* text = dynamic_cast<KMessageString*>(message);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "a");
  EXPECT_EQ(text->GetMessageNumber(), 4);
  EXPECT_EQ(text->GetReplyToNumber(), 3);
}

// The first Receive finds a message of class 155 waiting and fills it in place; the second finds
// the same object, but the frame is of class 153, so the pointer is moved to a new object. Only
// that second object is owned by a unique_ptr, as `mine` lives on the stack.
TEST(FrameReceive, APreallocatedMessageOfTheFramesClassIsFilledOneOfAnotherReplaced) {
  RegisterCorvexLibClasses();
  ScriptedNetObject transport(64, 64);
  transport.Feed(Join({kShort, kText}));

  KMessageUnsignedShort mine;
  KMessage* message = &mine;
  ASSERT_EQ(transport.Receive(&message), 0);
  EXPECT_EQ(message, &mine);
  EXPECT_EQ(mine.GetValue(), 0x1234);
  EXPECT_EQ(mine.GetMessageNumber(), 3);

  ASSERT_EQ(transport.Receive(&message), 0);
  std::unique_ptr<KMessage> replacement(message);
  EXPECT_NE(message, &mine);
  EXPECT_EQ(message->GetClassID(), 153);
  EXPECT_EQ(mine.GetValue(), 0x1234);  // the former object is the caller's, untouched
}

// The body has three bytes where class 155 needs two, so the frame is rejected with 2107 and the
// pointer still names the caller's own object, not null or a half-filled message.
TEST(FrameReceive, AFailedFrameLeavesTheCallersPointerAsItWas) {
  RegisterCorvexLibClasses();
  ScriptedNetObject transport(64, 64);
  transport.Feed(Frame(155, 1, 0, {1, 2, 3}));
  KMessageString mine;
  KMessage* message = &mine;
  EXPECT_EQ(transport.Receive(&message), 2107);
  EXPECT_EQ(message, &mine);
}

// Many frames of every size in uneven reads through a ring of small receive size: each
// comes out whole, in order, and the ring never holds more than one receive size.
TEST(FrameReceive, ALongRunInUnevenReadsComesOutWholeAndInOrder) {
  RegisterCorvexLibClasses();
  ScriptedNetObject transport(64, 40);
  Bytes stream;
  std::vector<std::string> texts;
  for (int i = 0; i < 600; ++i) {
    // Lengths run from 0 to 30, so the largest frame is 8 + 2 + 30 = 40 bytes, exactly the receive
    // size given above. Longer texts would be refused instead of delivered.
    const std::string text(static_cast<size_t>(i % 31), static_cast<char>('a' + i % 26));
    texts.push_back(text);
    Bytes body(2 + text.size(), 0);
    // Only the low byte of the two-byte length is set; the high byte stays 0, which is enough for
    // lengths up to 30.
    body[0] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), body.begin() + 2);
    const Bytes frame = Frame(153, static_cast<uint16_t>(i), 0, body);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  uint32_t seed = 7;
  for (size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    // Read sizes lie between 1 and 90 and are cut to what is left of the stream. The fixed seed
    // gives the same sizes on each run: the first is 1 + 52332 % 90 = 43 bytes, which is more than
    // the ring may hold and covers three frames plus ten bytes of the fourth.
    const size_t size = std::min<size_t>(stream.size() - at, 1 + (seed >> 16) % 90);
    transport.Feed(Slice(stream, at, at + size));
    at += size;
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    KMessage* message = nullptr;
    ASSERT_EQ(transport.Receive(&message), 0) << i;
    std::unique_ptr<KMessage> owned(message);
    ASSERT_NE(message, nullptr) << i;
    EXPECT_EQ(static_cast<KMessageString*>(message)->GetText(), texts[i]);
    EXPECT_EQ(message->GetMessageNumber(), i);
    EXPECT_LE(transport.GetBufferedByteCount(), 40);
  }
  // With the stream used up, a further call must report "nothing there", result 0 and no message,
  // which also shows that no stray bytes were left behind.
  KMessage* none = nullptr;
  EXPECT_EQ(transport.Receive(&none), 0);
  EXPECT_EQ(none, nullptr);
}

// A TCP object connected to a listener of the test, which plays the peer.
class TcpPeer : public corvex_net_test::TcpPeerFixture {
 protected:
  // Polls as the client's pump does until something other than "nothing there" comes.
  int PollReceive(KMessage** message) {
    // Gives up after 2000 tries with a sleep of 1 ms between them and then returns 0 with no
    // message, so a caller expecting a frame has to check the pointer as well. The pointer must be
    // null on entry, or the first try counts as a delivery.
    for (int i = 0; i < 2000; ++i) {
      const int result = transport->Receive(message);
      if (result != 0 || *message != nullptr) return result;
      Platform::SleepMs(1);
    }
    return 0;
  }
};

TEST_F(TcpPeer, AFrameFromThePeerArrives) {
  PeerSends(kShort);
  KMessage* message = nullptr;
  ASSERT_EQ(PollReceive(&message), 0);
  std::unique_ptr<KMessage> owned(message);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(static_cast<KMessageUnsignedShort*>(message)->GetValue(), 0x1234);
  EXPECT_FALSE(transport->IsConnectionLost());
  // Starts as true so that the false expected below can only have been written by the call.
  bool ready = true;
  EXPECT_EQ(transport->WaitForIncomingData(&ready), 0);
  EXPECT_FALSE(ready);
}

TEST_F(TcpPeer, APeerThatClosesIsALostConnection) {
  peer.Close();
  KMessage* message = nullptr;
  EXPECT_EQ(PollReceive(&message), 2111);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{2111});
  EXPECT_TRUE(transport->IsConnectionLost());
}

TEST_F(TcpPeer, HalfAHeaderThenSilenceTimesOutAndLosesTheConnection) {
  PeerSends(Slice(kShort, 0, 5));
  KMessage* message = nullptr;
  EXPECT_EQ(PollReceive(&message), 2115);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{2115});
  EXPECT_TRUE(transport->IsConnectionLost());
}

// A reset, unlike an orderly close, is a socket error. The chain lists the cause first: 4024 from
// the system, 4208 from the TCP socket, 2105 from the network object. The scripted failure above
// lacks 4208 because no real socket takes part.
TEST_F(TcpPeer, AResetPeerIsALostConnection) {
  peer.AbortiveClose();
  KMessage* message = nullptr;
  EXPECT_EQ(PollReceive(&message), 2105);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4024, 4208, 2105}));
  EXPECT_TRUE(transport->IsConnectionLost());
}

// A UDP object and a plain datagram socket of the test, both on loopback.
class UdpPeer : public ::testing::Test {
 protected:
  // The peer is bound first, to port 0, so that the system picks a free port, which the transport
  // then takes as its destination. The peer is made non-blocking so that a test can poll it
  // without hanging.
  void SetUp() override {
    RegisterCorvexLibClasses();
    ASSERT_EQ(peer.Create(), 0);
    ASSERT_EQ(peer.Bind("127.0.0.1", 0), 0);
    ASSERT_EQ(peer.SetBlocking(false), 0);
    transport = std::make_unique<KNetObjectEthernetUDP>(256, 64, "127.0.0.1", peer.LocalPort());
    ASSERT_TRUE(transport->IsOpen());
  }

  void PeerSends(const Bytes& bytes) {
    size_t sent = 0;
    ASSERT_EQ(peer.SendTo(bytes.data(), bytes.size(), "127.0.0.1", transport->GetLocalPort(), sent), 0);
  }

  int PollReceive(KMessage** message) {
    for (int i = 0; i < 2000; ++i) {
      const int result = transport->Receive(message);
      if (result != 0 || *message != nullptr) return result;
      Platform::SleepMs(1);
    }
    return 0;
  }

  Platform::UdpSocket peer;
  std::unique_ptr<KNetObjectEthernetUDP> transport;
};

// The expected bytes are four 16-bit header fields, low byte first: total 10, class 155 (0x9B),
// number 2 and reply-to 0, followed by the value 0x1234.
TEST_F(UdpPeer, OneSendIsOneDatagramToTheAddressAndPort) {
  KMessageUnsignedShort message;
  message.SetValue(0x1234);
  ASSERT_EQ(transport->Send(&message), 0);
  Bytes datagram(64);
  size_t received = 0;
  std::string from;
  uint16_t fromPort = 0;
  // Starts as "would block" so that the loop is entered; a different error ends it at once and
  // fails the ASSERT.
  Platform::WinError result = Platform::kWsaeWouldBlock;
  for (int i = 0; i < 2000 && result == Platform::kWsaeWouldBlock; ++i) {
    result = peer.ReceiveFrom(datagram.data(), datagram.size(), received, from, fromPort);
    if (result != 0) Platform::SleepMs(1);
  }
  ASSERT_EQ(result, 0);
  datagram.resize(received);
  EXPECT_EQ(datagram, (Bytes{0x0A, 0x00, 0x9B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x34, 0x12}));
  EXPECT_EQ(fromPort, transport->GetLocalPort());
}

TEST_F(UdpPeer, AWrongLengthIsDroppedWholeAndTheNextDatagramComesIntact) {
  PeerSends(Frame(155, 1, 0, {1, 2}, 11));
  PeerSends(kShort);
  KMessage* message = nullptr;
  EXPECT_EQ(PollReceive(&message), 2107);
  EXPECT_EQ(message, nullptr);
  EXPECT_FALSE(transport->IsConnectionLost());
  ASSERT_EQ(PollReceive(&message), 0);
  std::unique_ptr<KMessage> owned(message);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(static_cast<KMessageUnsignedShort*>(message)->GetValue(), 0x1234);
  EXPECT_EQ(transport->GetSenderAddress(), "127.0.0.1");
  EXPECT_EQ(transport->GetSenderPort(), peer.LocalPort());
}

// The frame is 8 + 100 = 108 bytes against a receive size of 64. The result is 2105, as after a
// TCP reset, but here the connection is not lost: the datagram is gone as a whole and the next one
// starts cleanly.
TEST_F(UdpPeer, AnOversizeDatagramIsNeverDeliveredAndTheNextOneIs) {
  Bytes big = Frame(158, 1, 0, Bytes(100, 7));
  PeerSends(big);
  PeerSends(Frame(155, 1, 0, {0x34, 0x12}, 10));
  KMessage* message = nullptr;
  EXPECT_EQ(PollReceive(&message), 2105);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4010, 4303, 2105}));
  EXPECT_FALSE(transport->IsConnectionLost());
  ASSERT_EQ(PollReceive(&message), 0);
  std::unique_ptr<KMessage> owned(message);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(static_cast<KMessageUnsignedShort*>(message)->GetValue(), 0x1234);
}

// Result 1 is the "not implemented" code, and `ready` is still set to false, so a caller that
// looks only at the flag does not go on to read.
TEST_F(UdpPeer, WaitingForDataIsNotAvailableOnDatagrams) {
  bool ready = true;
  EXPECT_EQ(transport->WaitForIncomingData(&ready), 1);
  EXPECT_FALSE(ready);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1});
}

}  // namespace
