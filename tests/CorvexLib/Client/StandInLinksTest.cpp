// The scan for the measuring server on a machine with more links than loopback: links
// that cannot carry the multicast scan must not keep the client from the server. Runs
// only inside a private network namespace of its own (the links are made there).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CorvexLib/Connector/CorvexTCPClientConnector.h"
#include "CorvexLib/Net/KSocket.h"
#include "tests/CorvexLib/Client/StandInFixture.h"
#include "tests/CorvexLib/Connector/TestOwner.h"
#include "tests/support/NetworkLinks.h"

namespace corvex_client_test {
namespace {

using test_support::ErrorCodes;
using test_support::StandInServer;

using ScanBesideOtherLinks = ClientAgainstStandIn;

// Sending from these links is refused (the system sends nothing from a loopback address
// on another link), as a real site's tunnels without multicast refuse the scan: each
// such refusal would end the whole scan.
TEST_F(ScanBesideOtherLinks, LinksWithoutMulticastOrCarrierDoNotKeepTheServerHidden) {
  test_support::VethLink withoutMulticast("nomc0", "127.72.0.1", false, true);
  test_support::VethLink withoutCarrier("nocar0", "127.73.0.1", true, false);
  ASSERT_TRUE(withoutMulticast.Made());
  ASSERT_TRUE(withoutCarrier.Made());
  StandInServer server({});
  ASSERT_EQ(connection.Connect("127.0.0.1"), 0) << ::testing::PrintToString(ErrorCodes());
  EXPECT_TRUE(connection.GetClient().IsConnected());
  for (const auto& frame : server.Received()) {
    if (frame.channel == "udp-group") {
      EXPECT_EQ(frame.peer.rfind("127.0.0.1:", 0), 0u) << frame.peer;
    }
  }
  EXPECT_EQ(connection.Disconnect(), 0);
}

// The scan leaves such links out, but their addresses are still this host's: a peer
// there is local (the loopback configuration accepts it, and its echo reply asks the
// router service for no route).
TEST_F(ScanBesideOtherLinks, AddressesOnSuchLinksAreStillThisHosts) {
  test_support::VethLink withoutMulticast("nomc0", "127.72.0.1", false, true);
  test_support::VethLink withoutCarrier("nocar0", "127.73.0.1", true, false);
  ASSERT_TRUE(withoutMulticast.Made());
  ASSERT_TRUE(withoutCarrier.Made());
  std::vector<std::string> scanned;
  ASSERT_EQ(KSocket::GetMulticastIpAddresses(scanned), 0);
  test_support::TestOwner owner;
  std::vector<std::pair<std::string, std::string>> routes;
  CorvexTCPClientConnector connector(&owner, std::make_unique<test_support::RecordingRouteService>(routes));
  const std::string reply = "<R><Version>2</Version><IpAddressRemote>10.1.2.3</IpAddressRemote></R>";
  for (const std::string address : {"127.72.0.1", "127.73.0.1"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(std::find(scanned.begin(), scanned.end(), address), scanned.end());
    EXPECT_TRUE(KSocket::AddressMatches("127.0.0.1", address));
    EXPECT_EQ(connector.OnEchoReplyVersion2(address, 10006, 1, reply), 0) << ::testing::PrintToString(ErrorCodes());
  }
  EXPECT_TRUE(routes.empty());
}

}  // namespace
}  // namespace corvex_client_test
