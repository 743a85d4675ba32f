// The wait between two passes over network objects: it ends for what the next pass
// would find (a frame on the socket, the peer's end, bytes left in the ring) and, for
// objects without a socket to watch, after the short poll. Every wait here is without
// a time-out: one that slept through what it waits for would never return.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "CorvexLib/Net/KNetObjectWait.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Threads/Event.h"
#include "tests/support/ScriptedNetObject.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::ScriptedNetObject;

// Two frames of a KMessageUnsignedShort: total length 10, class 155, message numbers 3
// and 4, no reply-to, values 0x1234 and 1 (the header's u16 little-endian).
const Bytes kShort = {10, 0, 155, 0, 3, 0, 0, 0, 0x34, 0x12};
const Bytes kOne = {10, 0, 155, 0, 4, 0, 0, 0, 0x01, 0x00};

class NetObjectWait : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCorvexLibClasses();
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    transport =
        std::make_unique<KNetObjectEthernetTCP>("127.0.0.1", listener.Port(), 1024, 1024, false, 5, 0, 100, 500);
    ASSERT_TRUE(transport->IsOpen());
    ASSERT_EQ(listener.Accept(peer, 5000), 0);
  }

  void PeerSends(const Bytes& bytes) {
    size_t sent = 0;
    ASSERT_EQ(peer.Send(bytes.data(), bytes.size(), sent, 5000), 0);
    ASSERT_EQ(sent, bytes.size());
  }

  // One Receive; the message it delivered, null for none.
  std::unique_ptr<KMessage> ReceiveOnce(int& result) {
    KMessage* message = nullptr;
    result = transport->Receive(&message);
    return std::unique_ptr<KMessage>(message);
  }

  Platform::TcpListener listener;
  Platform::TcpSocket peer;
  std::unique_ptr<KNetObjectEthernetTCP> transport;
  KNetObjectWait wait;
};

TEST_F(NetObjectWait, EndsWhenAFrameHasArrived) {
  PeerSends(kShort);
  wait.Wait({transport.get()}, Platform::kInfinite);
  int result = -1;
  const std::unique_ptr<KMessage> message = ReceiveOnce(result);
  EXPECT_EQ(result, 0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->GetClassID(), 155);
}

TEST_F(NetObjectWait, EndsWhenThePeerHasGone) {
  peer.Close();
  wait.Wait({transport.get()}, Platform::kInfinite);
  int result = 0;
  EXPECT_EQ(ReceiveOnce(result), nullptr);
  EXPECT_EQ(result, 2111);
}

TEST_F(NetObjectWait, EndsAtOnceForAFrameLeftInTheRing) {
  // Two frames in one segment come in one read: the second waits in the ring, where
  // the socket shows nothing of it.
  Bytes both(kOne.size() + kShort.size());
  std::copy(kOne.begin(), kOne.end(), both.begin());
  std::copy(kShort.begin(), kShort.end(), both.begin() + static_cast<std::ptrdiff_t>(kOne.size()));
  PeerSends(both);
  wait.Wait({transport.get()}, Platform::kInfinite);
  int result = -1;
  ASSERT_NE(ReceiveOnce(result), nullptr);
  ASSERT_GT(transport->GetBufferedByteCount(), 0);
  wait.Wait({transport.get()}, Platform::kInfinite);
  const std::unique_ptr<KMessage> second = ReceiveOnce(result);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetMessageNumber(), 3);
}

TEST_F(NetObjectWait, ObjectsWithoutASocketAndNoObjectsAtAllEndAfterThePoll) {
  ScriptedNetObject scripted(1024, 1024);
  wait.Wait({&scripted}, Platform::kInfinite);
  wait.Wait({nullptr}, Platform::kInfinite);
  wait.Wait({}, Platform::kInfinite);
  SUCCEED();
}

}  // namespace
