#pragma once
// The descriptor of an IPv4 socket and the options both kinds of socket share.
//
// Every call answers 0 or a Winsock error number (WinsockErrors.h); a call on a handle
// that is not open answers kWsaeNotSock. Descriptors are close-on-exec, so a started
// program holds none of them. One thread at a time uses a handle.
#include "Platform/Errors/WinError.h"

namespace Platform {

class SocketHandle {
 public:
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  bool IsOpen() const { return m_handle >= 0; }
  // The descriptor, -1 when none; only for identifying the socket and for waits.
  int Handle() const { return m_handle; }

  [[nodiscard]] WinError SetBlocking(bool on);
  [[nodiscard]] WinError SetNoDelay(bool on);
  [[nodiscard]] WinError SetReuseAddress(bool on);
  // The size the system is asked to keep for received data not yet read.
  [[nodiscard]] WinError SetReceiveBufferSize(int bytes);
  // The socket's pending error as a Winsock number, 0 when none; reading clears it.
  WinError TakePendingError() const;
  void Close();

 protected:
  SocketHandle() = default;
  explicit SocketHandle(int handle) : m_handle(handle) {}
  // Only the derived sockets own a handle; they are never deleted through this base.
  ~SocketHandle();
  SocketHandle(SocketHandle&& other) noexcept;
  SocketHandle& operator=(SocketHandle&& other) noexcept;

  // A new IPv4 socket of the type (SOCK_STREAM, SOCK_DGRAM); one held before is closed.
  [[nodiscard]] WinError Open(int type, int protocol);

  int m_handle = -1;
};

}  // namespace Platform
