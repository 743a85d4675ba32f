// Astrolabe's static settings file ("OptotrakStaticSettings.mxml") as the driver finds
// it at start-up: read with the start-up rule, which keeps what it could read, keeps an
// unreadable file as "<file>.bad" and writes the file anew. Afterwards the file reads
// back as the settings the driver holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Astrolabe/Settings/MOptotrakDriverStaticSettings.h"
#include "BasicLib/MException.h"
#include "Platform/Files/Folders.h"
#include "Platform/Text/Utf.h"
#include "fuzz/support/FuzzSupport.h"
#include "tests/support/Files.h"

namespace {

using fuzz_support::Check;
using fuzz_support::MustNotRaise;
using fuzz_support::SameAfterText;

bool Same(const MOptotrakDriverStaticSettings& a, const MOptotrakDriverStaticSettings& b) {
  return a.TooltrayPath == b.TooltrayPath && a.TooltrayIP == b.TooltrayIP && a.TooltrayPort == b.TooltrayPort &&
         a.Logfile == b.Logfile && a.TriggerActiveState == b.TriggerActiveState &&
         a.MinAssertTime_us == b.MinAssertTime_us && a.MaxReconstructedPositions == b.MaxReconstructedPositions &&
         SameAfterText(a.MaxTriggerFrequency, b.MaxTriggerFrequency) &&
         SameAfterText(a.MinTriggerFrequency, b.MinTriggerFrequency) && a.BackGroundMode == b.BackGroundMode;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::StorageRoot::Path();
  const MString path = MOptotrakDriverStaticSettings::GetDefaultFilePath();
  const std::filesystem::path file = Platform::Utf16ToUtf8(path.Str());
  Check(Platform::MakeFolders(file.parent_path().string()), "the settings folder can be made");
  test_support::WriteFile(file, std::string(fuzz_support::Bytes(data, size)));
  const std::filesystem::path bad = file.string() + ".bad";
  std::filesystem::remove(bad);

  MOptotrakDriverStaticSettings settings;
  MustNotRaise([&] { settings.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr); },
               "start-up reads the file or writes it anew");
  if (std::filesystem::exists(bad)) {
    Check(test_support::ReadFile(bad) == std::string(fuzz_support::Bytes(data, size)),
          "an input that could not be read is kept whole");
  }
  MOptotrakDriverStaticSettings reread;
  MustNotRaise([&] { reread.ReadFromFile(path); }, "the file left by start-up reads");
  Check(Same(settings, reread), "the file left by start-up holds the settings");
  return 0;
}
