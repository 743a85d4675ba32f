/*
 * Moves IPv4 datagrams through the descriptor held by SocketHandle, and changes multicast
 * membership on it. Create or another way of opening must come first, and Bind must precede
 * LocalPort for it to give a port. Host texts pass through MakeAddress before a system call sees
 * them, so a bad text fails with the socket untouched. The two address lists share one walk over
 * the system's interfaces and differ only in the flag test they hand to it.
 */
#include "Platform/Net/UdpSocket.h"

#include <ifaddrs.h>
#include <net/if.h>

#include "Platform/Net/SocketCalls.h"

namespace Platform {

using SocketCalls::DottedText;
using SocketCalls::LastError;
using SocketCalls::MakeAddress;
using SocketCalls::SetOption;

namespace {

// Joining and leaving differ only in the option passed in. Both texts must parse before the socket
// is touched; the port given is 0 because only sin_addr goes into the request.
WinError Membership(int handle, int option, const std::string& group, const std::string& localAddress) {
  sockaddr_in groupAddress;
  sockaddr_in interfaceAddress;
  if (!MakeAddress(group, 0, groupAddress) || !MakeAddress(localAddress, 0, interfaceAddress))
    return kWsaeAddrNotAvail;
  ip_mreq request{};
  request.imr_multiaddr = groupAddress.sin_addr;
  request.imr_interface = interfaceAddress.sin_addr;
  return SetOption(handle, IPPROTO_IP, option, request);
}

// The IPv4 addresses of the interfaces whose flags `keep` accepts.
template <class Keep>
WinError Ipv4AddressesWhere(std::vector<std::string>& addresses, Keep keep) {
  addresses.clear();
  ifaddrs* list = nullptr;
  // On failure there is no list to free, and the caller's vector is already empty.
  if (getifaddrs(&list) != 0) return LastError();
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An interface can be listed without an address, so the null test must come before the family
    // is read. The family test is what makes the cast to sockaddr_in below valid.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    // Being up is required here for both lists, so `keep` decides only about the remaining flags.
    if ((entry->ifa_flags & IFF_UP) == 0 || !keep(entry->ifa_flags)) continue;
    addresses.push_back(DottedText(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr));
  }
  freeifaddrs(list);
  return 0;
}

}  // namespace

WinError UdpSocket::Create() { return Open(SOCK_DGRAM, IPPROTO_UDP); }

WinError UdpSocket::Bind(const std::string& host, uint16_t port) {
  if (m_handle < 0) return kWsaeNotSock;
  sockaddr_in address;
  if (!MakeAddress(host, port, address)) return kWsaeAddrNotAvail;
  return bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : LastError();
}

uint16_t UdpSocket::LocalPort() const {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // An open but unbound socket also ends up as 0, since getsockname then succeeds with port 0.
  if (m_handle < 0 || getsockname(m_handle, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
  return ntohs(bound.sin_port);
}

WinError UdpSocket::SendTo(const void* data, size_t size, const std::string& host, uint16_t port, size_t& sent) {
  sent = 0;
  if (m_handle < 0) return kWsaeNotSock;
  sockaddr_in address;
  if (!MakeAddress(host, port, address)) return kWsaeAddrNotAvail;
  for (;;) {
    // MSG_DONTWAIT keeps this one call from waiting even when the socket itself is in blocking
    // mode.
    const ssize_t n = sendto(m_handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (n >= 0) {
      sent = static_cast<size_t>(n);
      return 0;
    }
    // A signal that interrupts the call is no failure: the same datagram is tried again.
    if (errno != EINTR) return LastError();
  }
}

WinError UdpSocket::ReceiveFrom(void* buffer, size_t size, size_t& received, std::string& senderHost,
                                uint16_t& senderPort) {
  received = 0;
  if (m_handle < 0) return kWsaeNotSock;
  for (;;) {
    // Set afresh on each attempt, because recvfrom uses the length both as input and as output.
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // MSG_TRUNC: the answer is the datagram's whole length, which shows one cut short.
    const ssize_t n = recvfrom(m_handle, buffer, size, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // With size 512 and a datagram of 1400 bytes, n is 1400 and the call fails. The buffer has
    // been written by then, but the sender outputs keep their old values.
    if (static_cast<size_t>(n) > size) return kWsaeMsgSize;
    // 0 here together with result 0 is an empty datagram, not an end of the connection as with
    // TcpSocket::Receive.
    received = static_cast<size_t>(n);
    senderHost = DottedText(sender.sin_addr);
    senderPort = ntohs(sender.sin_port);
    return 0;
  }
}

WinError UdpSocket::SetMulticastInterface(const std::string& localAddress) {
  sockaddr_in address;
  if (!MakeAddress(localAddress, 0, address)) return kWsaeAddrNotAvail;
  return SetOption(m_handle, IPPROTO_IP, IP_MULTICAST_IF, address.sin_addr);
}

WinError UdpSocket::JoinGroup(const std::string& group, const std::string& localAddress) {
  return Membership(m_handle, IP_ADD_MEMBERSHIP, group, localAddress);
}

WinError UdpSocket::LeaveGroup(const std::string& group, const std::string& localAddress) {
  return Membership(m_handle, IP_DROP_MEMBERSHIP, group, localAddress);
}

WinError LocalIpv4Addresses(std::vector<std::string>& addresses) {
  return Ipv4AddressesWhere(addresses, [](unsigned) { return true; });
}

WinError MulticastIpv4Addresses(std::vector<std::string>& addresses) {
  // Only interfaces that can carry the multicast scan: a tunnel without multicast or a
  // link without carrier would refuse it, and one refusal ends a whole scan.
  return Ipv4AddressesWhere(addresses, [](unsigned flags) {
    // Loopback is accepted by its own flag, so it need not announce multicast. An interface that
    // is running but has neither flag is left out.
    return (flags & IFF_RUNNING) != 0 && (flags & (IFF_MULTICAST | IFF_LOOPBACK)) != 0;
  });
}

}  // namespace Platform
