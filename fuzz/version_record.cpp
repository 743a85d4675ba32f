// The version record of a program file, read the way the tray check reads it: the
// bytes become a file, and its version text comes from the record's four numbers.
// Only a coded error of the reader may come out; a record that was read gives the same
// numbers every time, and its texts hold no NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BasicLib/MException.h"
#include "Platform/Process/Module.h"
#include "Tooltray/ToolTrayClient/FileVersionInfo.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// In the process's private storage root, which goes when the process ends.
const std::string& InputPath() {
  static const std::string path = (fuzz_support::StorageRoot::Path() / "version_record.bin").string();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(InputPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Platform::VersionRecord record;
  const int result = Platform::ReadVersionRecord(InputPath(), record);
  MString version;
  bool raised = false;
  try {
    GetFileInfo(MString(InputPath()), version);
  } catch (const MException&) {
    raised = true;
  }
  Check(raised == (result != 0));
  if (result != 0) return 0;

  for (const std::string* text : {&record.versionText, &record.fileDescription, &record.productVersion})
    Check(text->find('\0') == std::string::npos);
  const std::string expected = std::to_string(record.major) + "." + std::to_string(record.minor) + "." +
                               std::to_string(record.build) + "." + std::to_string(record.revision);
  Check(version == MString(expected));
  Platform::VersionRecord again;
  Check(Platform::ReadVersionRecord(InputPath(), again) == 0);
  Check(again.major == record.major && again.minor == record.minor && again.build == record.build &&
        again.revision == record.revision && again.versionText == record.versionText);
  return 0;
}
