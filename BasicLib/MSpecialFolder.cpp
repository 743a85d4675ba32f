#include "BasicLib/MSpecialFolder.h"

#include "Platform/Files/Folders.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "Platform/Com/Com.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kImplementationClassName[] = "MSpecialFolderImplementationWindows";
constexpr char kFrontClassName[] = "MSpecialFolder";
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kImplementationClassName) && RegisterClassName(kFrontClassName);

MString WithSeparator(const MString& folder) {
  MString result = folder;
  if (result.IsEmpty() || result.GetAt(result.GetLength() - 1) != u'/') result += u'/';
  return result;
}

std::string PlatformFolder(int32_t folderId, int32_t& errorCode) {
  errorCode = E_FAIL;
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
      errorCode = E_INVALIDARG;
      return std::string();
  }
}

// The folder with its separator; an empty one is raised as the failure of the special
// folder `folderId`, naming the folder that could not be made and why when that is known
// (a data root that is a file, a folder the user may not write).
MString SpecialFolderOrRaise(const std::string& folder, int32_t folderId, int32_t errorCode) {
  static MDiagnosticsLocation location(kImplementationClassName, "GetSpecialFolder");
  if (folder.empty()) {
    // A folder id that names no folder asked for none: whatever an earlier call of this
    // thread failed to make has nothing to do with it.
    const Platform::FolderFailure failure =
        errorCode == E_INVALIDARG ? Platform::FolderFailure{} : Platform::LastFolderFailure();
    if (failure.path.empty()) {
      RaiseRootError(location, nullptr, __LINE__, u"SHGetFolderPath",
                     {{u"folderId", folderId}, {u"errorCode", errorCode}});
    }
    const MString path(Platform::Utf8ToUtf16(failure.path));
    RaiseRootError(location, nullptr, __LINE__, u"SHGetFolderPath",
                   {{u"folderId", folderId},
                    {u"errorCode", errorCode},
                    {u"fileName", path},
                    {u"winErrorCode", Platform::WinErrorOfErrno(failure.error, Platform::kErrorPathNotFound)}});
  }
  return WithSeparator(MString(Platform::Utf8ToUtf16(folder)));
}

}  // namespace

MString MSpecialFolderImplementationWindows::GetSpecialFolder(int32_t folderId) {
  int32_t errorCode = 0;
  const std::string folder = PlatformFolder(folderId, errorCode);
  return SpecialFolderOrRaise(folder, folderId, errorCode);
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
  // The logs folder lies in the common application data folder: when that cannot be had,
  // its failure is the one raised. Made when missing, as it is asked for to write into.
  return SpecialFolderOrRaise(Platform::LogsFolder(Platform::Utf16ToUtf8(company.Str())), kFolderCommonApplicationData,
                              E_FAIL);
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
