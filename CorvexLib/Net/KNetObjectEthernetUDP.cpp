/*
 * Carries each frame as one datagram over a UDP socket that is never tied to a peer: the
 * destination is read from the address and port members at every send, and a read stores its
 * sender in two members. The constructor switches the base to one frame per read and opens the
 * socket; when that fails the pointer stays null, which the other operations check. After a failed
 * read, LostOneDatagramOnly tells whether the socket can go on.
 */
#include "CorvexLib/Net/KNetObjectEthernetUDP.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Messages/KMessage.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"

KNetObjectEthernetUDP::KNetObjectEthernetUDP(int32_t sendSize, int32_t receiveSize, const std::string& address,
                                             uint16_t port)
    : KNetObjectEthernet(sendSize, receiveSize, address, port, false, kReceiveTimeoutMs, kSendTimeoutMs),
      m_socket(std::make_unique<KSocketUDP>()) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 2300, "KNetObjectEthernetUDP");
    KLogger::RegisterName(logger, 2301, "Send_interfaceFunction()");
    KLogger::RegisterName(logger, 2302, "Receive_interfaceFunction()");
    return true;
  }();
  (void)registered;
  // Has to be set before the first read. Without it the base would treat the bytes as a stream,
  // where the end of one datagram and the start of the next could be taken for one frame.
  SetOneFramePerRead();
  if (m_socket->Open() != 0 || m_socket->SetNonBlocking() != 0) {
    KSetErrorTraced(kErrorOpening, kClassNumber, __LINE__, this);
    m_socket.reset();
  }
}

KNetObjectEthernetUDP::~KNetObjectEthernetUDP() = default;

int KNetObjectEthernetUDP::WaitForIncomingData(bool* dataReady) {
  *dataReady = false;
  // The socket is not consulted, so this answer is the same with or without one. A thread that
  // needs to sleep until data comes can wait on GetWaitDescriptor instead.
  return KSetRootErrorTraced(KMessage::kErrorNotImplemented, kClassNumber, __LINE__, this);
}

bool KNetObjectEthernetUDP::IsConnectionLost() const {
  return m_socket == nullptr || !m_socket->IsOpen() || IsConnectionLostCode(m_socket->GetLastError());
}

int KNetObjectEthernetUDP::Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) {
  *sent = 0;
  if (m_socket == nullptr) return KSetRootErrorTraced(kErrorSendNoSocket, kClassNumber, __LINE__, this);
  // The base keeps the port in 32 bits and a UDP port has 16, so a value given to SetPort must not
  // exceed 65535.
  return m_socket->Send(buffer, length, m_address, static_cast<uint16_t>(m_port), sent);
}

int KNetObjectEthernetUDP::Receive_interfaceFunction(uint8_t* buffer, int length, int* received) {
  *received = 0;
  if (m_socket == nullptr) return KSetRootErrorTraced(kErrorReceiveNoSocket, kClassNumber, __LINE__, this);
  return m_socket->Receive(buffer, length, &m_senderAddress, &m_senderPort, received);
}

bool KNetObjectEthernetUDP::LostOneDatagramOnly() const {
  // The last error is that of the latest failed call and a success does not clear it, so the
  // answer means something only directly after a failed read.
  return m_socket != nullptr && m_socket->GetLastError() == kVelaMessageTooLong;
}

void KNetObjectEthernetUDP::CloseSocket() {
  if (m_socket != nullptr) m_socket->Close();
}

int KNetObjectEthernetUDP::JoinMulticastGroup(const std::string& group, const std::string& interfaceAddress) {
  // A dropped socket and a refused join both answer 2303; IsOpen tells them apart.
  if (m_socket == nullptr || m_socket->JoinMulticastGroup(group, interfaceAddress) != 0)
    return KSetErrorTraced(kErrorJoin, kClassNumber, __LINE__, this);
  return 0;
}

int KNetObjectEthernetUDP::LeaveMulticastGroup(const std::string& group) {
  if (m_socket == nullptr || m_socket->LeaveMulticastGroup(group) != 0)
    return KSetErrorTraced(kErrorLeave, kClassNumber, __LINE__, this);
  return 0;
}
