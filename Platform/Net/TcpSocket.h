#pragma once
// IPv4 TCP sockets: a client socket, a listener and a wait over several sockets.
//
// Every call answers 0 or a Winsock error number (WinsockErrors.h). No call raises
// SIGPIPE, and no wait is unbounded: connecting, waiting for room to send and
// accepting each take a time-out and, optionally, an event whose setting ends the
// wait at once with kWsaeIntr. Hosts are dotted IPv4 texts; names are never resolved.
// Descriptors are close-on-exec, so a started program holds none of them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Errors/WinError.h"
#include "Platform/Net/SocketHandle.h"
#include "Platform/Threads/Event.h"

namespace Platform {

// Closing (also on destruction) does not shut the connection down first.
class TcpSocket : public SocketHandle {
 public:
  TcpSocket() = default;
  ~TcpSocket() = default;
  TcpSocket(TcpSocket&& other) noexcept = default;
  TcpSocket& operator=(TcpSocket&& other) noexcept = default;

  // A new stream socket; one held before is closed first.
  [[nodiscard]] WinError Create();

  // Connects to host:port within timeoutMs (then kWsaeTimedOut). A host that is not
  // an IPv4 address gives kWsaeAddrNotAvail. The socket keeps its blocking mode.
  [[nodiscard]] WinError Connect(const std::string& host, uint16_t port, uint32_t timeoutMs,
                            const Event* cancel = nullptr);

  // Connecting in two steps, as a non-blocking Winsock socket does. BeginConnect starts
  // the connection of a non-blocking socket: 0 when it stands at once, kWsaeWouldBlock
  // while it is under way, or the failure. After 0 or kWsaeWouldBlock, WaitConnected
  // waits at most timeoutUs and answers 0 with `connected` telling whether the
  // connection stands, or the failure of the wait itself. As with a Winsock socket
  // watched for writability only, an attempt the peer refuses (or that fails otherwise)
  // never counts as connected: the wait lasts its full time, `connected` false.
  [[nodiscard]] WinError BeginConnect(const std::string& host, uint16_t port);
  [[nodiscard]] WinError WaitConnected(uint64_t timeoutUs, bool& connected);

  // Sends from data up to size bytes in one call, waiting at most timeoutMs for room
  // whatever the blocking mode; `sent` (> 0 on success) says how many went.
  [[nodiscard]] WinError Send(const void* data, size_t size, size_t& sent, uint32_t timeoutMs,
                         const Event* cancel = nullptr);
  // One send call without waiting: kWsaeWouldBlock when the socket has no room.
  [[nodiscard]] WinError TrySend(const void* data, size_t size, size_t& sent);
  // Takes what is there, up to size bytes, without waiting: `received` 0 with result 0
  // means the peer closed the connection; kWsaeWouldBlock means nothing has arrived.
  [[nodiscard]] WinError Receive(void* buffer, size_t size, size_t& received);

  // Waits at most timeoutMs (0: a test) until data, the peer's end or a failure can
  // be read (readable), or out-of-band data or an error is pending (exceptional).
  [[nodiscard]] WinError Readiness(uint32_t timeoutMs, bool& readable, bool& exceptional) const;

  // Shuts both directions down, then closes; nothing when not open.
  void ShutdownAndClose();
  // Closes so that the peer sees a reset rather than an orderly end.
  void AbortiveClose();

 private:
  friend class TcpListener;
  explicit TcpSocket(int handle) : SocketHandle(handle) {}
};

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on host:port (port 0: the system picks one, see Port()). Address reuse is
  // on, so a port left in TIME_WAIT by an earlier run can be bound again.
  [[nodiscard]] WinError Listen(const std::string& host, uint16_t port, int backlog = 4);
  bool IsOpen() const { return m_handle >= 0; }
  int Handle() const { return m_handle; }
  uint16_t Port() const { return m_port; }

  // Takes the next connection within timeoutMs; the new socket blocks.
  [[nodiscard]] WinError Accept(TcpSocket& client, uint32_t timeoutMs, const Event* cancel = nullptr);
  void Close();

 private:
  int m_handle = -1;
  uint16_t m_port = 0;
};

// One entry of WaitForSockets: the handle (-1: ignored) and what the caller waits for;
// the wait fills in what happened. A hang-up or error counts as readable.
struct SocketWait {
  int handle = -1;
  bool wantRead = true;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};

// Waits at most timeoutMs until one entry is ready; 0 (whether or not one became
// ready: see the entries) or a Winsock number.
[[nodiscard]] WinError WaitForSockets(SocketWait* entries, size_t count, uint32_t timeoutMs);

}  // namespace Platform
