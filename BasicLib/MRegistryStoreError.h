#pragma once
// The registry store's failures that a user can mend, as coded errors that name the
// hive's file, "MRegistryStore.Access:<word>" with "fileName" and "winErrorCode":
//   "HiveDamaged"      the file does not parse (kErrorBadDatabase); it is left as it is
//   "HiveLocked"       another process held the hive's lock longer than the store waits
//   "HiveUnavailable"  any other failure of the file or its folder (read-only, full disk,
//                      another user's, a folder or FIFO in its place)
// A missing key or value is no such failure: readers answer their default for it.
#include "BasicLib/MException.h"
#include "Platform/Registry/RegistryStore.h"

// Whether the store's `error` says that the key or value is not there: the one answer
// after which a reader's default stands for what is stored.
[[nodiscard]] bool IsRegistryValueAbsent(Platform::WinError error);

// Whether a reader must not take `error` for a missing value: any failure of the hive's
// file or folder (damaged, locked, unreadable, not a file). A missing key or value is
// none, nor is a value of the wrong type or size, nor a caller's bad name or handle.
[[nodiscard]] bool IsRegistryHiveFailure(Platform::WinError error);

// The coded error of `error` (not 0) in `hive`, posted as a root error.
MException RegistryStoreError(Platform::RegistryHive hive, Platform::WinError error);
[[noreturn]] void RaiseRegistryStoreError(Platform::RegistryHive hive, Platform::WinError error);
