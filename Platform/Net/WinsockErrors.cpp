/*
 * Translates errno values into Winsock numbers through one fixed table, searched from the top, so
 * socket code can report failures in a single numbering.
 */
#include "Platform/Net/WinsockErrors.h"

#include <cerrno>

namespace Platform {

// The mapping cannot be reversed: EACCES and EPERM both give 10013, EMFILE and ENFILE both 10024,
// ECONNRESET and EPIPE both 10054. An errno value belongs in the table once, since the first match
// wins and a later duplicate would have no effect.
WinError WinsockErrorFromErrno(int errnoValue) {
  struct Pair {
    int errnoValue;
    WinError winsock;
  };
  static constexpr Pair kMap[] = {
      {EINTR, kWsaeIntr},
      {EBADF, kWsaeBadf},
      {EACCES, kWsaeAcces},
      {EPERM, kWsaeAcces},
      {EFAULT, kWsaeFault},
      {EINVAL, kWsaeInval},
      {EMFILE, kWsaeMfile},
      {ENFILE, kWsaeMfile},
      {EAGAIN, kWsaeWouldBlock},
      {EINPROGRESS, kWsaeInProgress},
      {EALREADY, kWsaeAlready},
      {ENOTSOCK, kWsaeNotSock},
      {EDESTADDRREQ, kWsaeDestAddrReq},
      {EMSGSIZE, kWsaeMsgSize},
      {EPROTOTYPE, kWsaeProtoType},
      {ENOPROTOOPT, kWsaeNoProtoOpt},
      {EPROTONOSUPPORT, kWsaeProtoNoSupport},
      {ESOCKTNOSUPPORT, kWsaeSocktNoSupport},
      {EOPNOTSUPP, kWsaeOpNotSupp},
      {EPFNOSUPPORT, kWsaePfNoSupport},
      {EAFNOSUPPORT, kWsaeAfNoSupport},
      {EADDRINUSE, kWsaeAddrInUse},
      {EADDRNOTAVAIL, kWsaeAddrNotAvail},
      {ENETDOWN, kWsaeNetDown},
      {ENETUNREACH, kWsaeNetUnreach},
      {ENETRESET, kWsaeNetReset},
      {ECONNABORTED, kWsaeConnAborted},
      {ECONNRESET, kWsaeConnReset},
      // A write to a connection the peer has reset or closed.
      {EPIPE, kWsaeConnReset},
      {ENOBUFS, kWsaeNoBufs},
      {ENOMEM, kWsaeNoBufs},
      {EISCONN, kWsaeIsConn},
      {ENOTCONN, kWsaeNotConn},
      {ESHUTDOWN, kWsaeShutdown},
      {ETOOMANYREFS, kWsaeTooManyRefs},
      {ETIMEDOUT, kWsaeTimedOut},
      {ECONNREFUSED, kWsaeConnRefused},
      {ELOOP, kWsaeLoop},
      {ENAMETOOLONG, kWsaeNameTooLong},
      {EHOSTDOWN, kWsaeHostDown},
      {EHOSTUNREACH, kWsaeHostUnreach},
  };
  // EWOULDBLOCK is EAGAIN on Linux; listed once.
  for (const Pair& pair : kMap)
    if (pair.errnoValue == errnoValue) return pair.winsock;
  // 0 has no entry and leaves here as 0, which keeps success intact. ENOENT, for instance, comes
  // back as plain 2, far below the 10000 range of the table's results.
  return errnoValue;
}

}  // namespace Platform
