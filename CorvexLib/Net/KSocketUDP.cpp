/*
 * Sends and receives datagrams on one socket and manages its multicast memberships. Open must come
 * first; Send then picks the path by the address, and the multicast path repeats
 * SendToCurrentInterface after selecting each local interface in turn. Joining and leaving walk
 * the same kind of address list from GetMulticastIpAddresses. Failures start an error chain with
 * the translated socket error, and each method on the way out appends its own code.
 */
#include "CorvexLib/Net/KSocketUDP.h"

#include <vector>

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"

// As m_socket is constructed after the base, the base constructor can take the reference but not
// use the socket.
KSocketUDP::KSocketUDP() : KSocket(m_socket) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 4300, "KSocketUDP");
    KLogger::RegisterName(logger, 4301, "Open()");
    return true;
  }();
  (void)registered;
}

int KSocketUDP::Open() {
  if (m_socket.IsOpen()) return KSetRootErrorTraced(kErrorAlreadyOpen, kClassNumber, __LINE__, this);
  Platform::WinError error = m_socket.Create();
  // Address reuse affects a later bind only, so it is set between Create and Bind. Each step runs
  // only while error is still 0, and the first failure is the one recorded.
  if (error == 0) error = m_socket.SetReuseAddress(true);
  if (error == 0) error = m_socket.Bind("0.0.0.0", 0);
  if (error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    m_socket.Close();
    return KSetErrorTraced(kErrorOpen, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocketUDP::Send(const void* buffer, int length, const std::string& address, uint16_t port, int* sent) {
  // A failed send leaves a chain such as socket error, 4309, 4302 for a single address, with 4310
  // before 4302 for a group.
  const int result = IsMulticastAddress(address) ? SendToAllInterfaces(buffer, length, address, port, sent)
                                                 : SendToCurrentInterface(buffer, length, address, port, sent);
  if (result != 0) return KSetErrorTraced(kErrorSend, kClassNumber, __LINE__, this);
  return 0;
}

int KSocketUDP::SendToCurrentInterface(const void* buffer, int length, const std::string& address, uint16_t port,
                                       int* sent) {
  size_t count = 0;
  const Platform::WinError error =
      m_socket.SendTo(buffer, length > 0 ? static_cast<size_t>(length) : 0, address, port, count);
  *sent = static_cast<int>(count);
  if (error == 0) return 0;
  m_lastError = SocketErrorToVelaError(error);
  // Nothing is added to the chain here, but callers inside this class treat the non-zero answer as
  // a failure and append their own codes.
  if (m_lastError == kVelaWouldBlock) return m_lastError;
  KSetRootErrorTraced(m_lastError, kClassNumber, __LINE__, this);
  return KSetErrorTraced(kErrorSendToCurrentInterface, kClassNumber, __LINE__, this);
}

int KSocketUDP::SendToAllInterfaces(const void* buffer, int length, const std::string& address, uint16_t port,
                                    int* sent) {
  *sent = 0;
  std::vector<std::string> local;
  if (GetMulticastIpAddresses(local) != 0) return KSetErrorTraced(kErrorSendToAllInterfaces, kClassNumber, __LINE__, this);
  // With no local address the loop sends nothing and the call gives 0 with a count of 0. If the
  // second of three interfaces fails, the first datagram is already out and the third is not
  // tried.
  for (const std::string& interfaceAddress : local) {
    // The selection must come before the send, because it decides where the next multicast
    // datagram leaves. It stays on the socket after the call, set to the last interface chosen.
    if (SetMulticastInterface(interfaceAddress) != 0 ||
        SendToCurrentInterface(buffer, length, address, port, sent) != 0)
      return KSetErrorTraced(kErrorSendToAllInterfaces, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocketUDP::SetMulticastInterface(const std::string& address) {
  if (const Platform::WinError error = m_socket.SetMulticastInterface(address); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    return KSetErrorTraced(kErrorJoin, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocketUDP::Receive(void* buffer, int length, std::string* senderAddress, uint32_t* senderPort, int* received) {
  // The loop repeats only after a reset report. Such a report concerns an earlier send, and
  // datagrams from other peers may still be waiting behind it.
  for (;;) {
    size_t count = 0;
    std::string sender;
    uint16_t port = 0;
    const Platform::WinError error =
        m_socket.ReceiveFrom(buffer, length > 0 ? static_cast<size_t>(length) : 0, count, sender, port);
    *received = static_cast<int>(count);
    // The sender's address and port are written on success only; after a failure the caller's
    // variables keep their old values.
    if (error == 0) {
      *senderAddress = sender;
      *senderPort = port;
      return 0;
    }
    m_lastError = SocketErrorToVelaError(error);
    if (m_lastError == kVelaWouldBlock) return m_lastError;
    if (m_lastError == kVelaConnectionReset) continue;
    KSetRootErrorTraced(m_lastError, kClassNumber, __LINE__, this);
    return KSetErrorTraced(kErrorReceive, kClassNumber, __LINE__, this);
  }
}

int KSocketUDP::JoinMulticastGroup(const std::string& group, const std::string& interfaceAddress) {
  if (!IsMulticastAddress(group)) return KSetRootErrorTraced(kErrorJoinNotMulticast, kClassNumber, __LINE__, this);
  std::vector<std::string> local;
  if (GetMulticastIpAddresses(local) != 0) {
    m_socket.Close();
    return KSetErrorTraced(kErrorJoin, kClassNumber, __LINE__, this);
  }
  bool matched = false;
  for (const std::string& address : local) {
    // The comparison is by text, so the interface address must be spelled as
    // GetMulticastIpAddresses spells it. An empty one selects every local address.
    if (!interfaceAddress.empty() && interfaceAddress != address) continue;
    matched = true;
    // A failure ends the loop with the socket open, and memberships already made on earlier
    // addresses remain.
    if (const Platform::WinError error = m_socket.JoinGroup(group, address); error != 0) {
      RecordFailure(error, kClassNumber, __LINE__);
      return KSetErrorTraced(kErrorJoin, kClassNumber, __LINE__, this);
    }
  }
  // Only a given address can be unmatched; without one, an empty local list joins nothing and
  // still gives 0.
  if (!interfaceAddress.empty() && !matched) {
    m_socket.Close();
    return KSetRootErrorTraced(kErrorJoinNoSuchInterface, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocketUDP::LeaveMulticastGroup(const std::string& group) {
  if (!IsMulticastAddress(group)) return KSetRootErrorTraced(kErrorLeaveNotMulticast, kClassNumber, __LINE__, this);
  std::vector<std::string> local;
  if (GetMulticastIpAddresses(local) != 0) return KSetErrorTraced(kErrorLeave, kClassNumber, __LINE__, this);
  for (const std::string& address : local) {
    // The first failure ends the walk, so addresses after it have not been asked to leave the
    // group.
    if (const Platform::WinError error = m_socket.LeaveGroup(group, address); error != 0) {
      RecordFailure(error, kClassNumber, __LINE__);
      return KSetErrorTraced(kErrorLeave, kClassNumber, __LINE__, this);
    }
  }
  return 0;
}
