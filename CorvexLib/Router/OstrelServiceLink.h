#pragma once
// OstrelServiceLink: the UDP link to the router service, which takes datagrams from
// the service's own address and port only. Anything else that reaches the link's port
// (another local program, another host) is dropped unread and logged, so no other
// sender can answer in the service's name.
#include <cstdint>
#include <string>

#include "CorvexLib/Net/KNetObjectEthernetUDP.h"

class OstrelServiceLink : public KNetObjectEthernetUDP {
 public:
  OstrelServiceLink(int32_t sendSize, int32_t receiveSize, const std::string& address, uint16_t port)
      : KNetObjectEthernetUDP(sendSize, receiveSize, address, port) {}

  // The next datagram from the service; the others before it are dropped, each
  // logged as a warning event with the sender's port and the datagram's length. A
  // datagram too long for the buffer counts as dropped too, logged with port and length 0.
  int Receive_interfaceFunction(uint8_t* buffer, int length, int* received) override;

  // Datagrams dropped so far.
  uint32_t GetDroppedCount() const { return m_dropped; }

 private:
  uint32_t m_dropped = 0;
};
