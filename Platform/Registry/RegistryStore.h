#pragma once
// A registry of keys and typed values kept in files: one file per hive under
// RegistryFolder() ("HKLM.reg", "HKCU.reg", "HKCR.reg").
//
// Key paths are names separated by '\'; names of keys and values match without
// regard to case (ASCII and the common European scripts) while keeping the case they
// were created with. The empty value name is the key's default value. Calls answer
// Windows error numbers (0 on success) so callers can report them as such.
//
// Every change locks the hive exclusively, re-reads it, writes a new file beside it,
// syncs it and renames it over the old one; a crash leaves either the old or the new
// hive, and concurrent writers in several processes lose nothing. Readers take a
// shared lock. A key handle holds no file or lock: it names a key, like a path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Windows error numbers answered by the registry calls.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;       // key or value missing
inline constexpr long kErrorAccessDenied = 5;       // handle lacks write access; file not permitted
inline constexpr long kErrorInvalidHandle = 6;      // closed or never opened key
inline constexpr long kErrorInvalidData = 13;       // typed query: right type, wrong size
inline constexpr long kErrorDiskFull = 112;
inline constexpr long kErrorInvalidParameter = 87;  // empty name inside a key path
inline constexpr long kErrorMoreData = 234;         // buffer too small; size set to the need
inline constexpr long kErrorBadDatabase = 1009;     // hive file malformed
inline constexpr long kErrorRegistryIoFailed = 1016;
inline constexpr long kErrorKeyDeleted = 1018;      // the key went away after it was opened
inline constexpr long kErrorUnsupportedType = 1630; // typed query: value has another type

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

  bool IsOpen() const { return open_; }
  RegistryHive Hive() const { return hive_; }
  const std::u16string& Path() const { return path_; }
  RegistryAccess Access() const { return access_; }
  void Close() { open_ = false; }

 private:
  friend struct RegistryAccessor;
  bool open_ = false;
  RegistryHive hive_ = RegistryHive::CurrentUser;
  RegistryAccess access_ = RegistryAccess::Read;
  std::u16string path_;    // as stored, names joined by '\'; empty for the root
  std::u16string folded_;  // case-folded path, the lookup key
};

struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

// Opens an existing key below `parent` (an empty sub-path opens `parent` itself).
long RegistryOpenKey(const RegistryKey& parent, std::u16string_view subKey,
                     RegistryAccess access, RegistryKey& result);
// Opens a key below `parent`, creating it and its missing parents. Creating needs a
// parent opened for writing; `created` (optional) tells whether the key was new.
long RegistryCreateKey(const RegistryKey& parent, std::u16string_view subKey,
                       RegistryAccess access, RegistryKey& result, bool* created = nullptr);

// RegQueryValueEx-like: any of type, data may be null. With data, *size is the buffer
// size on entry; when it is too small the call answers kErrorMoreData and *size the
// size needed. Without data, *size (if given) receives the value's size.
long RegistryQueryValue(const RegistryKey& key, std::u16string_view name, uint32_t* type,
                        void* data, uint32_t* size);
long RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result);
// Stores the bytes under the type, whatever they are (a REG_SZ caller includes the NUL).
long RegistrySetValue(const RegistryKey& key, std::u16string_view name, uint32_t type,
                      const void* data, uint32_t size);
long RegistryDeleteValue(const RegistryKey& key, std::u16string_view name);
// Deletes a key without sub-keys (kErrorAccessDenied when it has some).
long RegistryDeleteKey(const RegistryKey& parent, std::u16string_view subKey);
// Deletes a key with everything below it.
long RegistryDeleteTree(const RegistryKey& parent, std::u16string_view subKey);
// Names of the direct sub-keys (sorted without regard to case) and of the values (in
// creation order), with their stored case.
long RegistryEnumKeys(const RegistryKey& key, std::vector<std::u16string>& names);
long RegistryEnumValues(const RegistryKey& key, std::vector<std::u16string>& names);

// Typed forms. A value of another type answers kErrorUnsupportedType, a missing one
// kErrorFileNotFound, and neither touches the output.
// REG_SZ: the text up to the first NUL; set stores the text and a terminating NUL.
long RegistryQueryString(const RegistryKey& key, std::u16string_view name, std::u16string& text);
long RegistrySetString(const RegistryKey& key, std::u16string_view name, std::u16string_view text);
long RegistryQueryDword(const RegistryKey& key, std::u16string_view name, uint32_t& value);
long RegistrySetDword(const RegistryKey& key, std::u16string_view name, uint32_t value);
long RegistryQueryQword(const RegistryKey& key, std::u16string_view name, uint64_t& value);
long RegistrySetQword(const RegistryKey& key, std::u16string_view name, uint64_t value);
long RegistryQueryBinary(const RegistryKey& key, std::u16string_view name,
                         std::vector<uint8_t>& data);
long RegistrySetBinary(const RegistryKey& key, std::u16string_view name,
                       const std::vector<uint8_t>& data);

// Full path of a hive's file (in RegistryFolder()); "" when the folder cannot be had
// (the calls then answer kErrorAccessDenied).
std::string RegistryHiveFile(RegistryHive hive);

// Test hook: called by a writer after the new hive file is written and synced and
// before it replaces the old one (null: none).
using RegistryCommitHook = void (*)(const char* tempFile);
void SetRegistryCommitHook(RegistryCommitHook hook);

}  // namespace Platform
