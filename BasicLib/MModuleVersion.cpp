/*
 * Collects version and system facts from the Platform layer and turns them into texts. The class's
 * methods raise a root error with a code word when a check fails, while the two free functions at
 * the end just return false. In both cases the outputs are written only after the checks have
 * passed, so a failed check leaves the caller's values as they were.
 */
#include "BasicLib/MModuleVersion.h"

#include <cerrno>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Process/Module.h"
#include "Platform/Text/Utf.h"

namespace {

constexpr char kClassName[] = "MModuleVersion";
// Nothing reads this constant; it exists so that its initialiser registers the name, the same one
// the locations below are built with.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

// The caller passes its own __LINE__, so the error points at the check that failed and not at this
// helper.
[[noreturn]] void RaiseWithCode(MDiagnosticsLocation& location, int line, const char16_t* codeWord,
                                uint32_t winErrorCode) {
  RaiseRootError(location, nullptr, line, codeWord, u"winErrorCode", winErrorCode);
}

[[noreturn]] void RaiseNullPointer(MDiagnosticsLocation& location, int line) {
  RaiseRootError(location, nullptr, line, u"NullPointer");
}

MString Widened(const std::string& utf8) { return MString(Platform::Utf8ToUtf16(utf8)); }

}  // namespace

void MModuleVersion::GetProductAndVersion(MModuleInstance module, MString* description, MString* productVersion) {
  static MDiagnosticsLocation location(kClassName, "GetProductAndVersion");
  if (description == nullptr || productVersion == nullptr) RaiseNullPointer(location, __LINE__);

  const std::string path = Platform::ModuleFilePath(module);
  // An empty path is the failure signal, and the reason is in errno, which has to be read before
  // another library call can overwrite it.
  if (path.empty())
    RaiseWithCode(location, __LINE__, u"GetModuleFileName", Platform::WinErrorOfErrno(errno, Platform::kErrorModNotFound));

  Platform::VersionRecord record;
  const Platform::WinError result = Platform::ReadVersionRecord(path, record);
  // A file that holds no record, or cannot be read, fails as the size query would; one
  // whose record is malformed fails as the read of the record would.
  if (result == Platform::kErrorVersionRecordMalformed)
    RaiseWithCode(location, __LINE__, u"GetFileVersionInfo", static_cast<uint32_t>(result));
  // This test would also catch a malformed record, so that case has to be handled before it to
  // keep its own code word.
  if (result != Platform::kErrorSuccess)
    RaiseWithCode(location, __LINE__, u"GetFileVersionInfoSize", static_cast<uint32_t>(result));

  // A record can be read successfully and still lack a text. No system call has failed then, so a
  // fixed error code is passed. The word "QueryProductName" is raised for an empty file
  // description.
  if (record.fileDescription.empty())
    RaiseWithCode(location, __LINE__, u"QueryProductName", Platform::kErrorVersionRecordMissing);
  if (record.productVersion.empty())
    RaiseWithCode(location, __LINE__, u"QueryProductVersion", Platform::kErrorVersionRecordMissing);
  *description = Widened(record.fileDescription);
  *productVersion = Widened(record.productVersion);
}

void MModuleVersion::GetSystemInfo(MString* architecture, uint32_t* processorCount) {
  static MDiagnosticsLocation location(kClassName, "GetSystemInfo");
  if (architecture == nullptr || processorCount == nullptr) RaiseNullPointer(location, __LINE__);
  const Platform::SystemInfo info = Platform::NativeSystemInfo();
  switch (info.architecture) {
    case Platform::kArchitectureX86:
      *architecture = u"x86";
      break;
    case Platform::kArchitectureIa64:
      *architecture = u"IA64";
      break;
    case Platform::kArchitectureX64:
      *architecture = u"x64";
      break;
    default:
      // Other architectures are still reported, by number: 12, if it is none of the cases above,
      // gives "#12".
      architecture->Format(u"#%u", static_cast<unsigned>(info.architecture));
      break;
  }
  *processorCount = info.processorCount;
}

void MModuleVersion::GetWindowsVersionInfo(MString* version, MString* servicePack) {
  static MDiagnosticsLocation location(kClassName, "GetWindowsVersionInfo");
  if (version == nullptr || servicePack == nullptr) RaiseNullPointer(location, __LINE__);
  Platform::OsVersion os;
  if (!Platform::GetOsVersion(os))
    RaiseWithCode(location, __LINE__, u"GetVersionEx", Platform::WinErrorOfErrno(errno, Platform::kErrorNotSupported));
  version->Format(u"%u.%u", os.major, os.minor);
  servicePack->Format(u"%u.%u", os.servicePackMajor, os.servicePackMinor);
}

bool GetModuleFilePath(MString& path) {
  // Null asks for the running program's own file.
  const std::string file = Platform::ModuleFilePath(nullptr);
  if (file.empty()) return false;
  path = Widened(file);
  return true;
}

bool GetFileVersionString(const char16_t* filePath, MString& version) {
  if (filePath == nullptr) return false;
  Platform::VersionRecord record;
  // A missing, unreadable or malformed record all end in the same false; a caller who needs the
  // reason has to use GetProductAndVersion.
  if (Platform::ReadVersionRecord(Platform::Utf16ToUtf8(filePath), record) != Platform::kErrorSuccess) return false;
  version.Format(u"%u.%u.%u.%u", static_cast<unsigned>(record.major), static_cast<unsigned>(record.minor),
                 static_cast<unsigned>(record.build), static_cast<unsigned>(record.revision));
  return true;
}
