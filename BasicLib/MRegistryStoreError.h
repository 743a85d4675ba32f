#pragma once
// The registry store's failures that a user can mend, as coded errors that name the
// hive's file, "MRegistryStore.Access:<word>" with "fileName" and "winErrorCode":
//   "HiveDamaged"      the file does not parse (kErrorBadDatabase); it is left as it is
//   "HiveLocked"       another process held the hive's lock longer than the store waits
//   "HiveUnavailable"  any other failure of the file or its folder (read-only, full disk)
// A missing key or value is no such failure: readers answer their default for it.
#include "BasicLib/MException.h"
#include "Platform/Registry/RegistryStore.h"

// Whether a reader must not take `error` for a missing value: the hive cannot be read at
// all (damaged, or locked beyond the store's wait).
bool IsRegistryHiveFailure(Platform::WinError error);

// The coded error of `error` (not 0) in `hive`, posted as a root error.
MException RegistryStoreError(Platform::RegistryHive hive, Platform::WinError error);
[[noreturn]] void RaiseRegistryStoreError(Platform::RegistryHive hive, Platform::WinError error);
