#pragma once
// The operating system's special folders and the logs folder derived from them. Every
// folder ends with the path separator ("/" here). Failures raise an MException.
#include <cstdint>

#include "BasicLib/MString.h"

// The company whose logs folder the programs write to: the log files, the exit logs, the
// crash reports and the event-ring dump all go there.
inline constexpr char kLogsCompany[] = "Zelto";

// CSIDL numbers of the folders that GetSpecialFolder knows.
inline constexpr int32_t kFolderApplicationData = 26;
inline constexpr int32_t kFolderCommonApplicationData = 35;
inline constexpr int32_t kFolderProgramFiles = 38;
inline constexpr int32_t kFolderProgramFilesCommon = 43;
inline constexpr int32_t kFolderProgramFilesCommonX86 = 44;

class MSpecialFolderImplementation {
 public:
  virtual MString GetCommonApplicationDataFolder() = 0;
  virtual MString GetApplicationDataFolder() = 0;
  // The program files folder, the name, a separator.
  virtual MString GetProgramFilesSubfolder(const MString& name) = 0;
  virtual MString GetProgramFilesFolder() = 0;
  // The shared components folder for the flag, the name, a separator.
  virtual MString GetSharedComponentsInstallationFolder(const MString& name, bool view32) = 0;
  virtual MString GetSharedComponentsInstallationFolder(bool view32) = 0;
  // The common application data folder, the company, "Logs", a separator
  // (Platform::LogsFolder); created when missing so that logs can be written into it.
  virtual MString GetLogsFolder(const MString& company) = 0;
  virtual MString GetTempFolder() = 0;

 protected:
  // The process's one instance is never destroyed.
  ~MSpecialFolderImplementation() = default;
};

// Over the platform's folders (LOCALISER_ROOT or the XDG folders).
class MSpecialFolderImplementationWindows final : public MSpecialFolderImplementation {
 public:
  MString GetCommonApplicationDataFolder() override;
  MString GetApplicationDataFolder() override;
  MString GetProgramFilesSubfolder(const MString& name) override;
  MString GetProgramFilesFolder() override;
  MString GetSharedComponentsInstallationFolder(const MString& name, bool view32) override;
  MString GetSharedComponentsInstallationFolder(bool view32) override;
  MString GetLogsFolder(const MString& company) override;
  MString GetTempFolder() override;

  // Raises "SHGetFolderPath" with "folderId" and "errorCode" when the folder cannot be had.
  static MString GetSpecialFolder(int32_t folderId);
};

class MSpecialFolder {
 public:
  static MString GetLogsFolder(const MString& company);
  static MString GetTempFolder();
  // Created on first use, never destroyed.
  static MSpecialFolderImplementation& GetImplementation();
};
