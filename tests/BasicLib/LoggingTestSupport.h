#pragma once
// A fresh LOCALISER_ROOT per test, and direct access to the logging values and files,
// for the log, folder and version suites.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "BasicLib/MString.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace logging_test {

using test_support::ReadFile;
using test_support::Utf8;
using test_support::WriteFile;

// Names of the regular files in a folder.
inline std::set<std::string> FileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

// A fresh LOCALISER_ROOT per test, with the logging values of the registry at hand.
class TempRootTest : public test_support::TempRootTest {
 protected:
  // Where the logs of the company "Zelto" go by default.
  std::filesystem::path LogsFolder() const { return Root() / "data" / "Zelto" / "Logs"; }

  static Platform::RegistryKey LoggingKey() {
    Platform::RegistryKey key;
    const long result = Platform::RegistryCreateKey(
        Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
        u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging", Platform::RegistryAccess::ReadWrite, key);
    EXPECT_EQ(result, Platform::kErrorSuccess);
    return key;
  }
  static void SetDword(const char16_t* name, uint32_t value) {
    ASSERT_EQ(Platform::RegistrySetDword(LoggingKey(), name, value), Platform::kErrorSuccess);
  }
  static void SetString(const char16_t* name, const std::string& value) {
    ASSERT_EQ(Platform::RegistrySetString(LoggingKey(), name, Platform::Utf8ToUtf16(value)),
              Platform::kErrorSuccess);
  }
  static std::optional<uint32_t> GetDword(const char16_t* name) {
    uint32_t value = 0;
    if (Platform::RegistryQueryDword(LoggingKey(), name, value) != Platform::kErrorSuccess) return std::nullopt;
    return value;
  }
  static std::optional<std::string> GetString(const char16_t* name) {
    std::u16string value;
    if (Platform::RegistryQueryString(LoggingKey(), name, value) != Platform::kErrorSuccess) return std::nullopt;
    return Platform::Utf16ToUtf8(value);
  }
  static bool HasValue(const char16_t* name) {
    Platform::RegistryValue value;
    return Platform::RegistryQueryValue(LoggingKey(), name, value) == Platform::kErrorSuccess;
  }
};

}  // namespace logging_test
