#pragma once
// What a measuring application's machine holds before Sextant connects to the stand-in
// measuring server: the server's installation (the stand-in program, which the driver
// starts itself, installed below the data root with its options in a file beside it,
// and named in the registry), the seed "CorvexSettings.xml" in the settings folder (a
// first connect fails without it, and its Nexbox address is the loopback one the
// stand-in listens on), and the static settings. Shared by the end-to-end tests and the
// demo; needs no test framework. Each step answers whether it could be done.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "BasicLib/MString.h"
#include "Platform/Files/Folders.h"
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

// Installs the stand-in `program` as the measuring server: a link to it in
// "<program files>/Corvex/", with `options` beside it in "CorvexServer.options", one
// argument a line (blanks and all: the driver splits the server's command line at
// blanks, so the options do not go there), and the registry's installation naming the
// link. Called again, it puts the new options in place of the old.
inline bool InstallCorvexStandIn(const std::string& program, const std::vector<std::string>& options) {
  const std::string programs = Platform::ProgramFilesFolder();
  if (programs.empty()) return false;
  const std::filesystem::path installed = std::filesystem::path(programs) / "Corvex" / "CorvexServer";
  std::error_code failed;
  std::filesystem::create_directories(installed.parent_path(), failed);
  if (failed) return false;
  std::filesystem::remove(installed, failed);
  std::filesystem::create_symlink(program, installed, failed);
  if (failed) return false;
  {
    std::ofstream file(installed.string() + ".options", std::ios::binary | std::ios::trunc);
    for (const std::string& option : options) file << option << '\n';
    if (!file.flush()) return false;
  }
  return WriteCorvexInstallation(installed.string());
}

// The default static settings: the real server's parameters on its command line. A
// positive `connectionTimeoutMs` bounds the wait for the server's connections.
inline MOcmmStaticSettings StandInStaticSettings(uint32_t connectionTimeoutMs = 0) {
  MOcmmStaticSettings settings;
  if (connectionTimeoutMs > 0) settings.ConnectionTimeoutMs = connectionTimeoutMs;
  return settings;
}

}  // namespace test_support
