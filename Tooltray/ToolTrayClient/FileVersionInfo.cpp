/*
 * Converts the path to UTF-8, has the platform read the version record and joins its four numbers
 * with dots; either failure raises a root error before version is touched.
 */
#include "Tooltray/ToolTrayClient/FileVersionInfo.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Platform/Process/Module.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kClassName[] = "GetFileInfoFromExe";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

}  // namespace

void GetFileInfo(const MString& path, MString& version) {
  static MDiagnosticsLocation location(kClassName, "GetFileInfo");
  Platform::VersionRecord record;
  const int result = Platform::ReadVersionRecord(Platform::Utf16ToUtf8(path.Str()), record);
  // Must be tested before the general nonzero check, which would otherwise catch a malformed
  // record too and report it with the other text.
  if (result == Platform::kErrorVersionRecordMalformed)
    RaiseRootError(location, nullptr, __LINE__, u"GetFileVersionInfo Failed");
  if (result != 0) RaiseRootError(location, nullptr, __LINE__, u"GetFileVersionInfoSize Failed");
  version.Format(u"%d.%d.%d.%d", static_cast<int>(record.major), static_cast<int>(record.minor),
                 static_cast<int>(record.build), static_cast<int>(record.revision));
}
