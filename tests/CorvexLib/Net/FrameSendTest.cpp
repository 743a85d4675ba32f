// Sending frames: the header on the wire, the message counter, and the size limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "Platform/Net/TcpSocket.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ErrorCodes;
using test_support::ScriptedNetObject;

// A message whose body length is what the test says; it writes that many bytes of 0xEE.
class KSizedMessage : public KMessageNBytes {
 public:
  explicit KSizedMessage(uint32_t bodyLength) : m_bodyLength(bodyLength) {}
  uint32_t GetBodyLength() const override { return m_bodyLength; }
  // Writes byte by byte and stops at the first one the writer refuses, turning that into the
  // encoder's overflow result. The size limits are tested through GetBodyLength, which can claim a
  // huge body without one being written.
  int Encode(KBodyWriter& out) override {
    for (uint32_t i = 0; i < m_bodyLength; ++i)
      if (!out.PutU8(0xEE)) return EncodeOverflow();
    return 0;
  }

 private:
  uint32_t m_bodyLength;
};

TEST(FrameSend, AFreshTcpObjectPutsExactlyTheFrameOnTheWire) {
  Platform::TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  KNetObjectEthernetTCP transport("127.0.0.1", listener.Port(), 1024, 1024, true, 5, 0, 500, 500);
  ASSERT_TRUE(transport.IsOpen());
  Platform::TcpSocket peer;
  ASSERT_EQ(listener.Accept(peer, 5000), 0);

  KMessageUnsignedShort message;
  message.SetValue(0x1234);
  ASSERT_EQ(transport.Send(&message), 0);
  // A fresh counter stands at 1 and is advanced before use, so the first frame is number 2.
  EXPECT_EQ(message.GetMessageNumber(), 2);

  Bytes wire(10);
  size_t got = 0;
  bool readable = false, exceptional = false;
  // TCP may deliver the ten bytes in pieces, so reading goes on until they are complete, the peer
  // ends, or nothing is readable in time.
  while (got < wire.size() && peer.Readiness(5000, readable, exceptional) == 0 && readable) {
    size_t n = 0;
    ASSERT_EQ(peer.Receive(wire.data() + got, wire.size() - got, n), 0);
    if (n == 0) break;
    got += n;
  }
  EXPECT_EQ(wire, (Bytes{0x0A, 0x00, 0x9B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x34, 0x12}));
}

TEST(FrameSend, NumbersEachFrameIntoItsMessageAndKeepsTheReplyTo) {
  ScriptedNetObject transport(64, 64);
  KMessageString reply;
  reply.SetText("x");
  reply.SetReplyToNumber(0xBEEF);
  // This number must be overwritten by Send with the transport's own, whereas the reply-to number
  // set above must reach the wire unchanged, as 0xEF, 0xBE.
  reply.SetMessageNumber(77);
  ASSERT_EQ(transport.Send(&reply), 0);
  EXPECT_EQ(reply.GetMessageNumber(), 2);
  EXPECT_EQ(reply.GetReplyToNumber(), 0xBEEF);
  EXPECT_EQ(transport.Sent(), (Bytes{11, 0, 153, 0, 2, 0, 0xEF, 0xBE, 1, 0, 'x'}));

  ASSERT_EQ(transport.Send(&reply), 0);
  EXPECT_EQ(reply.GetMessageNumber(), 3);
}

TEST(FrameSend, AfterNumber65535ComesOneNeverZero) {
  ScriptedNetObject transport(64, 64);
  KMessageEmpty message;
  uint16_t previous = 1;
  // The first send is number 2, so 65534 sends end at 65535. The next number skips 0 and is 1.
  for (int i = 0; i < 65534; ++i) {
    ASSERT_EQ(transport.Send(&message), 0);
    previous = message.GetMessageNumber();
  }
  EXPECT_EQ(previous, 65535);
  ASSERT_EQ(transport.Send(&message), 0);
  EXPECT_EQ(message.GetMessageNumber(), 1);
  ASSERT_EQ(transport.Send(&message), 0);
  EXPECT_EQ(message.GetMessageNumber(), 2);
}

TEST(FrameSend, SizeLimitsRefuseBeforeAnythingIsBuiltOrCounted) {
  struct Case {
    uint32_t body;
    int32_t sendSize;
    int32_t result;
  };
  // The frame is the body plus 8 header bytes: 65528 gives 65536, one above the 16-bit total. A
  // body of 65536 would shrink to a total of 8 if cut to 16 bits, and 0xFFFFFFF8 plus 8 would wrap
  // to 0 in 32 bits; both must still be refused. With a send size of 100, a body of 92 fits
  // exactly and 93 does not.
  const Case cases[] = {
      {65528, 70000, 2114},      // one byte over a frame
      {65536, 70000, 2114},      // no wrap to a small frame
      {0xFFFFFFF8u, 70000, 2114},
      {100 - 8, 100, 0},         // exactly the send size
      {100 - 7, 100, 2102},      // one byte more
      {65527, 65535, 0},         // the largest frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ScriptedNetObject transport(c.sendSize, 64);
    KSizedMessage message(c.body);
    test_support::SeedErrorChain();
    EXPECT_EQ(transport.Send(&message), c.result);
    if (c.result == 0) {
      EXPECT_EQ(transport.Sent().size(), c.body + 8u);
      EXPECT_EQ(transport.GetMessageCounter(), 2);
    } else {
      // A refusal replaces the seeded chain, and neither the counter nor the message's number
      // moves, so the next frame leaves no gap.
      EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{c.result});
      EXPECT_TRUE(transport.Sent().empty());
      EXPECT_EQ(transport.GetMessageCounter(), 1);
      EXPECT_EQ(message.GetMessageNumber(), 0);
    }
  }
}

// The plain base message reports "not implemented" (1) when asked to encode, and Send puts its own
// 2103 after it.
TEST(FrameSend, AMessageThatCannotEncodeIsNotSent) {
  ScriptedNetObject transport(64, 64);
  KMessage base;
  EXPECT_EQ(transport.Send(&base), 2103);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1, 2103}));
  EXPECT_TRUE(transport.Sent().empty());
}

// The constructor does not throw when it can't connect; it leaves 4210 and 2201 in the chain and
// an object without a socket. Later calls on that object fail with their own codes, and the Send
// replaces the constructor's chain.
TEST(FrameSend, WithoutASocketTheSendFailsAtTheInterface) {
  // Nothing listens here for long: a port taken and given back.
  uint16_t port = 0;
  {
    Platform::TcpListener listener;
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    port = listener.Port();
  }
  KNetObjectEthernetTCP transport("127.0.0.1", port, 64, 64, false, 0, 20000, 500, 500);
  EXPECT_FALSE(transport.IsOpen());
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4210, 2201}));
  EXPECT_TRUE(transport.IsConnectionLost());
  KMessageEmpty message;
  EXPECT_EQ(transport.Send(&message), 2103);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{2207, 2103}));
  bool ready = true;
  EXPECT_EQ(transport.WaitForIncomingData(&ready), 2206);
  EXPECT_FALSE(ready);
}

}  // namespace
