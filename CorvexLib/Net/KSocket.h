#pragma once
// KSocket: the base of the measuring-server client's sockets, and the address helpers
// that need no socket.
//
// Every operation answers 0 or an error code and records the cause on the calling
// thread's error chain: where a socket call fails, its Winsock number is translated
// (SocketErrorToVelaError), kept as the socket's last error and recorded as the first
// error; the operation then appends its own code. The sockets are IPv4 and always
// non-blocking once opened. There is no socket library to start on this system, so
// nothing here ever answers the library start-up codes 4100 to 4106.
//
// No locks: a socket belongs to one network object and one thread uses it at a time.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Errors/WinError.h"
#include "Platform/Net/SocketHandle.h"

class KSocket {
 public:
  static constexpr int32_t kClassNumber = 41;
  static constexpr int32_t kErrorSetNonBlocking = 4109;
  static constexpr int32_t kErrorSetMinimumLatency = 4110;
  static constexpr int32_t kErrorSetBigReceiveBuffer = 4111;
  static constexpr int32_t kErrorGetHostByName = 4112;
  static constexpr int32_t kErrorSetBlockingMode = 4120;
  static constexpr int32_t kErrorSetBlocking = 4121;
  static constexpr int kBigReceiveBuffer = 131070;

  virtual ~KSocket() = default;
  KSocket(const KSocket&) = delete;
  KSocket& operator=(const KSocket&) = delete;

  bool IsOpen() const { return m_handle.IsOpen(); }
  // The translated code of the last failed socket call on this socket; 0 until one fails.
  int32_t GetLastError() const { return m_lastError; }
  // The descriptor, for waits only; -1 when closed.
  int GetWaitDescriptor() const { return m_handle.Handle(); }

  // Closes the handle if open. Always 0.
  int Close();
  // Failure: the socket is closed, 4120 appended.
  int SetBlockingMode(bool blocking);
  // SetBlockingMode(false); 4109 appended on failure.
  int SetNonBlocking();
  // SetBlockingMode(true); 4121 appended on failure.
  int SetBlocking();
  // TCP no-delay on. Failure: the socket is closed, 4110 appended.
  int SetMinimumLatency();
  // Receive buffer of 131070 bytes. Failure: 4111 appended; the socket stays open.
  int SetBigReceiveBuffer();

  // Appends the dotted form of every address of this host (the IPv4 addresses of the
  // interfaces that are up, loopback included): what tells a local peer from a remote
  // one. Failure: 4112 appended.
  static int GetLocalIpAddresses(std::vector<std::string>& addresses);
  // The same for the addresses a multicast scan goes out on and joins its group on:
  // those whose interface is also running and carries multicast, or is loopback.
  static int GetMulticastIpAddresses(std::vector<std::string>& addresses);
  // Each dotted part read as a decimal number by its leading digits (kept in a byte);
  // a missing part gives 0.
  static std::array<uint8_t, 4> ParseIpAddress(const std::string& text);
  // With the configured address "127.0.0.1": whether the candidate is one of this
  // host's addresses (false when they cannot be listed). Otherwise: whether the
  // candidate is the configured address. Both compared in their parsed forms.
  static bool AddressMatches(const std::string& configured, const std::string& candidate);
  // Whether the first dotted number lies between 224 and 247.
  static bool IsMulticastAddress(const std::string& address);

 protected:
  // `handle` is the derived class's own socket member; the base only refers to it.
  explicit KSocket(Platform::SocketHandle& handle);

  // A failed socket call: translated, kept as the last error, recorded as first error
  // (traced as the class's); answers the code.
  int32_t RecordFailure(Platform::WinError winsockError, int32_t classNumber, uint32_t line);

  Platform::SocketHandle& m_handle;
  int32_t m_lastError = 0;
};
