#pragma once
// A driver's static settings kept in an XML file in a per-driver folder below the
// common application data folder, with the start-up rule: read the file, or create it
// with the defaults when it is missing or damaged; one that is there but cannot be read
// fails the start and is left as it is.
//
// A settings type T derives from MTaggedSettingsListWithVer<T, u32> and from
// MLocalizerStaticSettingsBase<T>, and supplies FolderName(), FileName() and
// RootElementName() (static texts), default construction (the defaults), copy
// construction and copy assignment.
#include <optional>
#include <cstdint>
#include <string>

#include "BasicLib/MException.h"
#include "BasicLib/MFilerTagged.h"
#include "BasicLib/MInFilerTaggedXml.h"
#include "BasicLib/MOutFilerTaggedXml.h"
#include "BasicLib/MString.h"

inline constexpr char kMStaticSettingsBaseClass[] = "MStaticSettingsBase";

namespace MStaticSettingsFile {

// <common application data>/Zelto/Plenar4/Localisers/<folderName>/ ; raises
// "MStaticSettingsBase.GetDefaultSettingsFolder:SHGetFolderPath" when there is none,
// naming ("fileName", "winErrorCode") the folder that could not be made when known.
MString SettingsFolder(const MString& folderName);
// The file's bytes, from one opening. Raises "MStaticSettingsBase.ReadFromFile:OpenFile"
// ("fileName", through a link "targetFileName", "winErrorCode") when it cannot be opened
// (missing; another user's file, a folder, a device or FIFO), and the text file's own
// read error "MTextFile.ReadString:FileBad" ("filename", "winErrorCode") when its bytes
// cannot be read: failures of the file, not of what it holds.
std::string ReadBytes(const MString& path);
// The same, but nothing (no raise) when nothing is there, nor where its links lead.
std::optional<std::string> ReadBytesIfPresent(const MString& path);
// The text of the file's bytes, read in the encoding the file declares (UTF-8 when it
// names none; UTF-16, UTF-32, ISO-8859-1 and windows-1252 too); bytes that encoding
// cannot explain, and text under a name not read here, are read as windows-1252
// characters with a Warning in the log naming the file, the encoding and the first such
// byte's offset. Raises "MStaticSettingsBase.ReadFromFile:Encoding" ("fileName",
// "encoding") for UTF-16 or UTF-32 that is not well-formed.
MString DecodeText(const MString& path, const std::string& bytes);
// DecodeText of ReadBytes.
MString ReadText(const MString& path);
// The longest wait for the lock of a settings file another writer holds.
inline constexpr uint32_t kWriteLockWaitMs = 10000;
// Replaces the file as a whole (temporary file "<file>.tmp" beside it, synced, renamed
// over it; through a link, the file it leads to) under the file's lock "<file>.lock",
// waited for at most kWriteLockWaitMs, so that a failure leaves the old file as it was
// and a killed write at most one temporary file; missing folders are created. Raises
// "MStaticSettingsBase.WriteToFile:OpenFile" ("fileName", "winErrorCode") when the file
// cannot be created or replaced (its lock held by another writer for longer than the
// wait: winErrorCode 1460; a folder, device or FIFO at its place or where its
// links lead is left as it is, with no lock beside it), and the text file's write error
// ("filename", "winErrorCode") when the bytes cannot be written (a full disk). A file in
// place whose folder could not be synced is saved: the log gets a Warning.
void WriteText(const MString& path, const MString& text);
// Root errors of the settings class.
[[noreturn]] void RaiseReadXml(const void* object);
[[noreturn]] void RaiseWriteXml(const void* object);
// Posts a Dismissed_error event from ReadOrGenerateFileWithDefaultsIfNotExist.
void LogDismissedReadError(const void* object, const MException& caught);
// Keeps a file that could not be read as "<file>.bad" (replacing an older one), so
// that writing the file anew loses nothing an administrator may want back; through a
// link, the file it leads to is kept aside in its own folder and the link stays. False
// when it could not be renamed; the caller goes on either way.
bool SetAsideUnreadable(const MString& path);

}  // namespace MStaticSettingsFile

template <class T>
class MStaticSettingsBase {
 public:
  // The settings folder of T, ending in a separator.
  static MString GetDefaultSettingsFolder() { return MStaticSettingsFile::SettingsFolder(T::FolderName()); }
  static MString GetDefaultFilePath() { return GetDefaultSettingsFolder() + T::FileName(); }

  // Values already read stay in the object when the document fails ("ReadXML").
  void ReadFromFile(const MString& path) { ReadFromText(MStaticSettingsFile::ReadText(path)); }

  // The same from the file's text.
  void ReadFromText(const MString& text) {
    MInFilerTaggedXml reader(text, u"MFilerTaggedXml", nullptr);
    const MFilerTaggedPair pair(&reader, nullptr);
    T& settings = Settings();
    bool ok = pair.IntoElem(T::RootElementName());
    if (ok) {
      // Each setting that cannot be read keeps its current value.
      ok = settings.Read(pair, settings);
      ok = pair.OutOfElem() && ok;
    }
    settings.AfterRead();
    if (!ok) MStaticSettingsFile::RaiseReadXml(this);
  }

  // The whole document is built before the file is touched.
  void WriteToFile(const MString& path) const {
    MOutFilerTaggedXml writer(u"MFilerTaggedXml", nullptr);
    const MFilerTaggedPair pair(nullptr, &writer);
    MString text;
    bool ok = pair.IntoElem(T::RootElementName());
    if (ok) {
      ok = Settings().Write(pair);
      ok = pair.OutOfElem() && ok;
    }
    ok = ok && writer.GetDocument(&text);
    if (!ok) MStaticSettingsFile::RaiseWriteXml(this);
    MStaticSettingsFile::WriteText(path, text);
  }

  // Reads the file's bytes when it is present, resets the object to the defaults (a
  // default T when null; may be this object), then reads the settings from those bytes.
  // A file that was read but does not hold the settings is logged as a dismissed error,
  // kept as "<file>.bad" and written anew with what was read plus the defaults; a missing
  // one is written with the defaults. Anything there that cannot be opened or read fails
  // the call before the object is reset, and stays as it is: the defaults over an
  // administrator's file would run the driver on the wrong values. A failed write
  // reaches the caller too.
  void ReadOrGenerateFileWithDefaultsIfNotExist(const MString& path, const T* defaults) {
    // Bytes that cannot be read are the file's failure, not its content's: the file is
    // left as it is, for its owner to mend.
    const std::optional<std::string> bytes = MStaticSettingsFile::ReadBytesIfPresent(path);
    {
      const T copy = defaults != nullptr ? T(*defaults) : T();
      Settings() = copy;
    }
    if (bytes) {
      try {
        ReadFromText(MStaticSettingsFile::DecodeText(path, *bytes));
        return;
      } catch (const MException& caught) {
        MStaticSettingsFile::LogDismissedReadError(this, caught);
        (void)MStaticSettingsFile::SetAsideUnreadable(path);
      }
    }
    WriteToFile(path);
  }

 protected:
  MStaticSettingsBase() = default;
  MStaticSettingsBase(const MStaticSettingsBase&) = default;
  MStaticSettingsBase& operator=(const MStaticSettingsBase&) = default;
  ~MStaticSettingsBase() = default;

 private:
  T& Settings() { return static_cast<T&>(*this); }
  const T& Settings() const { return static_cast<const T&>(*this); }
};

template <class T>
class MLocalizerStaticSettingsBase : public MStaticSettingsBase<T> {
 protected:
  MLocalizerStaticSettingsBase() = default;
  MLocalizerStaticSettingsBase(const MLocalizerStaticSettingsBase&) = default;
  MLocalizerStaticSettingsBase& operator=(const MLocalizerStaticSettingsBase&) = default;
  ~MLocalizerStaticSettingsBase() = default;
};
