#pragma once
// What the log header and the version helpers ask of the running program and the
// machine: module file names, processor and kernel facts, and the version record that
// the build stamps into a program file.
#include <cstdint>
#include <string>

namespace Platform {

// Full path of the file of the module that holds `address`; null, or the handle of
// ProgramModule() (StringTable.h), means the running program. "" (errno set) when it
// cannot be had. Never cut, whatever its length.
std::string ModuleFilePath(const void* address);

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
bool GetOsVersion(OsVersion& version);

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

// Error numbers of ReadVersionRecord besides errno values of the file.
inline constexpr int kErrorVersionRecordMissing = 1813;   // no record in the file
inline constexpr int kErrorVersionRecordMalformed = 13;   // not ELF, truncated, bad record

// Reads the record by parsing the file's section headers; the file is never run.
// 0 on success, else an errno value of the file or one of the numbers above.
int ReadVersionRecord(const std::string& path, VersionRecord& record);

}  // namespace Platform
