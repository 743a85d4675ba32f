#pragma once
// IPv4 datagram sockets with multicast membership, and the local host's addresses.
//
// Every call answers 0 or a Winsock error number (WinsockErrors.h) and none waits:
// the sockets are meant to be non-blocking (SetBlocking(false)), and kWsaeWouldBlock
// says there is nothing to read or no room to send. No call raises SIGPIPE. Addresses
// are dotted IPv4 texts; names are never resolved, and a text that is no address gives
// kWsaeAddrNotAvail.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Errors/WinError.h"
#include "Platform/Net/SocketHandle.h"

namespace Platform {

class UdpSocket : public SocketHandle {
 public:
  UdpSocket() = default;
  ~UdpSocket() = default;
  UdpSocket(UdpSocket&& other) noexcept = default;
  UdpSocket& operator=(UdpSocket&& other) noexcept = default;

  // A new datagram socket; one held before is closed first.
  [[nodiscard]] WinError Create();
  // Binds to host:port; "0.0.0.0" is any local address, port 0 one the system picks.
  [[nodiscard]] WinError Bind(const std::string& host, uint16_t port);
  // The bound port, 0 when not bound or not open.
  uint16_t LocalPort() const;

  // One datagram of size bytes to host:port; `sent` says how many went.
  [[nodiscard]] WinError SendTo(const void* data, size_t size, const std::string& host, uint16_t port,
                                size_t& sent);
  // The next datagram with its sender. A datagram larger than size is consumed and
  // answered with kWsaeMsgSize and `received` 0: none of it is handed out, so a caller
  // never mistakes its first part for the whole.
  [[nodiscard]] WinError ReceiveFrom(void* buffer, size_t size, size_t& received, std::string& senderHost,
                                     uint16_t& senderPort);

  // The local address whose interface carries the multicast datagrams sent from now on.
  [[nodiscard]] WinError SetMulticastInterface(const std::string& localAddress);
  // Membership of the group on the interface of the local address.
  [[nodiscard]] WinError JoinGroup(const std::string& group, const std::string& localAddress);
  [[nodiscard]] WinError LeaveGroup(const std::string& group, const std::string& localAddress);
};

// Every IPv4 address of the interfaces that are up, in the order the system lists them:
// the addresses of this host, for telling a local peer from a remote one. `addresses`
// is replaced.
[[nodiscard]] WinError LocalIpv4Addresses(std::vector<std::string>& addresses);

// Those of them whose interface is also running and can carry multicast, or is the
// loopback interface (up and running too): where a multicast scan is sent and its group
// joined. A link without carrier or without multicast would refuse the scan. In the
// same order; `addresses` is replaced.
[[nodiscard]] WinError MulticastIpv4Addresses(std::vector<std::string>& addresses);

}  // namespace Platform
