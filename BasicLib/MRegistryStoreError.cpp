/*
 * Sorts the registry store's error numbers into absent values, hive failures and the rest, and
 * turns a number into a coded root error that names the hive's file. RegistryStoreError gets its
 * exception by catching what RaiseRegistryStoreError throws, so the returned and the thrown form
 * carry the same code word and parameters.
 */
#include "BasicLib/MRegistryStoreError.h"

#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kClassName[] = "MRegistryStore";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

const char16_t* CodeWordOf(Platform::WinError error) {
  switch (error) {
    case Platform::kErrorBadDatabase:
      return u"HiveDamaged";
    case Platform::kErrorTimeout:
      return u"HiveLocked";
    default:
      return u"HiveUnavailable";
  }
}

}  // namespace

bool IsRegistryValueAbsent(Platform::WinError error) {
  return error == Platform::kErrorFileNotFound || error == Platform::kErrorKeyDeleted;
}

// Failure is the default: a number that is neither listed here nor an absence counts as one, so a
// new harmless number has to be added to the list.
bool IsRegistryHiveFailure(Platform::WinError error) {
  switch (error) {
    case Platform::kErrorSuccess:
    case Platform::kErrorUnsupportedType:  // a value of another type
    case Platform::kErrorInvalidData:      // a number of the wrong size
    case Platform::kErrorMoreData:         // a caller's buffer too small
    case Platform::kErrorInvalidParameter: // an empty name in a key path
    case Platform::kErrorInvalidHandle:    // a closed key
      return false;
    default:
      return !IsRegistryValueAbsent(error);
  }
}

MException RegistryStoreError(Platform::RegistryHive hive, Platform::WinError error) {
  try {
    // This call does not return, so the function is left only through the handler or by an
    // exception of another type.
    RaiseRegistryStoreError(hive, error);
  } catch (const MException& raised) {
    return raised;
  }
}

void RaiseRegistryStoreError(Platform::RegistryHive hive, Platform::WinError error) {
  static MDiagnosticsLocation location(kClassName, "Access");
  const MString file(Platform::Utf8ToUtf16(Platform::RegistryHiveFile(hive)));
  RaiseRootError(location, nullptr, __LINE__, CodeWordOf(error), {{u"fileName", file}, {u"winErrorCode", error}});
}
