#pragma once
// The program's log at Flow level, where debug output goes, in a fresh LOCALISER_ROOT
// (or in the one a test has set up already): what code writes for a developer's
// debugger, and every record of a higher level, can be read back as text (the Warning
// records' messages on their own). Whatever writes to the log must be gone before the
// capture goes.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "BasicLib/MLoggingSettings.h"
#include "Platform/Registry/RegistryStore.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace test_support {

class CapturedDebugOutput {
 public:
  enum class Root { Fresh, Current };

  explicit CapturedDebugOutput(Root root = Root::Fresh) {
    if (root == Root::Fresh) m_root.emplace();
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

  // The message of every Warning record so far, in order (its first line).
  std::vector<std::string> WarningMessages() const {
    const std::string text = Text();
    const std::string level = "\t[Level]\t\t=\tWarning\r\n";
    const std::string message = "\t[Message]\t=\t";
    std::vector<std::string> messages;
    for (size_t at = text.find(level); at != std::string::npos; at = text.find(level, at + 1)) {
      const size_t start = text.find(message, at);
      if (start == std::string::npos) break;
      const size_t end = text.find("\r\n", start);
      messages.push_back(text.substr(start + message.size(), end - start - message.size()));
    }
    return messages;
  }

 private:
  std::optional<TempRoot> m_root;
  std::optional<MLoggingSettings> m_settings;
};

}  // namespace test_support
