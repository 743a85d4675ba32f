#pragma once
// KNetObjectEthernetUDP: the frame transport over a UDP socket bound to a port of the
// system's choosing. One Send is one datagram to the address and port members (to a
// multicast group, one on every local interface), which the owner may change between
// sends. A datagram is one frame: one that is not exactly one whole frame is dropped
// whole with 2107 and the socket stays open, so the next datagram is read cleanly.
#include <cstdint>
#include <memory>
#include <string>

#include "CorvexLib/Net/KNetObject.h"
#include "CorvexLib/Net/KSocketUDP.h"

class KNetObjectEthernetUDP : public KNetObjectEthernet {
 public:
  static constexpr int32_t kClassNumber = 23;
  static constexpr int32_t kErrorOpening = 2300;
  static constexpr int32_t kErrorSendNoSocket = 2301;
  static constexpr int32_t kErrorReceiveNoSocket = 2302;
  static constexpr int32_t kErrorJoin = 2303;
  static constexpr int32_t kErrorLeave = 2304;
  static constexpr uint32_t kReceiveTimeoutMs = 2000;
  static constexpr uint32_t kSendTimeoutMs = 1000;

  // Opens the socket non-blocking. On failure the socket is dropped with 2300 appended.
  KNetObjectEthernetUDP(int32_t sendSize, int32_t receiveSize, const std::string& address, uint16_t port);
  ~KNetObjectEthernetUDP() override;

  bool IsOpen() const override { return m_socket != nullptr; }
  // Not available on datagrams: data ready false, first error 1, answers 1.
  int WaitForIncomingData(bool* dataReady) override;
  bool IsConnectionLost() const override;
  int Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) override;
  // Also keeps the datagram's sender.
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override;
  void CloseSocket() override;
  bool LostOneDatagramOnly() const override;
  int GetWaitDescriptor() const override { return m_socket != nullptr ? m_socket->GetWaitDescriptor() : -1; }

  // The socket's operations of the same names; 2303 or 2304 appended on failure.
  int JoinMulticastGroup(const std::string& group, const std::string& interfaceAddress);
  int LeaveMulticastGroup(const std::string& group);

  // The source of the last datagram read: empty and 0 at first.
  const std::string& GetSenderAddress() const { return m_senderAddress; }
  uint32_t GetSenderPort() const { return m_senderPort; }
  // The bound port, 0 without a socket.
  uint16_t GetLocalPort() const { return m_socket != nullptr ? m_socket->GetLocalPort() : 0; }

 private:
  std::unique_ptr<KSocketUDP> m_socket;
  std::string m_senderAddress;
  uint32_t m_senderPort = 0;
};
