// The generic messages: their bodies byte for byte, what a receiver decodes from them,
// the base class's refusals and the byte-array message's growth.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/support/ErrorChain.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Encoded;
using test_support::ErrorChain;
using test_support::ErrorCodes;

// Registration happens once, before the first test, because the round trip below makes its
// receivers from nothing but a class ID.
class GenericMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
};


struct EncodingCase {
  const char* name;
  // A factory rather than a message: the table is built during static initialisation, before the
  // classes are registered, so each message is made only when a test calls for it.
  std::function<std::unique_ptr<KMessage>()> make;
  Bytes body;
};

// Numbers travel low byte first, and a text is a 16-bit byte count followed by its bytes, with no
// terminator. "abc" thus becomes 03 00 61 62 63, and an empty text is the bare count 00 00.
const EncodingCase kEncodings[] = {
    {"text abc",
     [] {
       auto m = std::make_unique<KMessageString>();
       m->SetText("abc");
       return m;
     },
     {0x03, 0x00, 0x61, 0x62, 0x63}},
    {"empty text", [] { return std::make_unique<KMessageString>(); }, {0x00, 0x00}},
    {"text bytes as held",
     [] {
       auto m = std::make_unique<KMessageString>();
       // The explicit length keeps the zero byte and the z. Built from the literal alone, the
       // string would end at the zero and hold only E9.
       m->SetText(std::string("\xE9\0z", 3));
       return m;
     },
     {0x03, 0x00, 0xE9, 0x00, 0x7A}},
    {"u16 0x1234",
     [] {
       auto m = std::make_unique<KMessageUnsignedShort>();
       m->SetValue(0x1234);
       return m;
     },
     {0x34, 0x12}},
    {"u32 1",
     [] {
       auto m = std::make_unique<KMessageUnsignedLong>();
       m->SetValue(1);
       return m;
     },
     {0x01, 0x00, 0x00, 0x00}},
    {"u32 0xA1B2C3D4",
     [] {
       auto m = std::make_unique<KMessageUnsignedLong>();
       // Four different bytes expose any swap in the order, and the set top bit any signed
       // handling.
       m->SetValue(0xA1B2C3D4u);
       return m;
     },
     {0xD4, 0xC3, 0xB2, 0xA1}},
    {"byte",
     [] {
       auto m = std::make_unique<KMessageByte>();
       m->SetValue(0xFE);
       return m;
     },
     {0xFE}},
    {"empty", [] { return std::make_unique<KMessageEmpty>(); }, {}},
    {"acknowledgement", [] { return std::make_unique<KMessageAcknowledgement>(); }, {}},
    {"new byte array", [] { return std::make_unique<KMessageNBytes>(); }, {}},
    {"byte array",
     [] {
       auto m = std::make_unique<KMessageNBytes>();
       m->SetByte(0, 7);
       // Index 1 is skipped on purpose: the gap has to go out as zero, giving 07 00 09.
       m->SetByte(2, 9);
       return m;
     },
     {0x07, 0x00, 0x09}},
};

// Each case goes out and back: encode, compare with the expected bytes, decode into a new instance
// of the same class, then encode that one. Comparing the second encoding checks the decoded
// content without a getter for each class.
TEST_F(GenericMessages, EncodeTheirBodiesAndDecodeThemBackIntoAFreshInstance) {
  for (const EncodingCase& c : kEncodings) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KMessage> sent = c.make();
    EXPECT_EQ(sent->GetBodyLength(), c.body.size());
    const Bytes body = Encoded(*sent);
    EXPECT_EQ(body, c.body);

    // A receiver decodes into a default instance of the class; a byte array, which
    // carries no count, is told its length first.
    std::unique_ptr<KMessage> received(static_cast<KMessage*>(KAnyObject::CreateInstance(sent->GetClassID())));
    ASSERT_NE(received, nullptr);
    // Setting the last index gives the array its length, so a 3-byte body needs SetByte(2, 0). An
    // empty body must be left out, since 0 - 1 cut to 16 bits is 65535 and would ask for 65536
    // bytes.
    if (auto* bytes = dynamic_cast<KMessageNBytes*>(received.get()); bytes != nullptr && !body.empty())
      bytes->SetByte(static_cast<uint16_t>(body.size() - 1), 0);
    KValueCursor in(body.data(), body.size());
    EXPECT_EQ(received->Decode(in), 0);
    // A decode that succeeds but leaves bytes unread would put whatever follows out of step, so
    // the cursor must be at its end.
    EXPECT_TRUE(in.Exhausted());
    EXPECT_EQ(Encoded(*received), c.body);
  }
}

TEST_F(GenericMessages, NewMessagesCarryNumberZeroAndTheirDefaults) {
  KMessageString text;
  EXPECT_EQ(text.GetMessageNumber(), 0);
  EXPECT_EQ(text.GetReplyToNumber(), 0);
  EXPECT_EQ(text.GetText(), "");
  EXPECT_EQ(KMessageUnsignedShort().GetValue(), 0);
  EXPECT_EQ(KMessageUnsignedLong().GetValue(), 0u);
  EXPECT_EQ(KMessageByte().GetValue(), 0);
  KMessageNBytes bytes;
  EXPECT_EQ(bytes.GetLength(), 0);
  // Capacity and length are separate: a new array already has room for one byte but sends none.
  EXPECT_EQ(bytes.GetCapacity(), 1u);
}

TEST_F(GenericMessages, TheBaseHasNoBodyToEncodeOrDecode) {
  KMessage base;
  EXPECT_EQ(base.GetBodyLength(), 0u);
  uint8_t room[4] = {};
  // There is room to spare, so the failure can only be the base class's refusal and not an
  // overflow.
  KBodyWriter out(room, sizeof room);
  test_support::SeedErrorChain();
  EXPECT_EQ(base.Encode(out), 1);
  EXPECT_EQ(ErrorChain(), (test_support::ErrorEntries{{1, "Not (yet) Implemented (VELA_NOT_IMPLEMENTED)"}}));
  KValueCursor in(room, sizeof room);
  // Seeded afresh, so the entry checked next comes from Decode and is not left over from Encode.
  test_support::SeedErrorChain();
  EXPECT_EQ(base.Decode(in), 1);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1});
  EXPECT_EQ(in.Remaining(), sizeof room);
}

// GenerateEvent and ReactToEvent are overloaded on the pointer type of the other side. The casts
// pick the overload, and null will do as long as these refusals never touch the object. Each must
// return its code and leave it as the only entry on the chain.
TEST_F(GenericMessages, PairsNoClassOverridesAnswerTheirCodeAtTheChainRoot) {
  struct Case {
    const char* name;
    std::function<int(KMessage&)> call;
    int32_t code;
  };
  const Case cases[] = {
      {"generate through the client", [](KMessage& m) { return m.GenerateEvent(static_cast<CorvexTCPConnectionClient*>(nullptr)); }, 15040},
      {"react on the client", [](KMessage& m) { return m.ReactToEvent(static_cast<CorvexTCPConnectionClient*>(nullptr)); }, 15041},
      {"generate through the proxy", [](KMessage& m) { return m.GenerateEvent(static_cast<OstrelHelperProxy*>(nullptr)); }, 15026},
      {"react on the proxy", [](KMessage& m) { return m.ReactToEvent(static_cast<OstrelHelperProxy*>(nullptr)); }, 15027},
      {"react on the connector", [](KMessage& m) { return m.ReactToEvent(static_cast<KDoubleConnectionConnector*>(nullptr)); }, 15065},
  };
  KMessageString message;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::SeedErrorChain();
    EXPECT_EQ(c.call(message), c.code);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{c.code});
  }
  test_support::SeedErrorChain();
  message.ReactToEvent(static_cast<CorvexTCPConnectionClient*>(nullptr));
  EXPECT_EQ(ErrorChain().front().second,
            "KMessage::ReactToEvent(): Error   \n \t a CorvexTCPConnectionClient is not a valid destination of this "
            "event\n \t (KMESSAGE_CORVEXTCPCONNECTIONCLIENT_IS_INVALID_DESTINATION)");
}

TEST_F(GenericMessages, DecodingNeverReadsPastTheBody) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KMessage>()> make;
    Bytes body;
  };
  // Every body is shorter than its message needs. The first announces four text bytes and holds
  // three; in the last, SetByte(3, 1) makes the array four bytes long against a body of two.
  const Case cases[] = {
      {"text count past the end", [] { return std::make_unique<KMessageString>(); }, {0x04, 0x00, 0x61, 0x62, 0x63}},
      {"half a text count", [] { return std::make_unique<KMessageString>(); }, {0x01}},
      {"one byte of a u16", [] { return std::make_unique<KMessageUnsignedShort>(); }, {0x34}},
      {"three bytes of a u32", [] { return std::make_unique<KMessageUnsignedLong>(); }, {1, 2, 3}},
      {"no byte", [] { return std::make_unique<KMessageByte>(); }, {}},
      {"byte array longer than the body",
       [] {
         auto m = std::make_unique<KMessageNBytes>();
         m->SetByte(3, 1);
         return m;
       },
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KMessage> message = c.make();
    KValueCursor in(c.body.data(), c.body.size());
    test_support::SeedErrorChain();
    EXPECT_NE(message->Decode(in), 0);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{KMessage::kErrorBodyOverrun});
    // A failed decode takes nothing, even where part of it could be read: the count 04 00 is
    // complete in the first case, yet the cursor still stands before it.
    EXPECT_EQ(in.Remaining(), c.body.size());
  }
}

TEST_F(GenericMessages, EncodingFailsRatherThanWritePastItsRoom) {
  KMessageString text;
  text.SetText("abc");
  // One byte too few: "abc" needs two for its count and three for its text.
  uint8_t room[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  KBodyWriter out(room, sizeof room);
  test_support::SeedErrorChain();
  EXPECT_NE(text.Encode(out), 0);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{KMessage::kErrorBodyOverflow});
  // The size is checked before anything is written, so not even the count, which would have
  // fitted, uses up room.
  EXPECT_EQ(out.Remaining(), sizeof room);

  KMessageString huge;
  huge.SetText(std::string(70000, 'x'));
  // Cut to 16 bits, 70002 would come out as 4466 and a caller would reserve far too little.
  EXPECT_EQ(huge.GetBodyLength(), 70002u);  // never cut to 16 bits
  // Larger than the 70002 bytes needed, so the refusal comes from the 16-bit count, which ends at
  // 65535, and not from the room.
  Bytes big(80000);
  KBodyWriter wide(big.data(), big.size());
  EXPECT_NE(huge.Encode(wide), 0);
}

TEST_F(GenericMessages, AByteArrayGrowsToWhatIsSetAndOnlySetByteLengthensIt) {
  KMessageNBytes bytes;
  bytes.SetByte(4, 0x5A);
  EXPECT_EQ(bytes.GetLength(), 5);
  // Asserted, because the next line would read outside the buffer if the array had not grown.
  ASSERT_GE(bytes.GetCapacity(), 5u);
  EXPECT_EQ(bytes.GetBytes()[4], 0x5A);

  bytes.SetByte(1, 0x11);  // inside: the length stays
  EXPECT_EQ(bytes.GetLength(), 5);
  EXPECT_EQ(bytes.GetBytes()[1], 0x11);

  const uint8_t more[] = {1, 2, 3};
  // Writes indexes 8 to 10, which needs a capacity of 11, but the length stays 5. Bytes stored
  // this way are held yet not sent until SetByte extends the length over them, as the last check
  // shows.
  bytes.SetBytes(8, 3, more);
  EXPECT_EQ(bytes.GetLength(), 5);
  ASSERT_GE(bytes.GetCapacity(), 11u);
  EXPECT_EQ(Bytes(bytes.GetBytes() + 8, bytes.GetBytes() + 11), (Bytes{1, 2, 3}));
  EXPECT_EQ(Encoded(bytes), (Bytes{0, 0x11, 0, 0, 0x5A}));
}

}  // namespace
