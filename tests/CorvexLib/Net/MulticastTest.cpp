// Multicast sending and membership. These run only inside the private network
// namespace that the test run makes (the CorvexLib_netns test), where loopback is the
// only interface and carries the multicast range; elsewhere they skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObjectEthernetUDP.h"
#include "CorvexLib/Net/KSocketUDP.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Threads/Thread.h"
#include "tests/support/ErrorChain.h"

namespace {

const char* const kGroup = "225.0.0.39";

// True only when the variable is exactly "1"; unset or different values count as outside, so the
// tests skip.
bool InPrivateNetwork() {
  const char* inside = std::getenv("LOCALISER_IN_NETNS");
  return inside != nullptr && std::string(inside) == "1";
}

// The datagrams that arrive at `socket` until none has come for a while, with senders.
std::vector<std::string> DrainSenders(Platform::UdpSocket& socket) {
  std::vector<std::string> senders;
  // Counts empty tries in a row, about 1 ms each, and starts again after each datagram, so it
  // returns once 200 have passed in silence. The socket must be non-blocking, or the first empty
  // read would never come back.
  for (int idle = 0; idle < 200;) {
    char buffer[64];
    size_t received = 0;
    std::string from;
    uint16_t port = 0;
    if (socket.ReceiveFrom(buffer, sizeof buffer, received, from, port) == 0) {
      senders.push_back(from);
      idle = 0;
    } else {
      Platform::SleepMs(1);
      ++idle;
    }
  }
  return senders;
}

class MulticastGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns from SetUp at once, so the registration below is not reached and the test
    // body does not run.
    if (!InPrivateNetwork()) GTEST_SKIP() << "runs in a private network namespace";
    RegisterCorvexLibClasses();
  }
};

TEST_F(MulticastGroup, AJoinedTransportReceivesWhatIsSentToTheGroup) {
  KNetObjectEthernetUDP listener(256, 256, "Undefined", 0);
  ASSERT_TRUE(listener.IsOpen());
  ASSERT_EQ(listener.JoinMulticastGroup(kGroup, ""), 0);
  // The sender aims at the port the system gave the listener, so the listener has to be open
  // before the sender is made.
  KNetObjectEthernetUDP sender(256, 256, kGroup, listener.GetLocalPort());
  ASSERT_TRUE(sender.IsOpen());

  KMessageString message;
  message.SetText("who is there");
  ASSERT_EQ(sender.Send(&message), 0);
  KMessage* received = nullptr;
  for (int i = 0; i < 2000 && received == nullptr; ++i) {
    ASSERT_EQ(listener.Receive(&received), 0);
    if (received == nullptr) Platform::SleepMs(1);
  }
  std::unique_ptr<KMessage> owned(received);
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(static_cast<KMessageString*>(received)->GetText(), "who is there");
  EXPECT_EQ(listener.GetSenderAddress(), "127.0.0.1");
  EXPECT_EQ(listener.LeaveMulticastGroup(kGroup), 0);
}

TEST_F(MulticastGroup, AGroupOnTheInterfaceOfAGivenAddress) {
  KSocketUDP socket;
  ASSERT_EQ(socket.Open(), 0);
  EXPECT_EQ(socket.JoinMulticastGroup(kGroup, "127.0.0.1"), 0);
  EXPECT_TRUE(socket.IsOpen());
  EXPECT_EQ(socket.LeaveMulticastGroup(kGroup), 0);
  // Left already: the system refuses, the socket stays.
  test_support::SeedErrorChain();
  // The second leave fails with 4306 as the last entry of the chain, but unlike a lost TCP
  // connection it does not cost the socket.
  EXPECT_EQ(socket.LeaveMulticastGroup(kGroup), 4306);
  EXPECT_EQ(test_support::ErrorCodes().back(), 4306);
  EXPECT_TRUE(socket.IsOpen());
}

// Loopback carries a second address here, so the host has two.
class MulticastTwoAddresses : public MulticastGroup {
 protected:
  void SetUp() override {
    MulticastGroup::SetUp();
    // The skip in the base SetUp leaves only that function, so without this check the address
    // would be added outside the private network.
    if (IsSkipped()) return;
    ASSERT_EQ(std::system("ip addr add 127.0.0.9/8 dev lo"), 0);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, so it needs its own check before it removes the
    // address.
    if (InPrivateNetwork()) {
      EXPECT_EQ(std::system("ip addr del 127.0.0.9/8 dev lo"), 0);
    }
  }
};

TEST_F(MulticastTwoAddresses, ASendToAGroupLeavesOnceFromEachLocalAddress) {
  std::vector<std::string> local;
  ASSERT_EQ(KSocket::GetMulticastIpAddresses(local), 0);
  ASSERT_EQ(local, (std::vector<std::string>{"127.0.0.1", "127.0.0.9"}));

  Platform::UdpSocket receiver;
  ASSERT_EQ(receiver.Create(), 0);
  ASSERT_EQ(receiver.Bind("0.0.0.0", 0), 0);
  ASSERT_EQ(receiver.SetBlocking(false), 0);
  // Joined on one address only, yet both copies should arrive, since both local addresses sit on
  // the loopback interface.
  ASSERT_EQ(receiver.JoinGroup(kGroup, "127.0.0.1"), 0);

  KSocketUDP sender;
  ASSERT_EQ(sender.Open(), 0);
  int sent = 0;
  ASSERT_EQ(sender.Send("ping", 4, kGroup, receiver.LocalPort(), &sent), 0);
  // Two datagrams leave, one from each address, but the count reported is the 4 bytes of the
  // payload, not 8.
  EXPECT_EQ(sent, 4);
  std::vector<std::string> senders = DrainSenders(receiver);
  std::sort(senders.begin(), senders.end());
  EXPECT_EQ(senders, (std::vector<std::string>{"127.0.0.1", "127.0.0.9"}));

  // An ordinary address: once.
  ASSERT_EQ(sender.Send("ping", 4, "127.0.0.1", receiver.LocalPort(), &sent), 0);
  EXPECT_EQ(DrainSenders(receiver).size(), 1u);
}

}  // namespace
