#pragma once
// Windows error numbers, the one vocabulary in which Platform calls that stand in for
// Windows ones report a failure (0 is success), and the one translation of an errno
// value into it. Callers above Platform report these numbers as Windows would, for
// example as the "winErrorCode" of an error.
#include <cstdint>
#include <string>

namespace Platform {

using WinError = int32_t;

inline constexpr WinError kErrorSuccess = 0;
inline constexpr WinError kErrorFileNotFound = 2;
inline constexpr WinError kErrorPathNotFound = 3;
inline constexpr WinError kErrorTooManyOpenFiles = 4;
inline constexpr WinError kErrorAccessDenied = 5;
inline constexpr WinError kErrorInvalidHandle = 6;
inline constexpr WinError kErrorInvalidData = 13;
inline constexpr WinError kErrorWriteFault = 29;
inline constexpr WinError kErrorReadFault = 30;
inline constexpr WinError kErrorNotSupported = 50;
inline constexpr WinError kErrorInvalidParameter = 87;
inline constexpr WinError kErrorDiskFull = 112;
inline constexpr WinError kErrorInvalidName = 123;
inline constexpr WinError kErrorModNotFound = 126;
inline constexpr WinError kErrorFilenameTooLong = 206;
inline constexpr WinError kErrorMoreData = 234;
inline constexpr WinError kErrorBadDatabase = 1009;
inline constexpr WinError kErrorRegistryIoFailed = 1016;
inline constexpr WinError kErrorKeyDeleted = 1018;
inline constexpr WinError kErrorTimeout = 1460;
inline constexpr WinError kErrorUnsupportedType = 1630;
inline constexpr WinError kErrorResourceTypeNotFound = 1813;
inline constexpr WinError kErrorResourceNameNotFound = 1814;
inline constexpr WinError kErrorCantResolveFilename = 1921;

// The Windows number of an errno value of a file or folder call: ENOENT is
// kErrorFileNotFound, ENOTDIR kErrorPathNotFound, EACCES, EPERM, EROFS and EISDIR (a
// folder opened as a file) kErrorAccessDenied, ENOSPC and EDQUOT kErrorDiskFull,
// ENAMETOOLONG kErrorFilenameTooLong, ELOOP kErrorCantResolveFilename, ETIMEDOUT (a
// lock that stayed held longer than its wait) kErrorTimeout, EMFILE and ENFILE (no
// descriptor left for the process or the system) kErrorTooManyOpenFiles. Any other value
// has no close Windows counterpart and gives `otherwise`, the caller's general failure.
[[nodiscard]] WinError WinErrorOfErrno(int error, WinError otherwise);

// The system's text of an errno value ("Input/output error"), for a reason told to a
// person rather than to a caller.
[[nodiscard]] std::string ErrnoText(int error);

}  // namespace Platform
