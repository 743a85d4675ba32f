/*
 * Connects a TCP client socket when constructed and moves bytes between it and the buffers the
 * base class passes in. A constructor that fails leaves the socket pointer null, and the later
 * operations test that pointer before they use it. The send and receive hooks return the socket's
 * own result, so the base's Send and Receive decide what a failure means for the frame. Closing
 * drops the handle but keeps the socket object, whose last error stays readable.
 */
#include "CorvexLib/Net/KNetObjectEthernetTCP.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"

KNetObjectEthernetTCP::KNetObjectEthernetTCP(const std::string& address, uint16_t port, int32_t sendSize,
                                             int32_t receiveSize, bool minimumLatency, uint32_t connectSeconds,
                                             uint32_t connectMicroseconds, uint32_t receiveTimeoutMs,
                                             uint32_t sendTimeoutMs)
    : KNetObjectEthernet(sendSize, receiveSize, address, port, minimumLatency, receiveTimeoutMs, sendTimeoutMs),
      m_socket(std::make_unique<KSocketTCP>()) {
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 2200, "KNetObjectEthernetTCP");
    KLogger::RegisterName(logger, 2201, "AcceptConnectionToOpenServerSocket()");
    KLogger::RegisterName(logger, 2202, "Send_interfaceFunction()");
    KLogger::RegisterName(logger, 2203, "Receive_interfaceFunction()");
    return true;
  }();
  (void)registered;
  // The latency option is tried only once the connection stands. Either failure has to end in the
  // reset below, because IsOpen tests just the pointer and would otherwise report a usable object.
  if (m_socket->OpenClientSocket(address, port, connectSeconds, connectMicroseconds) != 0 ||
      (minimumLatency && m_socket->SetMinimumLatency() != 0)) {
    KSetErrorTraced(kErrorOpening, kClassNumber, __LINE__, this);
    m_socket.reset();
  }
}

KNetObjectEthernetTCP::~KNetObjectEthernetTCP() = default;

int KNetObjectEthernetTCP::WaitForIncomingData(bool* dataReady) {
  *dataReady = false;
  if (m_socket == nullptr) return KSetRootErrorTraced(kErrorWaitNoSocket, kClassNumber, __LINE__, this);
  // Both wait fields are 0 and stay so, which makes this a question about the present moment, with
  // no time spent waiting.
  if (m_socket->WaitForIncomingData(dataReady, m_waitSeconds, m_waitMicroseconds) != 0) {
    *dataReady = false;
    return KSetErrorTraced(kErrorWaitForIncomingData, KNetObjectEthernet::kClassNumber, __LINE__, this);
  }
  return 0;
}

bool KNetObjectEthernetTCP::IsConnectionLost() const {
  // After CloseSocket the pointer is still set and IsOpen still answers true; the handle test here
  // is what notices the closing.
  return m_socket == nullptr || !m_socket->IsOpen() || IsConnectionLostCode(m_socket->GetLastError());
}

int KNetObjectEthernetTCP::Send_interfaceFunction(const uint8_t* buffer, int length, int* sent) {
  *sent = 0;
  if (m_socket == nullptr) return KSetRootErrorTraced(kErrorSendNoSocket, kClassNumber, __LINE__, this);
  return m_socket->Send(buffer, length, sent);
}

int KNetObjectEthernetTCP::Receive_interfaceFunction(uint8_t* buffer, int length, int* received) {
  *received = 0;
  if (m_socket == nullptr) return KSetRootErrorTraced(kErrorReceiveNoSocket, kClassNumber, __LINE__, this);
  return m_socket->Receive(buffer, length, received);
}

void KNetObjectEthernetTCP::CloseSocket() {
  if (m_socket != nullptr) m_socket->Close();
}
