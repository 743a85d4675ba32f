#pragma once
// A TCP network object connected to a listener of the test on loopback; the accepted
// socket plays the measuring server.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"
#include "Platform/Net/TcpSocket.h"

namespace corvex_net_test {

class TcpPeerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterCorvexLibClasses();
    ASSERT_EQ(listener.Listen("127.0.0.1", 0), 0);
    transport = std::make_unique<KNetObjectEthernetTCP>("127.0.0.1", listener.Port(), 1024, 1024, false, 5, 0, 100, 500);
    ASSERT_TRUE(transport->IsOpen());
    ASSERT_EQ(listener.Accept(peer, 5000), 0);
  }

  void PeerSends(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    ASSERT_EQ(peer.Send(bytes.data(), bytes.size(), sent, 5000), 0);
    ASSERT_EQ(sent, bytes.size());
  }

  Platform::TcpListener listener;
  Platform::TcpSocket peer;
  std::unique_ptr<KNetObjectEthernetTCP> transport;
};

}  // namespace corvex_net_test
