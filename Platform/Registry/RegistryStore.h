#pragma once
// A registry of keys and typed values kept in files: one file per hive under
// RegistryFolder() ("HKLM.reg", "HKCU.reg", "HKCR.reg").
//
// Key paths are names separated by '\'; names of keys and values match without
// regard to case (ASCII and the common European scripts) while keeping the case they
// were created with. The empty value name is the key's default value. Calls answer
// Windows error numbers (Errors/WinError.h, 0 on success) so callers can report them as
// such: kErrorFileNotFound for a missing key or value, kErrorAccessDenied for a change
// through a key opened for reading or a file the user may not use, kErrorInvalidHandle
// for a closed key, kErrorInvalidParameter for an empty name inside a key path,
// kErrorMoreData for a buffer too small, kErrorBadDatabase for a malformed hive file,
// kErrorKeyDeleted for a key that went away after it was opened, kErrorTimeout for a
// hive whose lock another process holds (below), and for a file that cannot be read or
// written the number of its errno value (kErrorRegistryIoFailed when Windows has none
// closer; kErrorPathNotFound for a file of the hive's that is not there where it must
// be, so that kErrorFileNotFound always means a missing key or value).
//
// Every change locks the hive exclusively, re-reads it, writes a new file beside it,
// syncs it and renames it over the old one; a crash leaves either the old or the new
// hive, and concurrent writers in several processes lose nothing. A hive file that is a
// symbolic link is read and replaced through it, and stays a link; its lock is that of
// the file the link leads to, so writers through several links to one file lose nothing
// either. Readers take a shared lock.
//
// No call waits for a lock longer than kRegistryLockWaitMs, and a hive held elsewhere
// costs the process that wait once, not once per call: after a wait for a hive's lock ran
// out, the process's calls on that hive take its lock only when it is free at once
// (kErrorTimeout otherwise) until the holder that wait met lets go. Hives are told apart
// by the file the lock guards, links followed.
//
// A key handle holds no file or lock: it names a key, like a path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Errors/WinError.h"

namespace Platform {

// The longest wait for a hive's lock: writes hold it for milliseconds.
inline constexpr uint32_t kRegistryLockWaitMs = 10000;

// Value types, with their Windows numbers.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;
inline constexpr uint32_t kRegQword = 11;

enum class RegistryHive { LocalMachine, CurrentUser, ClassesRoot };

enum class RegistryAccess { Read, ReadWrite };

// An open key: the hive, the key's path (case as stored) and the access it was opened
// with. Copyable; closing only forgets the key.
class RegistryKey {
 public:
  RegistryKey() = default;
  // The predefined root key of a hive (HKEY_CURRENT_USER and the like), always open
  // for reading and writing.
  static RegistryKey Root(RegistryHive hive);

  bool IsOpen() const { return m_open; }
  RegistryHive Hive() const { return m_hive; }
  const std::u16string& Path() const { return m_path; }
  RegistryAccess Access() const { return m_access; }
  void Close() { m_open = false; }

 private:
  friend struct RegistryAccessor;
  bool m_open = false;
  RegistryHive m_hive = RegistryHive::CurrentUser;
  RegistryAccess m_access = RegistryAccess::Read;
  std::u16string m_path;    // as stored, names joined by '\'; empty for the root
  std::u16string m_folded;  // case-folded path, the lookup key
};

struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

// Opens an existing key below `parent` (an empty sub-path opens `parent` itself).
[[nodiscard]] WinError RegistryOpenKey(const RegistryKey& parent, std::u16string_view subKey,
                     RegistryAccess access, RegistryKey& result);
// Opens a key below `parent`, creating it and its missing parents. Creating needs a
// parent opened for writing; `created` (optional) tells whether the key was new.
[[nodiscard]] WinError RegistryCreateKey(const RegistryKey& parent, std::u16string_view subKey,
                       RegistryAccess access, RegistryKey& result, bool* created = nullptr);

// RegQueryValueEx-like: any of type, data may be null. With data, *size is the buffer
// size on entry; when it is too small the call answers kErrorMoreData and *size the
// size needed. Without data, *size (if given) receives the value's size.
[[nodiscard]] WinError RegistryQueryValue(const RegistryKey& key, std::u16string_view name, uint32_t* type,
                        void* data, uint32_t* size);
[[nodiscard]] WinError RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result);
// Whether a set call stores its value whatever is there, or only where the key has no
// value of that name: checked in the same change, under the hive's exclusive lock, so
// that a value another process stored since a read found none is never replaced. A value
// there, of whatever type, then answers success and nothing changes.
enum class RegistryWrite { Always, OnlyWhereAbsent };

// Stores the bytes under the type, whatever they are (a REG_SZ caller includes the NUL).
[[nodiscard]] WinError RegistrySetValue(const RegistryKey& key, std::u16string_view name, uint32_t type,
                      const void* data, uint32_t size, RegistryWrite write = RegistryWrite::Always);
[[nodiscard]] WinError RegistryDeleteValue(const RegistryKey& key, std::u16string_view name);
// Deletes a key without sub-keys (kErrorAccessDenied when it has some).
[[nodiscard]] WinError RegistryDeleteKey(const RegistryKey& parent, std::u16string_view subKey);
// Deletes a key with everything below it.
[[nodiscard]] WinError RegistryDeleteTree(const RegistryKey& parent, std::u16string_view subKey);
// Names of the direct sub-keys (sorted without regard to case) and of the values (in
// creation order), with their stored case.
[[nodiscard]] WinError RegistryEnumKeys(const RegistryKey& key, std::vector<std::u16string>& names);
[[nodiscard]] WinError RegistryEnumValues(const RegistryKey& key, std::vector<std::u16string>& names);

// Typed forms. A value of another type answers kErrorUnsupportedType, a missing one
// kErrorFileNotFound, a number of the right type but the wrong size kErrorInvalidData;
// none of them touches the output.
// REG_SZ: the text up to the first NUL; set stores the text and a terminating NUL.
[[nodiscard]] WinError RegistryQueryString(const RegistryKey& key, std::u16string_view name, std::u16string& text);
[[nodiscard]] WinError RegistrySetString(const RegistryKey& key, std::u16string_view name, std::u16string_view text,
                                         RegistryWrite write = RegistryWrite::Always);
[[nodiscard]] WinError RegistryQueryDword(const RegistryKey& key, std::u16string_view name, uint32_t& value);
[[nodiscard]] WinError RegistrySetDword(const RegistryKey& key, std::u16string_view name, uint32_t value,
                                        RegistryWrite write = RegistryWrite::Always);
[[nodiscard]] WinError RegistryQueryQword(const RegistryKey& key, std::u16string_view name, uint64_t& value);
[[nodiscard]] WinError RegistrySetQword(const RegistryKey& key, std::u16string_view name, uint64_t value);
[[nodiscard]] WinError RegistryQueryBinary(const RegistryKey& key, std::u16string_view name,
                         std::vector<uint8_t>& data);
[[nodiscard]] WinError RegistrySetBinary(const RegistryKey& key, std::u16string_view name,
                       const std::vector<uint8_t>& data);

// Full path of a hive's file (in RegistryFolder()); "" when the folder cannot be had
// (the calls then answer kErrorAccessDenied).
[[nodiscard]] std::string RegistryHiveFile(RegistryHive hive);

// Test hook: called by a writer after the new hive file is written and synced and
// before it replaces the old one (null: none).
using RegistryCommitHook = void (*)(const char* tempFile);
void SetRegistryCommitHook(RegistryCommitHook hook);

// Test hook: the longest wait for a hive's lock from now on (kRegistryLockWaitMs until
// set), so that a test of a lock held elsewhere need not wait it out; and the one in
// force, for a test to put back.
void SetRegistryLockWait(uint32_t milliseconds);
[[nodiscard]] uint32_t RegistryLockWait();
// Test hook: how many waits of this process for a hive's lock ran out so far; a call
// that gave up at once on a hive found held before is not counted.
[[nodiscard]] uint64_t RegistryLockWaitsRunOut();

}  // namespace Platform
