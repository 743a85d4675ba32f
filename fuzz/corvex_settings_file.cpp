// "CorvexSettings.xml" as a driver's connect reads it: the bytes are the file, opened
// read-only as an XML archive file, and CorvexSettings reads its member form
// (ReadMembers). The disconnect's write then goes back into the same file, which keeps
// what no write touches.
//
// Beyond not crashing: settings that read are written into their own file, and that
// file reads again into settings that write the same member text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "CorvexLib/CorvexLibClasses.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

std::string Members(CorvexSettings& settings) {
  KArchiveXML archive("", "");
  fuzz_support::Check(archive.SetContents("", false) == 0, "a new document is made");
  fuzz_support::Check(settings.WriteMembers(&archive) == 0, "settings that read are written");
  return archive.GetContents();
}

int32_t ReadFile(const std::string& path, CorvexSettings& settings) {
  KArchiveXML archive(path, "");
  if (archive.Open(true) != 0) return -1;
  return settings.ReadMembers(&archive);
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
  CorvexSettings settings;
  if (ReadFile(path, settings) != 0) return 0;
  const std::string members = Members(settings);

  KArchiveXML written(path, "");
  fuzz_support::Check(written.Open(false) == 0, "a file that was read opens for writing");
  fuzz_support::Check(settings.WriteMembers(&written) == 0, "settings that read are written into their file");
  fuzz_support::Check(written.Close() == 0, "the file is saved");

  CorvexSettings back;
  fuzz_support::Check(ReadFile(path, back) == 0, "the saved file reads");
  fuzz_support::Check(Members(back) == members, "the saved file reads into the same settings");
  return 0;
}
