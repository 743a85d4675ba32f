// The one translation of errno values into Windows error numbers.
#include <gtest/gtest.h>

#include <cerrno>

#include "Platform/Errors/WinError.h"

namespace {

using namespace Platform;

struct Row {
  int error;
  WinError expected;
};

// Each errno of a file call that has a Windows counterpart keeps its own number; in
// particular an unreadable file (EACCES, 13 on Linux) is never kErrorInvalidData (13).
constexpr Row kRows[] = {
    {ENOENT, kErrorFileNotFound},         {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},         {EPERM, kErrorAccessDenied},
    {EROFS, kErrorAccessDenied},          {EISDIR, kErrorAccessDenied},
    {ENOSPC, kErrorDiskFull},             {EDQUOT, kErrorDiskFull},
    {ENAMETOOLONG, kErrorFilenameTooLong}, {ELOOP, kErrorCantResolveFilename},
    {EMFILE, kErrorTooManyOpenFiles},     {ENFILE, kErrorTooManyOpenFiles},
};

TEST(WinErrorOfErrnoTest, FileErrorsHaveTheirWindowsNumbers) {
  for (const Row& row : kRows) {
    EXPECT_EQ(WinErrorOfErrno(row.error, kErrorRegistryIoFailed), row.expected) << row.error;
    EXPECT_NE(WinErrorOfErrno(row.error, kErrorRegistryIoFailed), kErrorInvalidData) << row.error;
  }
}

TEST(WinErrorOfErrnoTest, OthersGiveTheCallersGeneralFailure) {
  for (int error : {EIO, EINTR, ENOMEM, EBADF, 0}) {
    EXPECT_EQ(WinErrorOfErrno(error, kErrorRegistryIoFailed), kErrorRegistryIoFailed) << error;
    EXPECT_EQ(WinErrorOfErrno(error, kErrorModNotFound), kErrorModNotFound) << error;
  }
}

}  // namespace
