// Datagram sockets and the two-step connect on loopback with ephemeral ports. Group
// membership and multicast sending are tested through the Corvex sockets inside the
// private network namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Net/WinsockErrors.h"
#include "Platform/Threads/Thread.h"
#include "tests/support/NetworkLinks.h"
#include "tests/support/RecordFile.h"

namespace {

using namespace Platform;

// The next datagram, polling the non-blocking socket for up to two seconds.
WinError ReceiveSoon(UdpSocket& socket, void* buffer, size_t size, size_t& received, std::string& from,
                     uint16_t& port) {
  // Starting from "would block" lets the loop be entered. Any other result, success or error, ends
  // it at once; if nothing arrives in 2000 tries a millisecond apart, "would block" itself is
  // returned.
  WinError result = kWsaeWouldBlock;
  for (int i = 0; i < 2000 && result == kWsaeWouldBlock; ++i) {
    result = socket.ReceiveFrom(buffer, size, received, from, port);
    if (result == kWsaeWouldBlock) SleepMs(1);
  }
  return result;
}

// Two sockets on loopback, each bound to port 0 so that the system picks a free port and LocalPort
// tells where to send. They must be non-blocking, because ReceiveSoon counts its tries and a
// blocking receive would hang on a lost datagram. A failed assertion in SetUp keeps the test body
// from running.
class UdpPair : public ::testing::Test {
 protected:
  void SetUp() override {
    for (UdpSocket* socket : {&a, &b}) {
      ASSERT_EQ(socket->Create(), 0);
      ASSERT_EQ(socket->Bind("127.0.0.1", 0), 0);
      ASSERT_EQ(socket->SetBlocking(false), 0);
      ASSERT_NE(socket->LocalPort(), 0);
    }
  }
  UdpSocket a, b;
};

TEST_F(UdpPair, DatagramsKeepTheirBoundariesAndNameTheirSender) {
  size_t sent = 0;
  ASSERT_EQ(a.SendTo("one", 3, "127.0.0.1", b.LocalPort(), sent), 0);
  EXPECT_EQ(sent, 3u);
  ASSERT_EQ(a.SendTo("second", 6, "127.0.0.1", b.LocalPort(), sent), 0);
  char buffer[32];
  size_t received = 0;
  std::string from;
  uint16_t port = 0;
  // The buffer has room for both datagrams, 3 + 6 bytes, yet one receive must give just the first.
  ASSERT_EQ(ReceiveSoon(b, buffer, sizeof buffer, received, from, port), 0);
  EXPECT_EQ(std::string(buffer, received), "one");
  EXPECT_EQ(from, "127.0.0.1");
  EXPECT_EQ(port, a.LocalPort());
  ASSERT_EQ(ReceiveSoon(b, buffer, sizeof buffer, received, from, port), 0);
  EXPECT_EQ(std::string(buffer, received), "second");
  // Called directly rather than through ReceiveSoon: both datagrams are consumed, so the answer
  // must come without any waiting.
  EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, received, from, port), kWsaeWouldBlock);
}

TEST_F(UdpPair, ADatagramLargerThanTheBufferIsConsumedAndNoneOfItHandedOut) {
  size_t sent = 0;
  ASSERT_EQ(a.SendTo("0123456789", 10, "127.0.0.1", b.LocalPort(), sent), 0);
  ASSERT_EQ(a.SendTo("ok", 2, "127.0.0.1", b.LocalPort(), sent), 0);
  char buffer[4] = {};
  // Starts at 1 so that the 0 expected below must have been written by the call.
  size_t received = 1;
  std::string from;
  uint16_t port = 0;
  EXPECT_EQ(ReceiveSoon(b, buffer, sizeof buffer, received, from, port), kWsaeMsgSize);
  EXPECT_EQ(received, 0u);
  // The next receive gives the second datagram, not the six bytes of the first that did not fit in
  // the buffer of four.
  ASSERT_EQ(ReceiveSoon(b, buffer, sizeof buffer, received, from, port), 0);
  EXPECT_EQ(std::string(buffer, received), "ok");
}

TEST_F(UdpPair, TextsThatAreNoAddressAreRefused) {
  size_t sent = 1;
  // A host name gets the same answer as an address that cannot be used, and the count is reset to
  // 0 although it came in as 1.
  EXPECT_EQ(a.SendTo("x", 1, "no.such.host", b.LocalPort(), sent), kWsaeAddrNotAvail);
  EXPECT_EQ(sent, 0u);
  EXPECT_EQ(a.SetMulticastInterface("nowhere"), kWsaeAddrNotAvail);
  EXPECT_EQ(a.JoinGroup("225.0.0.39", "nowhere"), kWsaeAddrNotAvail);
}

TEST(UdpSocket, CallsOnAClosedSocketAnswerNotASocket) {
  // Create is not called, so each operation meets a socket that is not open. LocalPort has no
  // error to return and answers 0, the value UdpPair's SetUp rules out for a bound socket.
  UdpSocket socket;
  size_t count = 0;
  std::string from;
  uint16_t port = 0;
  char buffer[1];
  EXPECT_EQ(socket.Bind("0.0.0.0", 0), kWsaeNotSock);
  EXPECT_EQ(socket.SendTo("x", 1, "127.0.0.1", 9, count), kWsaeNotSock);
  EXPECT_EQ(socket.ReceiveFrom(buffer, 1, count, from, port), kWsaeNotSock);
  EXPECT_EQ(socket.SetMulticastInterface("127.0.0.1"), kWsaeNotSock);
  EXPECT_EQ(socket.LocalPort(), 0);
}

TEST(LocalIpv4Addresses, ListLoopbackAmongTheInterfacesThatAreUp) {
  // Both functions share one signature, so the loop can hold either by pointer. The "stale" entry
  // shows that the list is replaced and not appended to.
  for (auto list : {&LocalIpv4Addresses, &MulticastIpv4Addresses}) {
    std::vector<std::string> addresses = {"stale"};
    ASSERT_EQ(list(addresses), 0);
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_EQ(std::find(addresses.begin(), addresses.end(), "stale"), addresses.end());
  }
}

// The host's addresses are those of every link that is up; the scan's only those of
// links that can carry it: a link without multicast or without carrier is left out of
// it. A link that is down is in neither. Links of their own need the private network
// namespace of the test run.
TEST(LocalIpv4AddressesBesideOtherLinks, ListEachLinkWhereItBelongs) {
  if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  // The first three flags say how the link is made; local and scanned say in which of the two
  // lists its address must then appear.
  struct Link {
    const char* name;
    const char* address;
    bool multicast;
    bool carrier;
    bool up;
    bool local;
    bool scanned;
  };
  // The first link has all three properties and each other one lacks exactly one, so a wrong
  // listing points at a single cause. The local column follows up alone, while scanned needs
  // multicast, carrier and up together.
  const Link links[] = {
      {"mc0", "127.71.0.1", true, true, true, true, true},
      {"nomc0", "127.72.0.1", false, true, true, true, false},
      {"nocar0", "127.73.0.1", true, false, true, true, false},
      {"down0", "127.74.0.1", true, true, false, false, false},
  };
  // Holds every link object until the test ends, so that all four exist while the lists are read.
  std::vector<std::unique_ptr<test_support::VethLink>> made;
  for (const Link& link : links) {
    made.push_back(
        std::make_unique<test_support::VethLink>(link.name, link.address, link.multicast, link.carrier, link.up));
    ASSERT_TRUE(made.back()->Made()) << link.name;
  }
  // The expectation inside makes a failing list call fail the test, where it could otherwise pass
  // for an address that is rightly absent.
  auto listed = [](WinError (*list)(std::vector<std::string>&), const char* address) {
    std::vector<std::string> addresses;
    EXPECT_EQ(list(addresses), 0);
    return std::find(addresses.begin(), addresses.end(), address) != addresses.end();
  };
  // The system marks a link running once it has seen its carrier, a moment after the
  // link went up: the scanned one shows when the others' carrier is settled too.
  ASSERT_TRUE(test_support::WaitUntil([&] { return listed(&MulticastIpv4Addresses, "127.71.0.1"); }));
  for (const Link& link : links) {
    EXPECT_EQ(listed(&LocalIpv4Addresses, link.address), link.local) << link.name;
    EXPECT_EQ(listed(&MulticastIpv4Addresses, link.address), link.scanned) << link.name;
  }
  EXPECT_TRUE(listed(&LocalIpv4Addresses, "127.0.0.1"));
  EXPECT_TRUE(listed(&MulticastIpv4Addresses, "127.0.0.1"));
}

// Loopback is scanned only while it is up and running: taken down, it leaves both lists.
TEST(LocalIpv4AddressesBesideOtherLinks, LoopbackTakenDownLeavesBothLists) {
  if (!test_support::InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
  ASSERT_TRUE(test_support::RunIp({"link", "set", "lo", "down"}));
  std::vector<std::string> local;
  std::vector<std::string> scanned;
  // Results are only stored while loopback is down and are checked once it is up again, because
  // other tests here need 127.0.0.1.
  const WinError localResult = LocalIpv4Addresses(local);
  const WinError scannedResult = MulticastIpv4Addresses(scanned);
  ASSERT_TRUE(test_support::RunIp({"link", "set", "lo", "up"}));
  EXPECT_EQ(localResult, 0);
  EXPECT_EQ(scannedResult, 0);
  EXPECT_EQ(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
  EXPECT_EQ(std::find(scanned.begin(), scanned.end(), "127.0.0.1"), scanned.end());
}

TEST(TcpConnectInTwoSteps, AListenerTakesTheConnection) {
  TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  TcpSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  ASSERT_EQ(socket.SetBlocking(false), 0);
  // A non-blocking connect on loopback may finish at once or still be under way, so both answers
  // are right; WaitConnected then settles it.
  const WinError begun = socket.BeginConnect("127.0.0.1", listener.Port());
  EXPECT_TRUE(begun == 0 || begun == kWsaeWouldBlock) << begun;
  bool connected = false;
  // The time is in microseconds, so this allows up to five seconds. The return value tells whether
  // the wait itself worked, and the flag whether the connection stands.
  ASSERT_EQ(socket.WaitConnected(5000000, connected), 0);
  EXPECT_TRUE(connected);
  EXPECT_EQ(socket.SetReceiveBufferSize(131070), 0);
}

TEST(TcpConnectInTwoSteps, ARefusedConnectionIsNeverConnectedAndTheWaitRunsItsTime) {
  // The listener is used only to obtain a free port. It closes at the end of the block, which
  // leaves a port where nobody listens and a connect is refused.
  uint16_t port = 0;
  {
    TcpListener listener;
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    port = listener.Port();
  }
  TcpSocket socket;
  ASSERT_EQ(socket.Create(), 0);
  ASSERT_EQ(socket.SetBlocking(false), 0);
  const WinError begun = socket.BeginConnect("127.0.0.1", port);
  EXPECT_EQ(begun, kWsaeWouldBlock);
  const auto start = std::chrono::steady_clock::now();
  bool connected = true;
  // The refusal is not reported as an error: the call returns 0, clears the flag and still takes
  // the full 120 milliseconds. A caller cannot tell a refused connection from a slow one by this
  // result. The flag starts as true so that the false must come from the call.
  ASSERT_EQ(socket.WaitConnected(120000, connected), 0);
  EXPECT_FALSE(connected);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(120000));
  EXPECT_EQ(socket.BeginConnect("no.such.host", port), kWsaeAddrNotAvail);
}

TEST(TcpSocketTrySend, AFullSocketWouldBlockAtOnce) {
  TcpListener listener;
  ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
  TcpSocket client, server;
  ASSERT_EQ(client.Create(), 0);
  ASSERT_EQ(client.Connect("127.0.0.1", listener.Port(), 5000), 0);
  ASSERT_EQ(listener.Accept(server, 5000), 0);
  // The server accepts but never reads, so the data piles up in the socket buffers until no more
  // fits.
  const std::vector<char> block(65536, 'x');
  size_t sent = 0;
  WinError result = 0;
  // Stops at the first result that is not 0. The bound of 10000 blocks, about 655 million bytes,
  // only keeps the loop finite should the socket never fill up. Nothing here asks for non-blocking
  // mode, so returning at once is up to TrySend itself.
  for (int i = 0; i < 10000 && result == 0; ++i) result = client.TrySend(block.data(), block.size(), sent);
  EXPECT_EQ(result, kWsaeWouldBlock);
  // Earlier rounds left a count of bytes sent here; the refused call must set it back to 0.
  EXPECT_EQ(sent, 0u);
}

}  // namespace
