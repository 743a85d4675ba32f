#include "Platform/Errors/WinError.h"

#include <cerrno>

namespace Platform {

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

}  // namespace Platform
