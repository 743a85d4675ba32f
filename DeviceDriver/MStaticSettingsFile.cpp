#include <cerrno>
#include <optional>
#include <string>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Files/Folders.h"
#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MErrorCom.h"
#include "DeviceDriver/MStaticSettingsBase.h"
#include "BasicLib/MTextFile.h"
#include "BasicLib/MXmlFileWarning.h"
#include "BasicLib/MRaise.h"
#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlFileText.h"

namespace MStaticSettingsFile {

namespace {

constexpr char kLocalizerClass[] = "MLocalizerStaticSettingsBase";
[[maybe_unused]] const bool g_classNamesRegistered =
    RegisterClassName(kMStaticSettingsBaseClass) && RegisterClassName(kLocalizerClass);

std::string Narrow(const MString& path) { return Platform::Utf16ToUtf8(path.Str()); }

}  // namespace

MString SettingsFolder(const MString& folderName) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "GetDefaultSettingsFolder");
  std::string folder = Platform::CommonDataFolder();
  if (folder.empty()) {
    // The folder that could not be made, and why, when that is known.
    const Platform::FolderFailure failure = Platform::LastFolderFailure();
    const MString failedPath(Platform::Utf8ToUtf16(failure.path));
    if (failedPath.IsEmpty()) {
      RaiseCascadeError(location, nullptr, __LINE__, MException(MErrorCom(E_FAIL)), u"SHGetFolderPath");
    }
    RaiseCascadeError(location, nullptr, __LINE__, MException(MErrorCom(E_FAIL)), u"SHGetFolderPath",
                      {{u"fileName", failedPath},
                       {u"winErrorCode", Platform::WinErrorOfErrno(failure.error, Platform::kErrorPathNotFound)}});
  }
  MString path(Platform::Utf8ToUtf16(folder));
  if (path.IsEmpty() || path.GetAt(path.GetLength() - 1) != u'/') path += u'/';
  path += u"Zelto/Plenar4/Localisers/";
  path += folderName;
  if (path.GetAt(path.GetLength() - 1) != u'/') path += u'/';
  return path;
}

namespace {

// "OpenFile" of ReadFromFile for the errno value, naming the file and, through a link,
// the file it leads to.
[[noreturn]] void RaiseOpenFailure(const MString& path, int error) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "ReadFromFile");
  std::string target;
  if (Platform::FinalLinkTarget(Narrow(path), target) != 0) target.clear();
  RaiseFileError(location, nullptr, __LINE__, u"OpenFile", path, MString(Platform::Utf8ToUtf16(target)), error,
                 Platform::kErrorReadFault);
}

// The bytes of the file opened as `path`.
std::string BytesOf(const MString& path, const Platform::FileDescriptor& file) {
  std::string bytes;
  if (const int error = Platform::ReadWholeFile(file, bytes); error != 0) {
    // The same error the text file gives for bytes it could not read, with the reason.
    MErrorFileRead failure(MError::MakeCode("MTextFile", "ReadString", u"FileBad"));
    failure.AddParameter(u"filename", path);
    failure.AddParameter(u"winErrorCode", Platform::WinErrorOfErrno(error, Platform::kErrorReadFault));
    throw MException(failure);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> ReadBytesIfPresent(const MString& path) {
  Platform::FileDescriptor file;
  const int error = Platform::OpenForReading(Narrow(path), file);
  // Nothing there, or a link that leads nowhere yet: the defaults make the file (or,
  // below a file that stands where a folder should, fail to make it).
  if (error == ENOENT || error == ENOTDIR) return std::nullopt;
  if (error != 0) RaiseOpenFailure(path, error);
  return BytesOf(path, file);
}

std::string ReadBytes(const MString& path) {
  Platform::FileDescriptor file;
  if (const int error = Platform::OpenForReading(Narrow(path), file); error != 0) RaiseOpenFailure(path, error);
  return BytesOf(path, file);
}

MString DecodeText(const MString& path, const std::string& bytes) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "ReadFromFile");
  // The file's own declaration says how its bytes are to be read. A user's settings are
  // not lost to a mislabel or a stray byte: those are read as windows-1252 characters,
  // and the log says so. Only UTF-16 or UTF-32 that is not well-formed is refused.
  std::string text;
  const Platform::XmlFileDecoding decoded = Platform::DecodeXmlFile(bytes, text);
  if (decoded.result != Platform::XmlFileText::kDecoded) {
    RaiseRootError(location, nullptr, __LINE__, u"Encoding",
                   {{u"fileName", path}, {u"encoding", MString(Platform::Utf8ToUtf16(decoded.encoding))}});
  }
  WarnOfSubstitutedBytes(__FILE__, __LINE__, u"MStaticSettingsBase::ReadFromFile", path, decoded);
  return MString(Platform::Utf8ToUtf16(text));
}

MString ReadText(const MString& path) { return DecodeText(path, ReadBytes(path)); }

void WriteText(const MString& path, const MString& text) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "WriteToFile");
  const std::string file = Narrow(path);
  // A folder that cannot be made shows as the file that cannot be created, below.
  (void)Platform::MakeFolders(Platform::FolderOf(file));

  // One temporary file per settings file, "<file>.tmp": the file's lock keeps every other
  // writer out while it is in use, and one left by a writer that was killed is simply
  // taken over by the next, so killed writes never pile up temporary files. Through a
  // link, lock and file are those of the file it leads to, which every writer shares,
  // and a failure names that file too.
  // Writers hold the lock for milliseconds: one that keeps it is a process that hangs,
  // and must not hang the creation of a driver.
  Platform::FileLock lock;
  if (const int error = lock.Acquire(file, Platform::FileLock::Mode::Exclusive, false, kWriteLockWaitMs);
      error != 0) {
    RaiseFileError(location, nullptr, __LINE__, u"OpenFile", path, MString(Platform::Utf8ToUtf16(lock.Target())), error,
                   Platform::kErrorWriteFault);
  }
  const MString target(Platform::Utf8ToUtf16(lock.Target()));
  Platform::ReplaceFileOptions options;
  options.lockedByCaller = true;
  const Platform::ReplaceFileResult result =
      Platform::ReplaceFileContents(lock.Target(), Platform::Utf16ToUtf8(text.Str()), options);
  if (result.stage == Platform::ReplaceFileStage::kCreate || result.stage == Platform::ReplaceFileStage::kRename) {
    RaiseFileError(location, nullptr, __LINE__, u"OpenFile", path, target, result.error, Platform::kErrorWriteFault);
  }
  if (result.stage == Platform::ReplaceFileStage::kWrite) {
    // The same error the text file gives for bytes it could not write, with the reason
    // (a full disk).
    MErrorFileWrite error(MError::MakeCode("MTextFile", "WriteString", u"FileFail"));
    error.AddParameter(u"filename", path);
    if (target != path) error.AddParameter(u"targetFileName", target);
    error.AddParameter(u"winErrorCode", Platform::WinErrorOfErrno(result.error, Platform::kErrorWriteFault));
    throw MException(error);
  }
}

void RaiseReadXml(const void* object) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "ReadFromFile");
  RaiseRootError(location, object, __LINE__, u"ReadXML");
}

void RaiseWriteXml(const void* object) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "WriteToFile");
  RaiseRootError(location, object, __LINE__, u"WriteXML");
}

void LogDismissedReadError(const void* object, const MException& caught) {
  static MDiagnosticsLocation location(kMStaticSettingsBaseClass, "ReadOrGenerateFileWithDefaultsIfNotExist");
  DismissError(location, object, __LINE__, caught);
}

bool SetAsideUnreadable(const MString& path) {
  // Through a link, the file it leads to is kept aside beside itself, and the link stays
  // for the file written anew.
  std::string target;
  if (Platform::FinalLinkTarget(Narrow(path), target) != 0) return false;
  return Platform::RenameFile(target, target + ".bad") == 0;
}

}  // namespace MStaticSettingsFile
