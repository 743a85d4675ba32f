// The router-service client against the stand-in service on 127.0.0.1:22022. These run
// only inside the private network namespace that the test run makes (the
// CorvexLib_netns test); elsewhere they skip.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Router/OstrelHelperProxy.h"
#include "CorvexLib/Router/OstrelServiceLink.h"
#include "ObjectLib/KErrorMap.h"
#include "tests/CorvexLib/Router/StandInRouter.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorChain;
using test_support::ErrorCodes;
using test_support::StandInRouter;
using Codes = std::vector<int32_t>;

// Runs router operations of an OstrelHelperProxy against a separate service process and checks
// both ends: the result, error chain and link state on the proxy's side, and the requests the
// service recorded on the other. Each test starts a StandInRouter with options that shape its
// replies, then calls the proxy, which opens its link at the first operation and keeps it for
// later ones. The service must be running before that call, and since its port is fixed, one
// instance has to be gone before the next starts.
class RouterServiceProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is then not run, so no service is started
    // outside the private network.
    if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
  }

  // The operation's result and how long it took.
  template <class Operation>
  int Timed(Operation operation, std::chrono::milliseconds& took) {
    // A steady clock cannot be set back during the wait. The cast to milliseconds cuts off the
    // fraction, so a measured lower bound has really passed.
    const auto start = std::chrono::steady_clock::now();
    const int result = operation();
    took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return result;
  }

  OstrelHelperProxy proxy;
};

TEST_F(RouterServiceProxy, TheFirstOperationOpensTheLinkAndTheSecondReusesIt) {
  StandInRouter service({});
  EXPECT_FALSE(proxy.IsLinkOpen());
  ASSERT_EQ(proxy.AddRoute("192.168.100.7", "10.0.0.2"), 0);
  EXPECT_TRUE(proxy.IsLinkOpen());
  const OstrelServiceLink* link = proxy.GetLink();
  ASSERT_EQ(proxy.TestNetworkConnection(), 0);
  // Comparing the pointers shows that the link object was kept. The equal source ports below show
  // the same for its socket.
  EXPECT_EQ(proxy.GetLink(), link);

  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The two-address form of AddRoute sends class 944. The one-address form sends 937, as the next
  // test shows.
  EXPECT_EQ(requests[0].classId, 944);
  EXPECT_EQ(requests[0].texts, (std::vector<std::string>{"192.168.100.7", "10.0.0.2"}));
  EXPECT_EQ(requests[1].classId, 934);
  EXPECT_EQ(requests[0].sourcePort, requests[1].sourcePort);
  EXPECT_NE(requests[0].number, requests[1].number);
}

// Each request with its text and the acknowledgement that ends it.
TEST_F(RouterServiceProxy, RouteRequestsCarryTheirAddressesAndEndOnTheAcknowledgement) {
  StandInRouter service({});
  EXPECT_EQ(proxy.AddRoute("10.9.8.7"), 0);
  EXPECT_EQ(proxy.DeleteRoute("10.9.8.6"), 0);
  EXPECT_EQ(proxy.DeleteRoutes(), 0);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].classId, 937);
  EXPECT_EQ(requests[0].texts, std::vector<std::string>{"10.9.8.7"});
  EXPECT_EQ(requests[1].classId, 938);
  EXPECT_EQ(requests[1].texts, std::vector<std::string>{"10.9.8.6"});
  EXPECT_EQ(requests[2].classId, 942);
  EXPECT_TRUE(requests[2].texts.empty());
}

TEST_F(RouterServiceProxy, NetworkStatusByteDecidesTheTest) {
  const struct {
    const char* status;
    int result;
  } rows[] = {{"1", 0}, {"0", 93303}, {"2", 93303}};
  // The proxy outlives the rows while the service is replaced for each one. The status 1 from the
  // first row must therefore be overwritten by the 0 of the second, and the row with 2 shows that
  // not every non-zero status counts as up.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.status);
    StandInRouter service({"--status", row.status});
    test_support::SeedErrorChain();
    EXPECT_EQ(proxy.TestNetworkConnection(), row.result);
    if (row.result != 0) {
      // The chain was seeded before the call, so an exact match also shows that the seeded entries
      // were dropped.
      EXPECT_EQ(ErrorCodes(), Codes{93303});
    }
    EXPECT_EQ(proxy.GetNetworkStatus(), row.result == 0);
  }
}

TEST_F(RouterServiceProxy, AnAcknowledgedStatusRequestKeepsTheLastStatus) {
  {
    StandInRouter service({"--ack-status"});
    // No status has arrived yet, so a bare acknowledgement leaves the proxy at its initial "not
    // up" and the test fails with 93303.
    EXPECT_EQ(proxy.TestNetworkConnection(), 93303);
  }
  {
    StandInRouter service({"--status", "1"});
    EXPECT_EQ(proxy.TestNetworkConnection(), 0);
  }
  StandInRouter service({"--ack-status"});
  EXPECT_EQ(proxy.TestNetworkConnection(), 0);
  // One recorded request shows that the result 0 followed a real exchange and was not answered
  // from the kept status alone.
  EXPECT_EQ(service.Requests().size(), 1u);
}

TEST_F(RouterServiceProxy, TheGatewayReplyBecomesTheAddress) {
  StandInRouter service({"--gateway", "10.1.1.1"});
  EXPECT_EQ(proxy.GetIPAddress(), "0.0.0.0");
  ASSERT_EQ(proxy.UpdateLANnetworkGateway(1500), 0);
  EXPECT_EQ(proxy.GetIPAddress(), "10.1.1.1");
  ASSERT_EQ(service.Requests().size(), 1u);
  EXPECT_EQ(service.Requests()[0].classId, 941);
}

TEST_F(RouterServiceProxy, ASilentServiceTimesTheRequestOutAfterItsWait) {
  StandInRouter service({"--silent"});
  std::chrono::milliseconds took{};
  EXPECT_EQ(Timed([&] { return proxy.AddRoute("10.0.0.9", "10.0.0.1"); }, took), 93300);
  // There is a lower bound but no upper one, so a slow machine does not fail the test.
  EXPECT_GE(took.count(), 2003);
  // The chain runs from the innermost failure outwards: the timeout 17003, the proxy's wait 93304,
  // the request 94401, and the operation 93300, which is also the result.
  EXPECT_EQ(ErrorCodes(), (Codes{17003, 93304, 94401, 93300}));
  EXPECT_TRUE(proxy.IsLinkOpen());
}

TEST_F(RouterServiceProxy, AnErrorReplyPutsTheServiceChainFirst) {
  // The byte A7 separates the code 12 from its text. The escape ends there because "r" is no hex
  // digit; a text starting with a to f would be swallowed into it.
  StandInRouter service({"--error", "12\xA7refused"});
  EXPECT_EQ(proxy.AddRoute("10.0.0.9", "10.0.0.1"), 93300);
  // The wait fails with 17001 here and not with the timeout code 17003, because a reply did arrive
  // and acting on it failed.
  EXPECT_EQ(ErrorCodes(), (Codes{12, 94301, 17001, 93304, 94401, 93300}));
  EXPECT_EQ(ErrorChain().front().second, "refused");
  EXPECT_EQ(ErrorChain().back().second, KErrorMap::GetInstance().GetErrorText(93300));
}

// Each half of the sender check on its own: the service's port from another loopback
// address, and the service's address from another port.
TEST_F(RouterServiceProxy, AReplyFromAnotherSenderIsDroppedAndTheRequestTimesOut) {
  const std::vector<std::vector<std::string>> rows = {{"--other-port"}, {"--reply-from", "127.0.0.5"}};
  for (const auto& options : rows) {
    SCOPED_TRACE(options.back());
    // A new proxy for each row starts with a new link, so the dropped count of 1 belongs to this
    // row alone.
    OstrelHelperProxy fresh;
    StandInRouter service(options);
    EXPECT_EQ(fresh.AddRoute("10.0.0.9", "10.0.0.1"), 93300);
    EXPECT_EQ(ErrorCodes(), (Codes{17003, 93304, 94401, 93300}));
    ASSERT_NE(fresh.GetLink(), nullptr);
    EXPECT_EQ(fresh.GetLink()->GetDroppedCount(), 1u);
    // The service did send its reply, so the timeout comes from the drop and not from silence.
    EXPECT_TRUE(service.Has("reply"));
  }
}

// A datagram too long for the link's buffer arrives without its sender; it must not
// fail the request the real reply then ends.
TEST_F(RouterServiceProxy, AnOversizedDatagramFromAnotherPortIsDroppedAndTheReplyStillEndsTheRequest) {
  StandInRouter service({"--oversize-from-other-port"});
  EXPECT_EQ(proxy.AddRoute("10.0.0.9", "10.0.0.1"), 0);
  ASSERT_NE(proxy.GetLink(), nullptr);
  EXPECT_EQ(proxy.GetLink()->GetDroppedCount(), 1u);
  EXPECT_TRUE(service.Has("oversize"));
  EXPECT_TRUE(proxy.IsLinkOpen());
}

TEST_F(RouterServiceProxy, AReplyToAnotherNumberActsButDoesNotEndTheWait) {
  StandInRouter service({"--wrong-reply-to", "--gateway", "10.2.2.2"});
  EXPECT_EQ(proxy.UpdateLANnetworkGateway(300), 93305);
  EXPECT_EQ(ErrorCodes(), (Codes{17003, 93304, 94101, 93305}));
  // The gateway was taken from the reply although the operation reported a timeout, so a failed
  // result does not mean unchanged state.
  EXPECT_EQ(proxy.GetIPAddress(), "10.2.2.2");
}

TEST_F(RouterServiceProxy, ALateReplyWithinTheWaitEndsTheRequest) {
  StandInRouter service({"--late", "300"});
  EXPECT_EQ(proxy.DeleteRoutes(), 0);
}

// A datagram that is no frame fails the wait that reads it; the link stays, and the
// reply behind it acts at the next wait like any other message.
TEST_F(RouterServiceProxy, AJunkDatagramFailsTheWaitButKeepsTheLink) {
  StandInRouter service({"--junk"});
  EXPECT_EQ(proxy.AddRoute("10.0.0.9"), 93300);
  const Codes codes = ErrorCodes();
  ASSERT_GE(codes.size(), 4u);
  // Only the last four codes are fixed. Whatever the unreadable datagram itself puts in front of
  // them is left open.
  EXPECT_EQ(Codes(codes.end() - 4, codes.end()), (Codes{17001, 93304, 93701, 93300}));
  EXPECT_TRUE(proxy.IsLinkOpen());
}

TEST_F(RouterServiceProxy, AFailureWithTheLinkLostClosesItAndTheNextOperationOpensANewOne) {
  StandInRouter service({});
  ASSERT_EQ(proxy.DeleteRoutes(), 0);
  // Closing the socket behind the proxy's back simulates a lost link. The proxy finds out at its
  // next operation, which fails without a retry and discards the link.
  proxy.GetLink()->CloseSocket();
  EXPECT_EQ(proxy.DeleteRoute("10.0.0.3"), 93301);
  EXPECT_FALSE(proxy.IsLinkOpen());
  EXPECT_EQ(proxy.GetLink(), nullptr);
  ASSERT_EQ(proxy.DeleteRoute("10.0.0.3"), 0);
  EXPECT_TRUE(proxy.IsLinkOpen());
  const auto requests = service.Requests();
  // Three operations ran but two requests arrived: the failed one did not reach the service. The
  // new socket then shows as a different source port.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].sourcePort, requests[1].sourcePort);
}

}  // namespace
