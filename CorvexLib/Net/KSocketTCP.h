#pragma once
// KSocketTCP: an IPv4 TCP client socket with a connect time-out, sending and receiving
// without ever waiting. See KSocket.h for how failures are recorded.
#include <cstdint>
#include <string>

#include "CorvexLib/Net/KSocket.h"
#include "Platform/Net/TcpSocket.h"

class KSocketTCP : public KSocket {
 public:
  static constexpr int32_t kClassNumber = 42;
  static constexpr int32_t kErrorOpenClientSocket = 4202;
  static constexpr int32_t kErrorAlreadyOpen = 4203;
  static constexpr int32_t kErrorSend = 4207;
  static constexpr int32_t kErrorReceive = 4208;
  static constexpr int32_t kErrorWaitForIncomingData = 4209;
  static constexpr int32_t kErrorConnectTimeout = 4210;

  KSocketTCP();

  // Connects to the dotted address within seconds + microseconds and leaves the socket
  // non-blocking with the big receive buffer. A socket already open: 4203. A connection
  // not made when the time is up, refused ones included: 4210, the socket stays open
  // until the object goes. Any other failure closes the socket and appends 4202.
  int OpenClientSocket(const std::string& address, uint16_t port, uint32_t seconds, uint32_t microseconds);

  // One send or receive call; the count comes back through the pointer, 0 on failure.
  // Would-block answers 4051 and records nothing; any other failure is the first error
  // with 4207 (send) or 4208 (receive) appended and answered. A receive of 0 bytes (the
  // peer closed) is a success with a count of 0. Neither closes the socket.
  int Send(const void* buffer, int length, int* sent);
  int Receive(void* buffer, int length, int* received);

  // Waits at most the time given until data can be read. Failure: 4209 appended.
  int WaitForIncomingData(bool* ready, uint32_t seconds, uint32_t microseconds);

 private:
  Platform::TcpSocket m_socket;
};
