#include "BasicLib/MSpecialFolder.h"

#include "Platform/Files/Folders.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "Platform/Files/SpecialFolders.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kImplementationClassName[] = "MSpecialFolderImplementationWindows";
constexpr char kFrontClassName[] = "MSpecialFolder";
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kImplementationClassName) && RegisterClassName(kFrontClassName);

constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);
constexpr int32_t kResultInvalidArgument = static_cast<int32_t>(0x80070057u);

MString WithSeparator(const MString& folder) {
  MString result = folder;
  if (result.IsEmpty() || result.GetAt(result.GetLength() - 1) != u'/') result += u'/';
  return result;
}

std::string FolderOf(int32_t folderId, int32_t& errorCode) {
  errorCode = kResultFail;
  switch (folderId) {
    case kFolderApplicationData:
      return Platform::UserApplicationDataFolder();
    case kFolderCommonApplicationData:
      return Platform::CommonDataFolder();
    case kFolderProgramFiles:
      return Platform::ProgramFilesFolder();
    case kFolderProgramFilesCommon:
      return Platform::SharedComponentsFolder(false);
    case kFolderProgramFilesCommonX86:
      return Platform::SharedComponentsFolder(true);
    default:
      errorCode = kResultInvalidArgument;
      return std::string();
  }
}

}  // namespace

MString MSpecialFolderImplementationWindows::GetSpecialFolder(int32_t folderId) {
  static MDiagnosticsLocation location(kImplementationClassName, "GetSpecialFolder");
  int32_t errorCode = 0;
  const std::string folder = FolderOf(folderId, errorCode);
  if (folder.empty()) {
    RaiseRootError(location, nullptr, __LINE__, u"SHGetFolderPath",
                   {{u"folderId", folderId}, {u"errorCode", errorCode}});
  }
  return WithSeparator(MString(Platform::Utf8ToUtf16(folder)));
}

MString MSpecialFolderImplementationWindows::GetCommonApplicationDataFolder() {
  return GetSpecialFolder(kFolderCommonApplicationData);
}

MString MSpecialFolderImplementationWindows::GetApplicationDataFolder() {
  return GetSpecialFolder(kFolderApplicationData);
}

MString MSpecialFolderImplementationWindows::GetProgramFilesSubfolder(const MString& name) {
  return GetProgramFilesFolder() + name + u"/";
}

MString MSpecialFolderImplementationWindows::GetProgramFilesFolder() { return GetSpecialFolder(kFolderProgramFiles); }

MString MSpecialFolderImplementationWindows::GetSharedComponentsInstallationFolder(const MString& name, bool view32) {
  return GetSharedComponentsInstallationFolder(view32) + name + u"/";
}

MString MSpecialFolderImplementationWindows::GetSharedComponentsInstallationFolder(bool view32) {
  return GetSpecialFolder(view32 ? kFolderProgramFilesCommonX86 : kFolderProgramFilesCommon);
}

MString MSpecialFolderImplementationWindows::GetLogsFolder(const MString& company) {
  const MString folder = GetCommonApplicationDataFolder() + company + u"/Logs/";
  // A logs folder is asked for in order to write into it.
  Platform::MakeFolders(Platform::Utf16ToUtf8(folder.Str()));
  return folder;
}

MString MSpecialFolderImplementationWindows::GetTempFolder() {
  static MDiagnosticsLocation location(kImplementationClassName, "GetTempFolder");
  const std::string folder = Platform::TempFolder();
  if (folder.empty()) RaiseRootError(location, nullptr, __LINE__, u"GetTempPathFailure");
  return WithSeparator(MString(Platform::Utf8ToUtf16(folder)));
}

MSpecialFolderImplementation& MSpecialFolder::GetImplementation() {
  static MSpecialFolderImplementationWindows* const s_implementation = new MSpecialFolderImplementationWindows();
  return *s_implementation;
}

MString MSpecialFolder::GetLogsFolder(const MString& company) { return GetImplementation().GetLogsFolder(company); }

MString MSpecialFolder::GetTempFolder() { return GetImplementation().GetTempFolder(); }
