#include "Platform/Errors/WinError.h"

#include <cerrno>
#include <cstring>

namespace Platform {

namespace {

// glibc gives the GNU strerror_r, which answers a text that need not be the buffer;
// other C libraries the XSI one, which fills the buffer and answers 0.
[[maybe_unused]] const char* StrerrorText(const char* text, const char* /*buffer*/) { return text; }
[[maybe_unused]] const char* StrerrorText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }

}  // namespace

WinError WinErrorOfErrno(int error, WinError otherwise) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    case ENAMETOOLONG:
      return kErrorFilenameTooLong;
    case ELOOP:
      return kErrorCantResolveFilename;
    case ETIMEDOUT:
      return kErrorTimeout;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    default:
      return otherwise;
  }
}

std::string ErrnoText(int error) {
  char buffer[256] = {};
  const char* text = StrerrorText(::strerror_r(error, buffer, sizeof buffer), buffer);
  return text != nullptr && *text != '\0' ? std::string(text) : "error " + std::to_string(error);
}

}  // namespace Platform
