// A driver's static settings file as the driver finds it at start-up (an administrator
// may have edited it): read with the start-up rule, which keeps what it could read and
// rewrites a file it could not. Afterwards the file holds exactly those settings and
// nothing but its lock lies beside it, and an input it could not read is kept whole as
// "<file>.bad"; settings written and read again stay the same.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "DeviceDriver/MStaticSettingsBase.h"
#include "Platform/Files/Folders.h"
#include "Platform/Text/Utf.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/Files.h"

namespace {

using fuzz_support::Check;
using fuzz_support::MustNotRaise;
using fuzz_support::SameAfterText;

class Inner : public MTaggedSettingsList<Inner> {
 public:
  Inner() {
    AddSetting(1, &Inner::Count, u"Count");
    AddSetting(1, &Inner::Name, u"Name");
  }
  Inner(const Inner&) = default;
  Inner& operator=(const Inner&) = default;

  uint32_t Count = 3;
  MString Name = u"inner";
};

// Every member type a settings class may have, a nested list, a member with a default of
// its own, and entries of an older version.
class Settings : public MTaggedSettingsListWithVer<Settings, uint32_t>, public MLocalizerStaticSettingsBase<Settings> {
 public:
  static const char16_t* FolderName() { return u"FuzzDriver"; }
  static const char16_t* FileName() { return u"FuzzStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVFuzzStaticSettings"; }

  Settings() : MTaggedSettingsListWithVer<Settings, uint32_t>(2) {
    AddSetting(1, &Settings::Timeout, u"ConnectionTimeoutMs");
    AddSetting(1, &Settings::Address, u"Address");
    AddSetting(2, &Settings::Enabled, u"Enabled");
    AddSetting(2, &Settings::Timeout, u"ConnectionTimeoutMs");
    AddSetting(2, &Settings::Offset, u"Offset");
    AddSetting(2, &Settings::Frequency, u"Frequency");
    AddSetting(2, &Settings::Address, u"Address");
    AddSetting(2, &Settings::Port, u"Port");
    AddSetting(2, &Settings::Retries, u"Retries", 5u);
    AddSetting(2, &Settings::Nested, u"Inner");
  }
  Settings(const Settings&) = default;
  Settings& operator=(const Settings&) = default;

  bool Enabled = true;
  uint32_t Timeout = 15000;
  int32_t Offset = -1;
  double Frequency = 25.0;
  MString Address = u"127.0.0.1";
  uint16_t Port = 4711;
  uint32_t Retries = 5;
  Inner Nested;
};

// Doubles are written with 16 significant digits; everything else comes back exactly.
bool Same(const Settings& a, const Settings& b) {
  return SameAfterText(a.Frequency, b.Frequency) && a.Enabled == b.Enabled && a.Timeout == b.Timeout &&
         a.Offset == b.Offset && a.Address == b.Address && a.Port == b.Port && a.Retries == b.Retries &&
         a.Nested.Count == b.Nested.Count && a.Nested.Name == b.Nested.Name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StorageRoot::Path();
  const MString path = Settings::GetDefaultFilePath();
  const std::filesystem::path file = Platform::Utf16ToUtf8(path.Str());
  Check(Platform::MakeFolders(file.parent_path().string()), "the settings folder can be made");
  test_support::WriteFile(file, std::string(fuzz_support::Bytes(data, size)));

  Settings settings;
  MustNotRaise([&] { settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr); },
               "start-up reads the file or writes it anew");
  const std::filesystem::path bad = file.string() + ".bad";
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    Check(entry.path() == file || entry.path() == file.string() + ".lock" || entry.path() == bad,
          "nothing but the settings file, its lock and the unreadable input lies in its folder");
  }
  if (std::filesystem::exists(bad)) {
    Check(test_support::ReadFile(bad) == std::string(fuzz_support::Bytes(data, size)),
          "an input that could not be read is kept whole");
    std::filesystem::remove(bad);
  }
  Settings reread;
  MustNotRaise([&] { reread.ReadFromFile(path); }, "the file left by start-up reads");
  Check(Same(settings, reread), "the file left by start-up holds the settings");

  // A double may move by its last written digit once; from then on the file is fixed.
  MustNotRaise([&] { reread.WriteToFile(path); }, "settings can be written");
  const std::string written = test_support::ReadFile(file);
  Settings again;
  MustNotRaise([&] { again.ReadFromFile(path); }, "written settings read");
  Check(Same(reread, again), "written settings read back the same");
  MustNotRaise([&] { again.WriteToFile(path); }, "settings can be written again");
  Check(test_support::ReadFile(file) == written, "settings read back write out unchanged");
  return 0;
}
