// "CorvexSettings.xml" as a driver's connect reads it: the bytes are the file, read by
// the connect's own LoadCorvexSettingsFile (an XML archive file, CorvexSettings' member
// form); a file it refuses raises. The disconnect's SaveCorvexSettingsFile then writes
// back into the same file, which keeps what no write touches.
//
// Beyond not crashing: settings that read are written into their own file, and that
// file reads again into settings that write the same member text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MString.h"
#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "Sextant/ServerSettings/CorvexSettingsFile.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

std::string Members(CorvexSettings& settings) {
  KArchiveXML archive("", "");
  fuzz_support::Check(archive.SetContents("", false) == 0, "a new document is made");
  fuzz_support::Check(settings.WriteMembers(&archive) == 0, "settings that read are written");
  return archive.GetContents();
}

bool Load(const MString& path, CorvexSettings& settings) {
  try {
    LoadCorvexSettingsFile(path, settings);
    return true;
  } catch (const MException&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (RegisterCorvexLibClasses(), true);
  (void)registered;
  static const std::string path = (fuzz_support::StorageRoot::Path() / "CorvexSettings.xml").string();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fuzz_support::Check(static_cast<bool>(file), "the file is written");
  }
  static const MString filePath(path.c_str());
  CorvexSettings settings;
  if (!Load(filePath, settings)) return 0;
  const std::string members = Members(settings);

  try {
    SaveCorvexSettingsFile(filePath, settings);
  } catch (const MException&) {
    fuzz_support::Check(false, "settings that read are saved into their file");
  }

  CorvexSettings back;
  fuzz_support::Check(Load(filePath, back), "the saved file reads");
  fuzz_support::Check(Members(back) == members, "the saved file reads into the same settings");
  return 0;
}
