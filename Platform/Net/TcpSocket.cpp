/*
 * Runs IPv4 TCP connections and listeners with bounded waits, and polls groups of sockets. Send,
 * TrySend and Receive pass MSG_DONTWAIT, so the transfer itself doesn't block whatever mode the
 * socket is in. Connect, Send and Accept wait in WaitOne, where a cancel event can end the wait
 * early; WaitOne and WaitConnected measure against a steady-clock deadline, so a signal doesn't
 * lengthen them. A connection starts with Create, then either Connect or BeginConnect followed by
 * WaitConnected; a listener needs Listen before Accept.
 */
#include "Platform/Net/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <utility>
#include <vector>

#include "Platform/Net/SocketCalls.h"
#include "Platform/Net/WinsockErrors.h"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;
using SocketCalls::LastError;
using SocketCalls::MakeAddress;
using SocketCalls::SetOption;

// Rounds up, so that 0 means the deadline has passed: 0.3 ms left gives 1, where rounding down
// would give 0 and end the wait early. Longer times are capped at the largest int poll takes.
int RemainingMs(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

// Waits for `events` on handle, or for cancel, at most timeoutMs: 0 when the handle is
// ready, kWsaeTimedOut, kWsaeIntr or the failure of poll.
WinError WaitOne(int handle, short events, uint32_t timeoutMs, const Event* cancel) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // poll skips an entry whose descriptor is negative, so the second one is harmless without a
  // cancel event.
  pollfd fds[2] = {{handle, events, 0}, {cancel != nullptr ? cancel->Descriptor() : -1, POLLIN, 0}};
  for (;;) {
    const int wait = timeoutMs == kInfinite ? -1 : RemainingMs(deadline);
    const int rc = poll(fds, cancel != nullptr ? 2 : 1, wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // Cancel is looked at first and wins when both are ready in the same round.
    if (cancel != nullptr && (fds[1].revents & POLLIN) != 0) return kWsaeIntr;
    // Any bit counts, also POLLERR and POLLHUP, which poll reports unasked; the caller's next call
    // on the socket then learns the error.
    if (fds[0].revents != 0) return 0;
    // Ends only after a poll made with no time left. One that ran out earlier goes round again,
    // which also covers a wait cut short by the cap in RemainingMs.
    if (rc == 0 && wait == 0) return kWsaeTimedOut;
  }
}

// The time left until deadline for ppoll; zero once it has passed.
timespec Left(Clock::time_point deadline) {
  const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  // 1.5 s left becomes {1, 500000000}; tv_nsec must stay below one second or ppoll refuses it.
  return timespec{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

}  // namespace

WinError TcpSocket::Create() { return Open(SOCK_STREAM, IPPROTO_TCP); }

// A timeout or cancel ends the wait, not the attempt: the socket stays open with the connection
// possibly still under way, and the caller decides whether to close it.
WinError TcpSocket::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs, const Event* cancel) {
  if (m_handle < 0) return kWsaeNotSock;
  sockaddr_in address;
  if (!MakeAddress(host, port, address)) return kWsaeAddrNotAvail;

  const int flags = fcntl(m_handle, F_GETFL);
  if (flags < 0) return LastError();
  // Connect without blocking and wait with a bound; put the caller's mode back after.
  if ((flags & O_NONBLOCK) == 0 && fcntl(m_handle, F_SETFL, flags | O_NONBLOCK) != 0) return LastError();
  WinError result = 0;
  if (connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      result = LastError();
    } else {
      result = WaitOne(m_handle, POLLOUT, timeoutMs, cancel);
      // Writable says only that the attempt has ended; the socket's pending error tells whether it
      // succeeded.
      if (result == 0) result = TakePendingError();
    }
  }
  // The mode is put back after a failure too, but an error in doing so is reported only when it
  // would not hide the connect's own.
  if ((flags & O_NONBLOCK) == 0 && fcntl(m_handle, F_SETFL, flags) != 0 && result == 0) result = LastError();
  return result;
}

// Leaves the socket's mode alone: the caller sets it non-blocking first, or connect itself waits.
// kWsaeWouldBlock means the attempt is under way and WaitConnected can follow.
WinError TcpSocket::BeginConnect(const std::string& host, uint16_t port) {
  if (m_handle < 0) return kWsaeNotSock;
  sockaddr_in address;
  if (!MakeAddress(host, port, address)) return kWsaeAddrNotAvail;
  if (connect(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return 0;
  // An interrupted connect goes on in the background, as one under way does.
  return errno == EINPROGRESS || errno == EINTR ? kWsaeWouldBlock : LastError();
}

// Running out of time is not an error here: the result is 0 with connected false. A refused
// connection looks the same, and the call then still lasts the full timeout.
WinError TcpSocket::WaitConnected(uint64_t timeoutUs, bool& connected) {
  connected = false;
  if (m_handle < 0) return kWsaeNotSock;
  const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
  pollfd fd{m_handle, POLLOUT, 0};
  for (;;) {
    const timespec left = Left(deadline);
    // With no descriptor to watch, ppoll is a plain sleep for the time left.
    const int rc = ppoll(fd.events != 0 ? &fd : nullptr, fd.events != 0 ? 1 : 0, &left, nullptr);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (rc == 0) {
      if (left.tv_sec == 0 && left.tv_nsec == 0) return 0;
      continue;
    }
    // Writable: the attempt has ended. A failed one is watched no longer, so the rest
    // of the wait passes without it.
    if (TakePendingError() == 0) {
      connected = true;
      return 0;
    }
    fd.events = 0;
  }
}

// May send less than size: 0 is returned after the first send that takes anything, and the caller
// goes on from sent. The send is tried before the clock is read, so even a timeout of 0 makes one
// attempt.
WinError TcpSocket::Send(const void* data, size_t size, size_t& sent, uint32_t timeoutMs, const Event* cancel) {
  sent = 0;
  if (m_handle < 0) return kWsaeNotSock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // would end the process by default.
    const ssize_t n = send(m_handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent = static_cast<size_t>(n);
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return LastError();
    const int left = RemainingMs(deadline);
    if (left == 0) return kWsaeTimedOut;
    if (const WinError wait = WaitOne(m_handle, POLLOUT, static_cast<uint32_t>(left), cancel); wait != 0) return wait;
  }
}

WinError TcpSocket::TrySend(const void* data, size_t size, size_t& sent) {
  sent = 0;
  if (m_handle < 0) return kWsaeNotSock;
  for (;;) {
    const ssize_t n = send(m_handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      sent = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

WinError TcpSocket::Receive(void* buffer, size_t size, size_t& received) {
  received = 0;
  if (m_handle < 0) return kWsaeNotSock;
  for (;;) {
    const ssize_t n = recv(m_handle, buffer, size, MSG_DONTWAIT);
    if (n >= 0) {
      // 0 bytes for a non-zero size means the peer has finished sending.
      received = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

WinError TcpSocket::Readiness(uint32_t timeoutMs, bool& readable, bool& exceptional) const {
  readable = exceptional = false;
  if (m_handle < 0) return kWsaeNotSock;
  pollfd fd{m_handle, POLLIN | POLLPRI, 0};
  for (;;) {
    // The mask keeps the cast from going negative, which poll would take as no limit.
    const int rc = poll(&fd, 1, timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs & 0x7FFFFFFF));
    if (rc < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    break;
  }
  // A hang-up counts as readable, because a receive then returns at once.
  readable = (fd.revents & (POLLIN | POLLHUP)) != 0;
  exceptional = (fd.revents & (POLLPRI | POLLERR)) != 0;
  return 0;
}

void TcpSocket::ShutdownAndClose() {
  if (m_handle < 0) return;
  shutdown(m_handle, SHUT_RDWR);
  Close();
}

void TcpSocket::AbortiveClose() {
  if (m_handle < 0) return;
  // Lingering for 0 seconds makes close drop unsent data and reset the connection instead of
  // ending it in the normal way.
  const linger abort{1, 0};
  setsockopt(m_handle, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  Close();
}

TcpListener::~TcpListener() { Close(); }

WinError TcpListener::Listen(const std::string& host, uint16_t port, int backlog) {
  Close();
  sockaddr_in address;
  if (!MakeAddress(host, port, address)) return kWsaeAddrNotAvail;
  m_handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (m_handle < 0) return LastError();
  // Must come before bind, which would otherwise fail while connections of an earlier listener on
  // the port linger in TIME_WAIT.
  WinError result = SetOption(m_handle, SOL_SOCKET, SO_REUSEADDR, 1);
  if (result == 0 && bind(m_handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    result = LastError();
  if (result == 0 && listen(m_handle, backlog) != 0) result = LastError();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  // Asks for the bound address, since port 0 lets the system choose; m_port then holds the real
  // number.
  if (result == 0 && getsockname(m_handle, reinterpret_cast<sockaddr*>(&bound), &length) != 0) result = LastError();
  if (result != 0) {
    Close();
    return result;
  }
  m_port = ntohs(bound.sin_port);
  return 0;
}

WinError TcpListener::Accept(TcpSocket& client, uint32_t timeoutMs, const Event* cancel) {
  if (m_handle < 0) return kWsaeNotSock;
  if (const WinError wait = WaitOne(m_handle, POLLIN, timeoutMs, cancel); wait != 0) return wait;
  for (;;) {
    // The close-on-exec flag is asked for again, as an accepted socket doesn't take it from the
    // listener.
    const int handle = accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC);
    if (handle >= 0) {
      client = TcpSocket(handle);
      return 0;
    }
    if (errno != EINTR) return LastError();
  }
}

void TcpListener::Close() {
  if (m_handle < 0) return;
  close(m_handle);
  m_handle = -1;
  m_port = 0;
}

WinError WaitForSockets(SocketWait* entries, size_t count, uint32_t timeoutMs) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    entries[i].readable = entries[i].writable = false;
    // An entry that wants neither still gets errors and hang-ups from poll, which can end the wait
    // with both its flags false.
    const short events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) | (entries[i].wantWrite ? POLLOUT : 0));
    fds[i] = pollfd{entries[i].handle, events, 0};
  }
  for (;;) {
    const int rc = poll(fds.data(), fds.size(), timeoutMs == kInfinite ? -1 : static_cast<int>(timeoutMs & 0x7FFFFFFF));
    if (rc >= 0) break;
    if (errno != EINTR) return LastError();
  }
  for (size_t i = 0; i < count; ++i) {
    // An error sets each wanted flag, so that the caller makes its call and receives the error
    // there instead of waiting on a dead socket.
    entries[i].readable = entries[i].wantRead && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = entries[i].wantWrite && (fds[i].revents & (POLLOUT | POLLERR)) != 0;
  }
  return 0;
}

}  // namespace Platform
