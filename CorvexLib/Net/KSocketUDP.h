#pragma once
// KSocketUDP: an IPv4 datagram socket bound to a port of the system's choosing, sending
// to a multicast group once on every local interface, and joining groups. See
// KSocket.h for how failures are recorded.
#include <cstdint>
#include <string>

#include "CorvexLib/Net/KSocket.h"
#include "Platform/Net/UdpSocket.h"

class KSocketUDP : public KSocket {
 public:
  static constexpr int32_t kClassNumber = 43;
  static constexpr int32_t kErrorOpen = 4300;
  static constexpr int32_t kErrorAlreadyOpen = 4301;
  static constexpr int32_t kErrorSend = 4302;
  static constexpr int32_t kErrorReceive = 4303;
  static constexpr int32_t kErrorJoin = 4304;
  static constexpr int32_t kErrorJoinNotMulticast = 4305;
  static constexpr int32_t kErrorLeave = 4306;
  static constexpr int32_t kErrorLeaveNotMulticast = 4307;
  static constexpr int32_t kErrorJoinNoSuchInterface = 4308;
  static constexpr int32_t kErrorSendToCurrentInterface = 4309;
  static constexpr int32_t kErrorSendToAllInterfaces = 4310;

  KSocketUDP();

  // Opens a datagram socket with address reuse, bound to any local address and a port
  // the system picks. Already open: 4301. A failure closes the socket, 4300 appended.
  int Open();
  // The bound port, 0 when not open; the address peers answer to.
  uint16_t GetLocalPort() const { return m_socket.LocalPort(); }

  // To a multicast address (first number 224 to 247) SendToAllInterfaces, else
  // SendToCurrentInterface; any non-zero answer of those, would-block included,
  // appends 4302 and answers it.
  int Send(const void* buffer, int length, const std::string& address, uint16_t port, int* sent);
  // One datagram. Would-block: 4051, count 0, nothing recorded. Failure: 4309 appended.
  int SendToCurrentInterface(const void* buffer, int length, const std::string& address, uint16_t port, int* sent);
  // One datagram on the interface of each local address in turn. The first non-zero
  // answer (would-block included) appends 4310 and ends the call; the count is that of
  // the last send.
  int SendToAllInterfaces(const void* buffer, int length, const std::string& address, uint16_t port, int* sent);
  // Failure: 4304 appended.
  int SetMulticastInterface(const std::string& address);

  // One datagram with its sender. Would-block: 4051, count 0, nothing recorded. A
  // reset report (4024, an earlier datagram of this socket was refused) is no failure:
  // the call is repeated. A datagram longer than length is not delivered: 4010 (message
  // too long) is the first error. Any failure: 4303 appended.
  int Receive(void* buffer, int length, std::string* senderAddress, uint32_t* senderPort, int* received);

  // A group that is not multicast: 4305. Then membership on every local address, or on
  // the one that equals the interface address when one is given; a failure: 4304
  // appended. An interface address that is none of this host's: socket closed, 4308.
  int JoinMulticastGroup(const std::string& group, const std::string& interfaceAddress);
  // A group that is not multicast: 4307. Membership dropped on every local address; a
  // failure: 4306 appended.
  int LeaveMulticastGroup(const std::string& group);

 private:
  Platform::UdpSocket m_socket;
};
