// The discovery and handshake messages: what Sextant sends, byte for byte and in its
// frame; what it receives, decoded from the server's bytes; and refusal of a body that
// runs short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageHandshake.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Encoded;

class HandshakeMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }
};


// Builds the expected text field by hand, apart from the code under test: count low byte first,
// then the bytes. The count holds 16 bits, so texts here must stay below 65536 bytes.
Bytes TextField(const std::string& text) {
  Bytes bytes;
  bytes.push_back(static_cast<uint8_t>(text.size()));
  bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
  for (const char ch : text) bytes.push_back(static_cast<uint8_t>(ch));
  return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    for (const uint8_t byte : part) all.push_back(byte);
  return all;
}

// The body is 2 count bytes and 39 of text (0x27), 41 in all, and the frame puts 8 bytes in front
// of it, making 49.
TEST_F(HandshakeMessages, TheDefaultEchoRequestIsItsTextWithCountInAFrameOf49Bytes) {
  KMessageRemote2NexboxConfig_echoRequest request;
  const std::string text = "<Request><Version>2</Version></Request>";
  ASSERT_EQ(text.size(), 39u);
  EXPECT_EQ(request.GetBodyLength(), 41u);
  EXPECT_EQ(Encoded(request), Join({{0x27, 0x00}, Bytes(text.begin(), text.end())}));

  test_support::ScriptedNetObject link(1000, 1000);
  ASSERT_EQ(link.Send(&request), 0);
  ASSERT_EQ(link.Sent().size(), 49u);
  EXPECT_EQ(link.Sent()[0], 49);
  // Frame numbers are low byte first too: class 1360 is 0x0550 and travels as 50 05. The message
  // number follows in the next two bytes.
  EXPECT_EQ(link.Sent()[2] | (link.Sent()[3] << 8), 1360);
  EXPECT_EQ(link.Sent()[4] | (link.Sent()[5] << 8), request.GetMessageNumber());
}

TEST_F(HandshakeMessages, AManifestCarriesKindTwoNumberVersionIdentityAndAnEmptyText) {
  const std::string identity(100, 'x');
  KMessageConnector2Acceptor_manifest manifest(0xFFFFFFFFu, "2.0", identity);
  // Eight leading bytes, 2 + 3 for the version, 2 + 100 for the identity and 2 for the empty text
  // make 117.
  EXPECT_EQ(manifest.GetBodyLength(), 117u);
  const Bytes body = Encoded(manifest);
  EXPECT_EQ(body, Join({{0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, TextField("2.0"), TextField(identity),
                        {0x00, 0x00}}));

  KMessageConnector2Acceptor_manifest empty;
  // A default manifest has zero in its leading eight bytes as well, the kind included, followed by
  // three empty text counts of two bytes each.
  EXPECT_EQ(Encoded(empty), Bytes(14, 0x00));
}

TEST_F(HandshakeMessages, TheTokenIsItsTwoBytes) {
  KMessageConnector2Acceptor_token token;
  token.SetValue(0x8001);
  EXPECT_EQ(Encoded(token), (Bytes{0x01, 0x80}));
}

TEST_F(HandshakeMessages, AnAcceptDecodesDenialContextTokenAndLastText) {
  const std::string context = "<ClientIdentity/>";
  // The fields have no tags, so their order alone tells them apart: denial text, context, token,
  // last text. The token bytes 02 01 read as 0x0102.
  const Bytes body = Join({{0x00, 0x00}, TextField(context), {0x02, 0x01}, {0x00, 0x00}});
  KMessageAcceptor2Connector_accept accept;
  KValueCursor in(body.data(), body.size());
  ASSERT_EQ(accept.Decode(in), 0);
  EXPECT_EQ(accept.GetDenialText(), "");
  EXPECT_EQ(accept.GetContextText(), context);
  EXPECT_EQ(accept.GetToken(), 0x0102);
  EXPECT_EQ(accept.GetLastText(), "");
  // The length is worked out from the decoded fields, so it matches the 25 bytes received only if
  // each field was taken whole.
  EXPECT_EQ(accept.GetBodyLength(), body.size());
}

TEST_F(HandshakeMessages, AnAcceptCutShortAnywhereFailsToDecode) {
  const Bytes whole = Join({TextField("1§x"), TextField("ctx"), {0x01, 0x80}, TextField("z")});
  // Tries every shorter length, from an empty body to one byte missing, so cuts between two fields
  // are covered as well as cuts inside a count, a text or the token.
  for (size_t size = 0; size < whole.size(); ++size) {
    KMessageAcceptor2Connector_accept accept;
    KValueCursor in(whole.data(), size);
    EXPECT_NE(accept.Decode(in), 0) << size << " bytes";
  }
  // The uncut body must decode, which shows that the failures above come from the cuts and not
  // from the bytes themselves.
  KMessageAcceptor2Connector_accept accept;
  KValueCursor in(whole.data(), whole.size());
  ASSERT_EQ(accept.Decode(in), 0);
  // The token is a signed 16-bit value, so 0x8001 reads as -32767. Without the cast it would be
  // compared with 32769 and never match.
  EXPECT_EQ(accept.GetToken(), static_cast<int16_t>(0x8001));
}

TEST_F(HandshakeMessages, AnEchoReplyDecodesItsTextAndARouteEncodesIts) {
  const Bytes body = TextField("<R><Version>1</Version></R>");
  KMessageNexboxConfig2Remote_echoReply reply;
  KValueCursor in(body.data(), body.size());
  ASSERT_EQ(reply.Decode(in), 0);
  EXPECT_EQ(reply.GetText(), "<R><Version>1</Version></R>");

  // The route travels the other way, so it is checked by encoding, against the same count-and-text
  // form.
  KMessageRemote2NexboxConfig_echoRoute route;
  route.SetText("<Route/>");
  EXPECT_EQ(Encoded(route), TextField("<Route/>"));
}

}  // namespace
