// The Corvex sockets on loopback with ephemeral ports: the connect time-out, sends
// and receives without waiting, datagrams, the group checks and the address helpers.
// Multicast sending runs in MulticastTest.cpp, inside a private network namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "CorvexLib/Net/KSocketTCP.h"
#include "CorvexLib/Net/KSocketUDP.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Threads/Thread.h"
#include "tests/support/ErrorChain.h"

namespace {

using test_support::ErrorCodes;
using Clock = std::chrono::steady_clock;

// A loopback port where nothing listens: one the system handed out and took back.
uint16_t FreePort() {
  // Port 0 lets the system choose. The number is read while the listener still holds it, and the
  // listener's destructor then leaves the port with nobody on it.
  Platform::TcpListener listener;
  EXPECT_EQ(listener.Listen("127.0.0.1", 0), 0);
  return listener.Port();
}

TEST(KSocketTCP, AConnectionNobodyTakesEndsWithTheTimeoutOnceTheWaitIsUp) {
  const uint16_t port = FreePort();
  KSocketTCP socket;
  test_support::SeedErrorChain();
  const Clock::time_point start = Clock::now();
  // The last two arguments are seconds and microseconds, so this wait is 250 ms. Loopback refuses
  // such a connection at once, but the call still uses up the whole wait and answers with the
  // time-out code.
  EXPECT_EQ(socket.OpenClientSocket("127.0.0.1", port, 0, 250000), 4210);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4210});
  EXPECT_TRUE(socket.IsOpen());  // until the object goes
  // The timed-out attempt left the socket open, so a second open is refused with 4203, as it is on
  // a connected socket. The chain then holds 4203 alone: the earlier 4210 is gone.
  EXPECT_EQ(socket.OpenClientSocket("127.0.0.1", port, 0, 1000), 4203);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4203});
}

TEST(KSocketTCP, AnAddressThatIsNoAddressClosesWithTheTranslatedCause) {
  KSocketTCP socket;
  EXPECT_EQ(socket.OpenClientSocket("no.such.host", 80, 0, 1000), 4202);
  // The chain runs from the cause to the caller: first the translated socket error, then the code
  // of the open. GetLastError keeps the cause, 4019, not the 4202 that the call returned.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4019, 4202}));
  EXPECT_EQ(socket.GetLastError(), 4019);
  // Unlike the time-out, this failure closes the socket.
  EXPECT_FALSE(socket.IsOpen());
}

// A client socket connected to a listener, the server's side accepted.
class ConnectedTcp : public ::testing::Test {
 protected:
  // The listener comes first because the client needs its port. The client can connect before
  // Accept runs, since the system completes the connection in the listener's queue. A failed step
  // here keeps the test body from running.
  void SetUp() override {
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    ASSERT_EQ(client.OpenClientSocket("127.0.0.1", listener.Port(), 5, 0), 0);
    ASSERT_EQ(listener.Accept(server, 5000), 0);
  }

  Platform::TcpListener listener;
  KSocketTCP client;
  Platform::TcpSocket server;
};

TEST_F(ConnectedTcp, ASecondOpenIsRefused) {
  test_support::SeedErrorChain();
  // A refused open leaves the existing connection alone, and its code replaces the seeded chain.
  EXPECT_EQ(client.OpenClientSocket("127.0.0.1", listener.Port(), 1, 0), 4203);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4203});
  EXPECT_TRUE(client.IsOpen());
}

TEST_F(ConnectedTcp, ASendOnAFullSocketWouldBlockWithoutTouchingTheChain) {
  const std::vector<uint8_t> block(65536, 0x55);
  int sent = 1;
  int result = 0;
  // The server never reads, so the sends fill the buffers of both ends until one would block. The
  // count only bounds the loop, at 10000 blocks of 65536 bytes.
  for (int i = 0; i < 10000 && result == 0; ++i) result = client.Send(block.data(), static_cast<int>(block.size()), &sent);
  // The chain is seeded after the filling loop, so the comparison below covers exactly one send
  // that would block.
  test_support::SeedErrorChain();
  EXPECT_EQ(client.Send(block.data(), static_cast<int>(block.size()), &sent), 4051);
  // Proves that the loop ended on the full socket and not on its count.
  EXPECT_EQ(result, 4051);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
  EXPECT_EQ(client.GetLastError(), 4051);
  EXPECT_TRUE(client.IsOpen());
}

TEST_F(ConnectedTcp, ReceivesWhatIsThereAndAClosedPeerAsZeroBytes) {
  uint8_t buffer[16] = {};
  // Starts at 1 so that the zero expected below must have been written by Receive.
  int received = 1;
  test_support::SeedErrorChain();
  // Nothing has been sent yet. That is 4051 with zero bytes, an ordinary answer that adds nothing
  // to the chain.
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, &received), 4051);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);

  size_t written = 0;
  ASSERT_EQ(server.Send("abc", 3, written, 1000), 0);
  bool ready = false;
  // The bytes arrive on their own time, so the test waits up to five seconds for them before it
  // receives.
  ASSERT_EQ(client.WaitForIncomingData(&ready, 5, 0), 0);
  EXPECT_TRUE(ready);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, &received), 0);
  EXPECT_EQ(received, 3);

  // The orderly end also makes the socket readable, so the wait returns. The receive then succeeds
  // with zero bytes. Only the result tells this from an empty socket: 0 for a closed peer, 4051
  // for no data yet.
  server.Close();
  ASSERT_EQ(client.WaitForIncomingData(&ready, 5, 0), 0);
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, &received), 0);
  EXPECT_EQ(received, 0);
}

TEST_F(ConnectedTcp, AResetPeerIsAFailureOfTheReceive) {
  // An abortive close sends a reset in place of the orderly end. The receive then fails with 4208
  // on top of the cause 4024, where a plain close gives 0 and zero bytes.
  server.AbortiveClose();
  bool ready = false;
  ASSERT_EQ(client.WaitForIncomingData(&ready, 5, 0), 0);
  uint8_t buffer[4];
  int received = 1;
  EXPECT_EQ(client.Receive(buffer, sizeof buffer, &received), 4208);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4024, 4208}));
  EXPECT_EQ(client.GetLastError(), 4024);
}

TEST(KSocketUDP, OpensOnceOnAPortOfTheSystemsChoosing) {
  KSocketUDP socket;
  ASSERT_EQ(socket.Open(), 0);
  EXPECT_NE(socket.GetLocalPort(), 0);
  test_support::SeedErrorChain();
  // The second open is refused, and 4301 takes the place of the seeded chain.
  EXPECT_EQ(socket.Open(), 4301);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4301});
}

TEST(KSocketUDP, SendsOneDatagramToAnOrdinaryAddressAndReceivesItWithItsSender) {
  KSocketUDP sender, receiver;
  ASSERT_EQ(sender.Open(), 0);
  ASSERT_EQ(receiver.Open(), 0);
  // The receiver must not block, because the loop below polls it.
  ASSERT_EQ(receiver.SetNonBlocking(), 0);
  int sent = 0;
  ASSERT_EQ(sender.Send("hello", 5, "127.0.0.1", receiver.GetLocalPort(), &sent), 0);
  EXPECT_EQ(sent, 5);

  char buffer[16] = {};
  std::string from;
  uint32_t fromPort = 0;
  int received = 0;
  // Starting at 4051 lets the loop run. It ends at the first other result, or after 500 tries with
  // 2 ms of sleep each, about a second.
  int result = 4051;
  for (int i = 0; i < 500 && result == 4051; ++i) {
    result = receiver.Receive(buffer, sizeof buffer, &from, &fromPort, &received);
    if (result == 4051) Platform::SleepMs(2);
  }
  ASSERT_EQ(result, 0);
  // The string is built from the received count, not from a terminating zero.
  EXPECT_EQ(std::string(buffer, received), "hello");
  EXPECT_EQ(from, "127.0.0.1");
  EXPECT_EQ(fromPort, sender.GetLocalPort());
  // Only one went.
  test_support::SeedErrorChain();
  EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from, &fromPort, &received), 4051);
  EXPECT_EQ(test_support::ErrorChain(), test_support::kSeededChain);
}

TEST(KSocketUDP, ADatagramLargerThanTheBufferIsNeverHandedOut) {
  KSocketUDP sender, receiver;
  ASSERT_EQ(sender.Open(), 0);
  ASSERT_EQ(receiver.Open(), 0);
  ASSERT_EQ(receiver.SetNonBlocking(), 0);
  int sent = 0;
  ASSERT_EQ(sender.Send("0123456789", 10, "127.0.0.1", receiver.GetLocalPort(), &sent), 0);
  char buffer[4] = {};
  std::string from;
  uint32_t fromPort = 0;
  int received = 1;
  int result = 4051;
  for (int i = 0; i < 500 && result == 4051; ++i) {
    result = receiver.Receive(buffer, sizeof buffer, &from, &fromPort, &received);
    if (result == 4051) Platform::SleepMs(2);
  }
  // Ten bytes do not fit into four. The call fails as a whole, with the cause 4010 below its own
  // 4303, and reports no bytes, so a caller never takes the first four for a complete datagram.
  EXPECT_EQ(result, 4303);
  EXPECT_EQ(received, 0);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{4010, 4303}));
}

TEST(KSocketUDP, GroupsMustBeMulticastAndInterfacesThisHostsOwn) {
  KSocketUDP socket;
  ASSERT_EQ(socket.Open(), 0);
  test_support::SeedErrorChain();
  // The group address is tested first, and a wrong one is refused without closing the socket.
  // Leaving a group makes the same test under its own code, 4307.
  EXPECT_EQ(socket.JoinMulticastGroup("192.168.0.1", ""), 4305);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4305});
  EXPECT_TRUE(socket.IsOpen());
  EXPECT_EQ(socket.LeaveMulticastGroup("10.0.0.1"), 4307);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4307});
  EXPECT_EQ(socket.LeaveMulticastGroup("248.0.0.1"), 4307);

  // 127.0.0.5 answers on loopback but is none of this host's interface addresses.
  EXPECT_EQ(socket.JoinMulticastGroup("225.0.0.39", "127.0.0.5"), 4308);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{4308});
  // The group was valid this time and the interface was not. That failure closes the socket, where
  // the wrong group addresses above left it open.
  EXPECT_FALSE(socket.IsOpen());
}

TEST(KSocket, ParsesDottedAddressesByTheirLeadingDigits) {
  struct Case {
    const char* text;
    std::array<uint8_t, 4> bytes;
  };
  const Case cases[] = {
      {"192.168.10.5", {192, 168, 10, 5}},
      {"127.0.0.1", {127, 0, 0, 1}},
      {"10.1", {10, 1, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"1x.2y.3z.4", {1, 2, 3, 4}},
      {"a.b.c.d", {0, 0, 0, 0}},
      {"300.1.1.1", {44, 1, 1, 1}},  // kept in a byte
  };
  for (const Case& c : cases) EXPECT_EQ(KSocket::ParseIpAddress(c.text), c.bytes) << c.text;
  // The first byte decides. 224 and 247 are inside the accepted range, 223 and 248 just outside
  // it.
  EXPECT_TRUE(KSocket::IsMulticastAddress("224.0.0.1"));
  EXPECT_TRUE(KSocket::IsMulticastAddress("247.255.0.1"));
  EXPECT_FALSE(KSocket::IsMulticastAddress("223.255.255.255"));
  EXPECT_FALSE(KSocket::IsMulticastAddress("248.0.0.1"));
}

TEST(KSocket, AddressMatchesTheHostsOwnAddressesOnlyForTheLoopbackConfiguration) {
  std::vector<std::string> local;
  ASSERT_EQ(KSocket::GetLocalIpAddresses(local), 0);
  ASSERT_FALSE(local.empty());
  EXPECT_NE(std::find(local.begin(), local.end(), "127.0.0.1"), local.end());
  for (const std::string& address : local) EXPECT_TRUE(KSocket::AddressMatches("127.0.0.1", address)) << address;
  EXPECT_FALSE(KSocket::AddressMatches("127.0.0.1", "127.0.0.5"));

  EXPECT_TRUE(KSocket::AddressMatches("192.168.10.5", "192.168.10.5"));
  EXPECT_FALSE(KSocket::AddressMatches("192.168.10.5", "192.168.10.6"));
  EXPECT_FALSE(KSocket::AddressMatches("192.168.10.5", "127.0.0.1"));
  EXPECT_FALSE(KSocket::AddressMatches("192.168.10.5", "192.168.10"));
}

}  // namespace
