#pragma once
// A fresh LOCALISER_ROOT per test, and direct access to the logging values and files,
// for the log, folder and version suites.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "MString.h"
#include "RegistryStore.h"
#include "Utf.h"

namespace logging_test {

inline std::string Narrow(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Names of the regular files in a folder.
inline std::set<std::string> FileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}

class TempRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("LOCALISER_ROOT");
    if (previous != nullptr) m_previous = previous;
    std::string pattern = (std::filesystem::temp_directory_path() / "h10-root-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    setenv("LOCALISER_ROOT", m_root.c_str(), 1);
  }

  void TearDown() override {
    if (m_previous)
      setenv("LOCALISER_ROOT", m_previous->c_str(), 1);
    else
      unsetenv("LOCALISER_ROOT");
    std::error_code error;
    std::filesystem::remove_all(m_root, error);
  }

  const std::filesystem::path& Root() const { return m_root; }
  // Where the logs of the company "Zelto" go by default.
  std::filesystem::path LogsFolder() const { return m_root / "data" / "Zelto" / "Logs"; }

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

 private:
  std::filesystem::path m_root;
  std::optional<std::string> m_previous;
};

}  // namespace logging_test
