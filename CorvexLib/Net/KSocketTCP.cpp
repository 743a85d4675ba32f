/*
 * Opens a TCP connection within a time limit and then moves bytes without waiting.
 * OpenClientSocket creates the socket, makes it non-blocking, starts the connect and waits for its
 * outcome; the other methods then work on the same m_socket. Send and Receive translate a failure
 * into m_lastError and keep would-block out of the error chain, so a caller can simply try again,
 * with WaitForIncomingData to bridge the time until data comes.
 */
#include "CorvexLib/Net/KSocketTCP.h"

#include "BasicLib/KLogger.h"
#include "CorvexLib/Net/KSocketErrors.h"
#include "ObjectLib/KErrorSite.h"
#include "Platform/Net/WinsockErrors.h"

// The base is constructed before m_socket, so its constructor may bind the reference but must not
// use the socket yet.
KSocketTCP::KSocketTCP() : KSocket(m_socket) {
  // The static initialiser runs once, at the first construction, so the names are not registered
  // again for each socket.
  static const bool registered = [] {
    KLogger* logger = KLogger::Instance();
    KLogger::RegisterName(logger, 4200, "KSocketTCP");
    KLogger::RegisterName(logger, 4201, "OpenServerSocketAndConnect()");
    KLogger::RegisterName(logger, 4202, "OpenClientSocket()");
    KLogger::RegisterName(logger, 4203, "OpenServerSocket()");
    return true;
  }();
  (void)registered;
}

int KSocketTCP::OpenClientSocket(const std::string& address, uint16_t port, uint32_t seconds, uint32_t microseconds) {
  if (m_socket.IsOpen()) return KSetRootErrorTraced(kErrorAlreadyOpen, kClassNumber, __LINE__, this);
  if (const Platform::WinError error = m_socket.Create(); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    m_socket.Close();
    return KSetErrorTraced(kErrorOpenClientSocket, kClassNumber, __LINE__, this);
  }
  // This has to precede the connect; on a blocking socket BeginConnect itself would wait and the
  // caller's time limit would not hold.
  if (SetNonBlocking() != 0) return KSetErrorTraced(kErrorOpenClientSocket, kClassNumber, __LINE__, this);
  // Would-block is the normal answer here: the connect goes on in the background and WaitConnected
  // learns how it ended.
  if (const Platform::WinError error = m_socket.BeginConnect(address, port);
      error != 0 && error != Platform::kWsaeWouldBlock) {
    RecordFailure(error, kClassNumber, __LINE__);
    m_socket.Close();
    return KSetErrorTraced(kErrorOpenClientSocket, kClassNumber, __LINE__, this);
  }
  bool connected = false;
  // The 64-bit product keeps long limits from wrapping, which 32 bits would do from 4295 seconds
  // on. 2 seconds and 500000 microseconds give 2500000.
  const uint64_t timeoutUs = uint64_t{seconds} * 1000000u + microseconds;
  if (const Platform::WinError error = m_socket.WaitConnected(timeoutUs, connected); error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    return KSetErrorTraced(kErrorOpenClientSocket, kClassNumber, __LINE__, this);
  }
  // The wait itself succeeded but brought no connection, so there is no Winsock error to record
  // and the time-out code starts the chain.
  if (!connected) return KSetRootErrorTraced(kErrorConnectTimeout, kClassNumber, __LINE__, this);
  if (SetBigReceiveBuffer() != 0) {
    m_socket.Close();
    return KSetErrorTraced(kErrorOpenClientSocket, kClassNumber, __LINE__, this);
  }
  return 0;
}

int KSocketTCP::Send(const void* buffer, int length, int* sent) {
  size_t count = 0;
  // A negative length is sent as 0 instead of turning into a huge size_t. The count may be smaller
  // than length, and the caller then has to send the rest.
  const Platform::WinError error = m_socket.TrySend(buffer, length > 0 ? static_cast<size_t>(length) : 0, count);
  *sent = static_cast<int>(count);
  if (error == 0) return 0;
  m_lastError = SocketErrorToVelaError(error);
  if (m_lastError == kVelaWouldBlock) return m_lastError;
  KSetRootErrorTraced(m_lastError, kClassNumber, __LINE__, this);
  return KSetErrorTraced(kErrorSend, kClassNumber, __LINE__, this);
}

int KSocketTCP::Receive(void* buffer, int length, int* received) {
  size_t count = 0;
  const Platform::WinError error = m_socket.Receive(buffer, length > 0 ? static_cast<size_t>(length) : 0, count);
  *received = static_cast<int>(count);
  if (error == 0) return 0;
  m_lastError = SocketErrorToVelaError(error);
  // m_lastError is already set at this point, so would-block shows there although the error chain
  // stays untouched.
  if (m_lastError == kVelaWouldBlock) return m_lastError;
  KSetRootErrorTraced(m_lastError, kClassNumber, __LINE__, this);
  return KSetErrorTraced(kErrorReceive, kClassNumber, __LINE__, this);
}

int KSocketTCP::WaitForIncomingData(bool* ready, uint32_t seconds, uint32_t microseconds) {
  *ready = false;
  // Whole milliseconds, rounded up so that a short wait is still a wait.
  const uint64_t ms = uint64_t{seconds} * 1000u + (uint64_t{microseconds} + 999u) / 1000u;
  bool readable = false;
  bool exceptional = false;
  // A wait of kInfinite would never time out, so longer times are cut to one millisecond less.
  // When the time runs out the call still gives 0, and only ready, left false, tells the caller
  // that nothing came.
  const Platform::WinError error =
      m_socket.Readiness(ms >= Platform::kInfinite ? Platform::kInfinite - 1 : static_cast<uint32_t>(ms), readable,
                         exceptional);
  if (error != 0) {
    RecordFailure(error, kClassNumber, __LINE__);
    return KSetErrorTraced(kErrorWaitForIncomingData, kClassNumber, __LINE__, this);
  }
  *ready = readable;
  return 0;
}
