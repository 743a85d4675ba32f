/*
 * Owns one socket descriptor and wraps its option calls, turning errno into Winsock numbers. A
 * handle of -1 stands for no socket, and Close, Open and the moves keep to that, so a descriptor
 * has one owner and is closed once.
 */
#include "Platform/Net/SocketHandle.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <utility>

#include "Platform/Net/SocketCalls.h"

namespace Platform {

using SocketCalls::LastError;
using SocketCalls::SetOption;

SocketHandle::~SocketHandle() { Close(); }

SocketHandle::SocketHandle(SocketHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, -1)) {}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  if (this != &other) {
    Close();
    // The source is left at -1, so its destructor closes nothing.
    m_handle = std::exchange(other.m_handle, -1);
  }
  return *this;
}

WinError SocketHandle::Open(int type, int protocol) {
  Close();
  m_handle = socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  return m_handle >= 0 ? 0 : LastError();
}

WinError SocketHandle::SetBlocking(bool on) {
  if (m_handle < 0) return kWsaeNotSock;
  const int flags = fcntl(m_handle, F_GETFL);
  if (flags < 0) return LastError();
  // Changes just the O_NONBLOCK bit; the other status flags read above are written back as they
  // were.
  const int wanted = on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(m_handle, F_SETFL, wanted) == 0 ? 0 : LastError();
}

WinError SocketHandle::SetNoDelay(bool on) { return SetOption(m_handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

WinError SocketHandle::SetReuseAddress(bool on) { return SetOption(m_handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

WinError SocketHandle::SetReceiveBufferSize(int bytes) { return SetOption(m_handle, SOL_SOCKET, SO_RCVBUF, bytes); }

WinError SocketHandle::TakePendingError() const {
  if (m_handle < 0) return kWsaeNotSock;
  int error = 0;
  socklen_t length = sizeof error;
  // Two failures can come back: that of getsockopt itself, or the socket's stored one delivered in
  // error.
  if (getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LastError();
  return WinsockErrorFromErrno(error);
}

void SocketHandle::Close() {
  if (m_handle < 0) return;
  close(m_handle);
  // Forgotten at once, since the system may give the same number to another file and a second
  // close would hit that one.
  m_handle = -1;
}

}  // namespace Platform
