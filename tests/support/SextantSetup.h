#pragma once
// What a measuring application's machine holds before Sextant connects to the stand-in
// measuring server: the server's installation in the registry (its install path is the
// stand-in program, which the driver starts itself), the seed "CorvexSettings.xml" in
// the settings folder (a first connect fails without it, and its Nexbox address is the
// loopback one the stand-in listens on), and the static settings whose server command
// line carries the stand-in's options. Shared by the end-to-end tests and the demo;
// needs no test framework. Each step answers whether it could be done.
#include <filesystem>
#include <string>
#include <system_error>

#include "BasicLib/MString.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"

namespace test_support {

inline bool WriteCorvexInstallation(const std::string& serverProgram) {
  Platform::RegistryKey key;
  return Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                     u"Software\\Wow6432Node\\Zelto\\Corvex", Platform::RegistryAccess::ReadWrite,
                                     key) == 0 &&
         Platform::RegistrySetString(key, u"InstallPath", Platform::Utf8ToUtf16(serverProgram)) == 0 &&
         Platform::RegistrySetString(key, u"Version", u"7.1") == 0 &&
         Platform::RegistrySetString(key, u"BuildNumber", u"6354") == 0;
}

inline std::filesystem::path CorvexSettingsFilePath() {
  return std::filesystem::path(Platform::Utf16ToUtf8(MOcmmStaticSettings::GetCorvexSettingsFilePath().Str()));
}

// Copies `seed` over the settings file the driver reads at its first connect.
inline bool PlaceCorvexSettings(const std::filesystem::path& seed) {
  std::error_code failed;
  std::filesystem::create_directories(CorvexSettingsFilePath().parent_path(), failed);
  if (failed) return false;
  std::filesystem::copy_file(seed, CorvexSettingsFilePath(), std::filesystem::copy_options::overwrite_existing,
                             failed);
  return !failed;
}

// The default static settings with `options` added to the server's command line, which
// is split at blanks (an option carries none). A positive `connectionTimeoutMs` bounds
// the wait for the server's connections.
inline MOcmmStaticSettings StandInStaticSettings(const std::string& options, uint32_t connectionTimeoutMs = 0) {
  MOcmmStaticSettings settings;
  settings.CorvexCommandLineParameters += MString(Platform::Utf8ToUtf16(" " + options));
  if (connectionTimeoutMs > 0) settings.ConnectionTimeoutMs = connectionTimeoutMs;
  return settings;
}

}  // namespace test_support
