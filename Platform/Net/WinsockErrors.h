#pragma once
// Socket failures as Winsock numbers (Windows error numbers of the sockets' own range),
// so that callers written around those numbers (which codes mean "the peer went away",
// what an error text shows) keep working.
#include "Platform/Errors/WinError.h"

namespace Platform {

inline constexpr WinError kWsaeIntr = 10004;          // a wait was cancelled
inline constexpr WinError kWsaeBadf = 10009;
inline constexpr WinError kWsaeAcces = 10013;
inline constexpr WinError kWsaeFault = 10014;
inline constexpr WinError kWsaeInval = 10022;
inline constexpr WinError kWsaeMfile = 10024;
inline constexpr WinError kWsaeWouldBlock = 10035;
inline constexpr WinError kWsaeInProgress = 10036;
inline constexpr WinError kWsaeAlready = 10037;
inline constexpr WinError kWsaeNotSock = 10038;
inline constexpr WinError kWsaeDestAddrReq = 10039;
inline constexpr WinError kWsaeMsgSize = 10040;
inline constexpr WinError kWsaeProtoType = 10041;
inline constexpr WinError kWsaeNoProtoOpt = 10042;
inline constexpr WinError kWsaeProtoNoSupport = 10043;
inline constexpr WinError kWsaeSocktNoSupport = 10044;
inline constexpr WinError kWsaeOpNotSupp = 10045;
inline constexpr WinError kWsaePfNoSupport = 10046;
inline constexpr WinError kWsaeAfNoSupport = 10047;
inline constexpr WinError kWsaeAddrInUse = 10048;
inline constexpr WinError kWsaeAddrNotAvail = 10049;
inline constexpr WinError kWsaeNetDown = 10050;
inline constexpr WinError kWsaeNetUnreach = 10051;
inline constexpr WinError kWsaeNetReset = 10052;
inline constexpr WinError kWsaeConnAborted = 10053;
inline constexpr WinError kWsaeConnReset = 10054;
inline constexpr WinError kWsaeNoBufs = 10055;
inline constexpr WinError kWsaeIsConn = 10056;
inline constexpr WinError kWsaeNotConn = 10057;
inline constexpr WinError kWsaeShutdown = 10058;
inline constexpr WinError kWsaeTooManyRefs = 10059;
inline constexpr WinError kWsaeTimedOut = 10060;
inline constexpr WinError kWsaeConnRefused = 10061;
inline constexpr WinError kWsaeLoop = 10062;
inline constexpr WinError kWsaeNameTooLong = 10063;
inline constexpr WinError kWsaeHostDown = 10064;
inline constexpr WinError kWsaeHostUnreach = 10065;

// The Winsock number of an errno value; 0 stays 0, EPIPE counts as a reset, and a
// value Winsock has no number for is answered unchanged.
[[nodiscard]] WinError WinsockErrorFromErrno(int errnoValue);

// Whether the number says the connection is gone (aborted, reset or not connected),
// as opposed to a failure of this side.
inline bool IsConnectionLost(WinError winsockError) {
  return winsockError == kWsaeConnAborted || winsockError == kWsaeConnReset || winsockError == kWsaeNotConn;
}

}  // namespace Platform
