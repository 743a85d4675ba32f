#pragma once
// The program's log at Flow level, where debug output goes, in a fresh LOCALISER_ROOT:
// what code writes for a developer's debugger can be read back as text.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BasicLib/MLoggingSettings.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace test_support {

class CapturedDebugOutput {
 public:
  CapturedDebugOutput() {
    Platform::RegistryKey key;
    EXPECT_EQ(Platform::RegistryCreateKey(Platform::RegistryKey::Root(Platform::RegistryHive::LocalMachine),
                                          u"Software\\Wow6432Node\\Zelto\\Plenar4\\Logging",
                                          Platform::RegistryAccess::ReadWrite, key),
              Platform::kErrorSuccess);
    EXPECT_EQ(Platform::RegistrySetDword(key, u"Severity", MLogRecord::kFlow), Platform::kErrorSuccess);
    m_settings.emplace(nullptr, u"DebugOutput", u"Plenar4\\Logging");
    SetProgramLoggingSettings(&*m_settings);
  }
  ~CapturedDebugOutput() { SetProgramLoggingSettings(nullptr); }
  CapturedDebugOutput(const CapturedDebugOutput&) = delete;
  CapturedDebugOutput& operator=(const CapturedDebugOutput&) = delete;

  // Everything written so far.
  std::string Text() const {
    const auto* filer = dynamic_cast<const MLoggerFiler*>(m_settings->GetDevice());
    if (filer == nullptr) return std::string();
    return ReadFile(Platform::Utf16ToUtf8(filer->GetFilePath().Str()));
  }

 private:
  TempRoot m_root;
  std::optional<MLoggingSettings> m_settings;
};

}  // namespace test_support
