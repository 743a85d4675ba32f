// Sextant's saved files whose folder cannot be synced after the new file took its place:
// the static settings, the server's settings written back on disconnect and a registry
// value are saved, so the client gets no error, and the log gets a Warning naming the
// folder, the file and the reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Registry/RegistryStore.h"
#include "Sextant/ServerSettings/CorvexSettingsFile.h"
#include "Sextant/Settings/MOcmmStaticSettings.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Files.h"
#include "tests/support/Utf8.h"

namespace {

namespace fs = std::filesystem;

int FailTheSync(const char* /*folder*/) { return EIO; }

// The level of the log record whose message starts with `message`; empty without one.
std::string LevelOfRecordWith(const std::string& log, const std::string& message) {
  const size_t at = log.find("[Message]\t=\t" + message);
  if (at == std::string::npos) return std::string();
  const std::string levelTag = "[Level]\t\t=\t";
  const size_t level = log.rfind(levelTag, at);
  if (level == std::string::npos) return std::string();
  const size_t start = level + levelTag.size();
  return log.substr(start, log.find('\r', start) - start);
}

class UnsyncedFolders : public ::testing::Test {
 protected:
  UnsyncedFolders() { RegisterCorvexLibClasses(); }
  void TearDown() override { Platform::SetFolderSyncHook(nullptr); }
};

TEST_F(UnsyncedFolders, ASaveWhoseFolderCannotBeSyncedIsSavedAndAWarningInTheLog) {
  test_support::CapturedDebugOutput log;
  const fs::path staticSettings = test_support::Utf8(MOcmmStaticSettings::GetDefaultFilePath());
  const fs::path serverSettings = test_support::Utf8(MOcmmStaticSettings::GetCorvexSettingsFilePath());
  const fs::path hive = Platform::RegistryHiveFile(Platform::RegistryHive::LocalMachine);
  const struct {
    const char* label;
    fs::path file;
    std::function<void()> save;  // raises, or fails an expectation, when not saved
    std::string saved;           // what the file holds once saved
  } kCases[] = {
      {"the static settings", staticSettings,
       [] {
         MOcmmStaticSettings settings;
         settings.ConnectionTimeoutMs = 4321;
         settings.WriteToFile(MOcmmStaticSettings::GetDefaultFilePath());
       },
       ">4321<"},
      {"the server's settings written back", serverSettings,
       [] {
         CorvexSettings settings;
         settings.NexboxIpAddress = "10.0.0.9";
         SaveCorvexSettingsFile(MOcmmStaticSettings::GetCorvexSettingsFilePath(), settings);
       },
       "10.0.0.9"},
      {"a registry value", hive,
       [] {
         Platform::RegistryKey key;
         ASSERT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                               u"Software\\Zelto\\Unsynced", Platform::RegistryAccess::ReadWrite, key),
                   Platform::kErrorSuccess);
         EXPECT_EQ(Platform::RegistrySetDword(key, u"Saved", 77), Platform::kErrorSuccess);
       },
       "Saved"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    fs::create_directories(c.file.parent_path());
    Platform::SetFolderSyncHook(FailTheSync);
    EXPECT_NO_THROW(c.save());
    Platform::SetFolderSyncHook(nullptr);
    EXPECT_NE(test_support::ReadFile(c.file).find(c.saved), std::string::npos) << test_support::ReadFile(c.file);
    const std::string warning = "The folder \"" + c.file.parent_path().string() + "\" could not be synced after \"" +
                                c.file.string() + "\" was saved in it (" + Platform::ErrnoText(EIO) + ")";
    EXPECT_EQ(LevelOfRecordWith(log.Text(), warning), "Warning") << log.Text();
  }
}

}  // namespace
