#include "Sextant/ServerSettings/CorvexSettingsFile.h"

#include <string>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "CorvexLib/Settings/CorvexSettings.h"
#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorChainMark.h"
#include "Platform/Text/Utf.h"
#include "Sextant/Errors/ErrorTextToException.h"

namespace {

constexpr char kClass[] = "MOcmmCommunication";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClass);

}  // namespace

void LoadCorvexSettingsFile(const MString& path, CorvexSettings& settings) {
  static MDiagnosticsLocation location(kClass, "ConnectToHardware");
  KArchiveXML archive(Platform::Utf16ToUtf8(path.Str()), std::string());
  if (archive.Open(true) != 0) RaiseServerErrorChain(location, nullptr, __LINE__, u"Open");
  if (settings.ReadMembers(&archive) != 0) RaiseServerErrorChain(location, nullptr, __LINE__, u"Read");
  // Closing a file opened for reading writes nothing; a failure there loses nothing.
  (void)KTolerated([&archive] { return archive.Close(); });
}

void SaveCorvexSettingsFile(const MString& path, CorvexSettings& settings) {
  static MDiagnosticsLocation location(kClass, "DisconnectFromHardware");
  // The user learns which file holds the settings that were not saved.
  const MRaiseParameters file{{u"fileName", path}};
  KArchiveXML archive(Platform::Utf16ToUtf8(path.Str()), std::string());
  if (archive.Open(false) != 0) RaiseServerErrorChain(location, nullptr, __LINE__, u"Open", file);
  // A failed write is not saved: the archive never saves on its own, so the old file stays.
  if (settings.WriteMembers(&archive) != 0) RaiseServerErrorChain(location, nullptr, __LINE__, u"Read", file);
  // The file is written here; a failure to replace it is a failed write, not a success.
  if (archive.Close() != 0) RaiseServerErrorChain(location, nullptr, __LINE__, u"Read", file);
}
