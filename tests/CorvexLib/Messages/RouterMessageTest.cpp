// The router-service messages: the requests' bodies byte for byte, and the replies as
// a receiver decodes them from frames and applies them to the proxy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessageRouter.h"
#include "CorvexLib/Router/OstrelHelperProxy.h"
#include "tests/CorvexLib/Messages/BodyBytes.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Encoded;
using test_support::ErrorChain;
using test_support::ErrorCodes;
using Codes = std::vector<int32_t>;

class RouterMessages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCorvexLibClasses(); }

  // The message a transport delivers for this frame, applied to the proxy.
  int Apply(uint16_t classId, const Bytes& body) {
    // Going through a real frame makes the class ID alone decide which message is created, as it
    // is for a receiver.
    test_support::ScriptedNetObject transport(256, 256, 50, true);
    transport.Feed(test_support::Frame(classId, 3, 1, body));
    KMessage* received = nullptr;
    EXPECT_EQ(transport.Receive(&received), 0);
    // Receive hands over a raw pointer that the caller must free; the proxy only borrows the
    // message while it reacts.
    std::unique_ptr<KMessage> message(received);
    EXPECT_NE(message, nullptr);
    // EXPECT_NE records a failure but carries on, and the ASSERT macros cannot be used in a
    // function that returns a value, so null is caught here before it is dereferenced.
    return message == nullptr ? -1 : proxy.ReactToEvent(message.get());
  }

  static Bytes Text(const std::string& text) {
    Bytes bytes{static_cast<uint8_t>(text.size()), static_cast<uint8_t>(text.size() >> 8)};
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
  }

  // Each test gets a new fixture and with it a proxy in its default state. Within one test,
  // successive calls to Apply build on each other.
  OstrelHelperProxy proxy;
};

TEST_F(RouterMessages, AddRouteWithInterfaceCarriesBothAddresses) {
  KMessage2RouterAddIPAddressWithInterface request("192.168.1.1", "10.0.0.12");
  // 2 + 11 for the first address and 2 + 9 for the second make 24, which puts the second count at
  // offset 13.
  EXPECT_EQ(request.GetBodyLength(), 24u);
  Bytes expected = Text("192.168.1.1");
  const Bytes second = Text("10.0.0.12");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Encoded(request), expected);
  EXPECT_EQ(expected[0], 0x0B);
  EXPECT_EQ(expected[13], 0x09);
}

TEST_F(RouterMessages, RouteRequestsCarryTheirAddressAsText) {
  KMessage2RouterAddIPAddress add("10.0.0.1");
  KMessage2RouterDeleteIPAddress remove("10.0.0.2");
  EXPECT_EQ(Encoded(add), Text("10.0.0.1"));
  EXPECT_EQ(Encoded(remove), Text("10.0.0.2"));
}

// The wait is a local setting of the request and must not leak into what is sent, whether it is
// zero, the default or the largest value.
TEST_F(RouterMessages, TheGatewayUpdateEncodesNoBodyWhateverItsWait) {
  KMessage2RouterUpdateLANnetworkGateway byDefault;
  EXPECT_EQ(byDefault.GetReplyWaitMs(), 20000u);
  for (const uint32_t wait : {0u, 20000u, 0xFFFFFFFFu}) {
    KMessage2RouterUpdateLANnetworkGateway request(wait);
    EXPECT_EQ(request.GetBodyLength(), 0u);
    EXPECT_TRUE(Encoded(request).empty());
  }
  KMessage2RouterGetNetworkStatus status;
  KMessage2RouterDeleteRoutes clear;
  EXPECT_TRUE(Encoded(status).empty());
  EXPECT_TRUE(Encoded(clear).empty());
}

TEST_F(RouterMessages, TheStatusByteOneMeansUpAnyOtherDown) {
  const struct {
    uint8_t byte;
    // The order matters because the proxy keeps its status between rows: 0 and 0xFF each follow a
    // 1 and so must turn it off, while 2 follows a 0 and must not turn it on.
    bool up;
  } rows[] = {{1, true}, {0, false}, {2, false}, {1, true}, {0xFF, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.byte);
    EXPECT_EQ(Apply(935, {row.byte}), 0);
    EXPECT_EQ(proxy.GetNetworkStatus(), row.up);
  }
}

TEST_F(RouterMessages, TheGatewayReplyReplacesTheAddressAndTheAcknowledgementChangesNothing) {
  EXPECT_EQ(proxy.GetIPAddress(), "0.0.0.0");
  EXPECT_EQ(Apply(940, Text("10.1.1.1")), 0);
  EXPECT_EQ(proxy.GetIPAddress(), "10.1.1.1");
  EXPECT_EQ(Apply(936, {}), 0);
  EXPECT_EQ(proxy.GetIPAddress(), "10.1.1.1");
  // Neither reply carries a status, so it is still down as at the start.
  EXPECT_FALSE(proxy.GetNetworkStatus());
}

TEST_F(RouterMessages, AnErrorReplyMakesTheServiceChainTheThreadsAndFails) {
  test_support::SeedErrorChain();
  // The byte A7 separates codes from texts, giving the pairs 12 "refused" and 13 "no route". The
  // literal is split before 13 because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(Apply(943, Text("12\xA7refused\xA7" "13\xA7no route")), 93306);
  // The service's own entries come first, root cause in front, then the message's code and last
  // the proxy's, which is also the value returned.
  EXPECT_EQ(ErrorCodes(), (Codes{12, 13, 94301, 93306}));
  EXPECT_EQ(ErrorChain()[0].second, "refused");
  EXPECT_EQ(ErrorChain()[1].second, "no route");
}

// A request reaching the proxy as if received is not applied: the proxy's code
// follows the message's refusal.
TEST_F(RouterMessages, AMessageThatIsNoReplyIsRefusedByTheProxy) {
  // Class 937 decodes without trouble but does not override the reaction on the proxy, so the base
  // class refuses with 15027 and the proxy adds 93306.
  EXPECT_EQ(Apply(937, Text("10.0.0.1")), 93306);
  EXPECT_EQ(ErrorCodes(), (Codes{15027, 93306}));
}

}  // namespace
