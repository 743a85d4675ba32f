#pragma once
// What the socket sources of this folder share; included by them only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "Platform/Net/WinsockErrors.h"

namespace Platform::SocketCalls {

inline WinError LastError() { return WinsockErrorFromErrno(errno); }

// inet_aton takes the forms the classic dotted-address parser takes ("127.1" too).
inline bool MakeAddress(const std::string& host, uint16_t port, sockaddr_in& address) {
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  return inet_aton(host.c_str(), &address.sin_addr) != 0;
}

inline std::string DottedText(const in_addr& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

template <class Value>
WinError SetOption(int handle, int level, int name, const Value& value) {
  if (handle < 0) return kWsaeNotSock;
  return setsockopt(handle, level, name, &value, sizeof value) == 0 ? 0 : LastError();
}

}  // namespace Platform::SocketCalls
