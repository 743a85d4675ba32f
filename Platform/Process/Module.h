#pragma once
// What the log header and the version helpers ask of the running program and the
// machine: module file names, processor and kernel facts, and the version record that
// the build stamps into a program file.
#include <cstdint>
#include <string>

#include "Platform/Errors/WinError.h"

namespace Platform {

// Full path of the file of the module that holds `address`; null, or the handle of
// ProgramModule() (StringTable.h), means the running program. "" (errno set) when it
// cannot be had. Never cut, whatever its length.
[[nodiscard]] std::string ModuleFilePath(const void* address);

// Architecture numbers as Windows counts them.
inline constexpr uint16_t kArchitectureX86 = 0;
inline constexpr uint16_t kArchitectureArm = 5;
inline constexpr uint16_t kArchitectureIa64 = 6;
inline constexpr uint16_t kArchitectureX64 = 9;
inline constexpr uint16_t kArchitectureArm64 = 12;
inline constexpr uint16_t kArchitectureUnknown = 0xFFFF;

struct SystemInfo {
  uint16_t architecture = kArchitectureUnknown;  // of the machine, not of the process
  uint32_t processorCount = 0;                   // logical processors online
};
SystemInfo NativeSystemInfo();

struct OsVersion {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned servicePackMajor = 0;  // Linux has none: always 0
  unsigned servicePackMinor = 0;
};
// The kernel release's first two numbers; false (errno set) when it cannot be had.
[[nodiscard]] bool GetOsVersion(OsVersion& version);

// The version record: section ".localiser_version" of an ELF file, holding the magic
// "LOCVERS1", the four numbers (16 bits each, little-endian) and three texts, each
// ending with a NUL: the version text, FileDescription and ProductVersion.
inline constexpr const char* kVersionSectionName = ".localiser_version";
inline constexpr char kVersionRecordMagic[8] = {'L', 'O', 'C', 'V', 'E', 'R', 'S', '1'};

struct VersionRecord {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
  std::string versionText;
  std::string fileDescription;
  std::string productVersion;
};

// What ReadVersionRecord answers for a file it could read that holds no record, or a
// file that is not an ELF file, is cut short or holds a bad record.
inline constexpr WinError kErrorVersionRecordMissing = kErrorResourceTypeNotFound;
inline constexpr WinError kErrorVersionRecordMalformed = kErrorInvalidData;

// Reads the record by parsing the file's section headers; the file is never run.
// kErrorSuccess, one of the numbers above, or for a file that cannot be read the
// Windows number of its errno value: kErrorFileNotFound when it is missing,
// kErrorAccessDenied when it may not be read or is a folder, kErrorReadFault for any
// other read failure (a FIFO or device is never read).
[[nodiscard]] WinError ReadVersionRecord(const std::string& path, VersionRecord& record);

}  // namespace Platform
