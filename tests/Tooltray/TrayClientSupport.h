#pragma once
// Helpers of the tray client's tests: catching its errors, setting the catalogue values
// it reads, and reading its trace file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "Catalogues/RegistryKeys/RegistryKeyTable.h"
#include "Platform/Text/Utf.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"
#include "tests/support/Files.h"

namespace test_support {

inline std::string Narrow(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

// What a call threw: empty texts when it threw no CExceptionTooltray.
struct TrayError {
  bool thrown = false;
  std::string message;
  std::string errorName;
};

template <class F>
TrayError CaughtTrayError(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const CExceptionTooltray& e) {
    return {true, Narrow(e.GetMessage()), Narrow(e.GetErrorName())};
  }
  return {};
}

// Stores a bool or int catalogue value (the test's LOCALISER_ROOT keeps it away from
// the user's registry).
template <class T>
void SetCatalogueValue(uint64_t keyId, T value) {
  Zelto::RegistryKeys::BuildRegistryKeyTable();
  ASSERT_TRUE(Zelto::RegistryKeys::GetRegistryKey(keyId)->SetValue(value, true));
}

}  // namespace test_support
