#include "Platform/Registry/RegistryStore.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Files/Folders.h"
#include "Platform/Registry/RegistryAccessor.h"
#include "Platform/Registry/RegistryFormat.h"
#include "Platform/Registry/RegistryHiveData.h"
#include "Platform/Registry/RegistryHiveLock.h"

namespace Platform {

using namespace RegistryDetail;

namespace {

// ---------------------------------------------------------------------------------
// Files and locks.

std::atomic<RegistryCommitHook> g_commitHook{nullptr};

// A file of the hive's that is not there where it must be is its folder's failure:
// kErrorFileNotFound stays the answer for a missing key or value alone.
WinError ErrnoToError(int err) {
  return err == ENOENT ? kErrorPathNotFound : WinErrorOfErrno(err, kErrorRegistryIoFailed);
}

const char* HiveFileName(RegistryHive hive) {
  switch (hive) {
    case RegistryHive::LocalMachine:
      return "HKLM.reg";
    case RegistryHive::ClassesRoot:
      return "HKCR.reg";
    case RegistryHive::CurrentUser:
    default:
      return "HKCU.reg";
  }
}

// Replaces the hive file `target` (links followed, its exclusive lock held): new file
// beside it, synced, renamed over, folder synced. Every writer, through whichever link,
// takes that lock, so the new file has a fixed name.
WinError CommitFile(const std::string& target, const std::string& content) {
  ReplaceFileOptions options;
  options.lockedByCaller = true;
  options.privateFile = true;
  options.beforeRename = g_commitHook.load();
  const ReplaceFileResult result = ReplaceFileContents(target, content, options);
  return result.Ok() ? kErrorSuccess : ErrnoToError(result.error);
}

// What tells one hive file from another: hive files are never changed in place, only
// replaced whole by rename, so while an inode is held open (and so cannot be reused)
// the same device and inode at the hive's path mean the same bytes. Size and time of
// last change catch a file that something else rewrote in place.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  struct timespec modified {};

  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// Parsed hives by file, reused while the file's bytes are unchanged.
struct CacheEntry {
  std::string content;
  std::shared_ptr<const HiveData> data;
  // The file the content was read from under the lock, held open so that its inode
  // stays its own; not open when the content came from elsewhere (a commit of ours).
  FileDescriptor pinned;
  FileIdentity identity;
};

std::mutex g_cacheMutex;
std::unordered_map<std::string, CacheEntry> g_cache;

std::shared_ptr<const HiveData> Cached(const std::string& file, const std::string& content) {
  std::lock_guard<std::mutex> guard(g_cacheMutex);
  auto it = g_cache.find(file);
  if (it != g_cache.end() && it->second.content == content) return it->second.data;
  return nullptr;
}

// The parsed hive when the file now at the hive's path is the very one it was read
// from; null when that cannot be told. One stat (through a link, of the file it leads
// to, which is what writers replace), no lock: a writer renames a whole new file into
// place, so the path names either the old file or the new one, never a torn one, and
// the old one's parse is what a reader locking first would have seen.
std::shared_ptr<const HiveData> CachedIfCurrent(const std::string& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return nullptr;
  std::lock_guard<std::mutex> guard(g_cacheMutex);
  auto it = g_cache.find(file);
  if (it == g_cache.end() || !it->second.pinned.IsOpen() || !(it->second.identity == FileIdentity::Of(st)))
    return nullptr;
  return it->second.data;
}

void Remember(const std::string& file, std::string content, std::shared_ptr<const HiveData> data,
              FileDescriptor pinned = FileDescriptor(), FileIdentity identity = FileIdentity()) {
  std::lock_guard<std::mutex> guard(g_cacheMutex);
  if (g_cache.size() >= 16 && g_cache.find(file) == g_cache.end()) g_cache.clear();
  g_cache[file] = CacheEntry{std::move(content), std::move(data), std::move(pinned), identity};
}

WinError HiveFile(RegistryHive hive, std::string& file) {
  file = RegistryHiveFile(hive);
  return file.empty() ? kErrorAccessDenied : kErrorSuccess;
}

// The hive `file` as the file its lock guards (`target`, its links followed) holds it
// now; the caller holds the lock. The file read stays open in the cache, kept under the
// hive's own path, with the identity it had before it was read.
WinError LoadLocked(const std::string& file, const std::string& target, std::shared_ptr<const HiveData>& data) {
  std::string content;
  FileDescriptor opened;
  struct stat st{};
  int error = OpenForReading(target, opened);
  const bool identified = error == 0 && ::fstat(opened.Get(), &st) == 0;
  if (error == 0) error = ReadWholeFile(opened, content);
  if (error == ENOENT) {
    data = std::make_shared<const HiveData>(EmptyHive());
    return kErrorSuccess;
  }
  if (error != 0) return ErrnoToError(error);
  data = Cached(file, content);
  if (!data) {
    auto parsed = std::make_shared<HiveData>();
    if (!Parse(content, *parsed)) return kErrorBadDatabase;
    data = parsed;
  }
  if (!identified) (void)opened.Close();
  Remember(file, std::move(content), data, std::move(opened), FileIdentity::Of(st));
  return kErrorSuccess;
}

// The registry folder as RegistryFolder() gave it when the variables it is made from
// (those Folders.h names) last had their present values; "" until then. Reads use it to
// find a hive they may still hold without checking the folder again; whatever they do
// not find there takes the full way, which makes and checks the folder as before.
std::string RememberedRegistryFolder() {
  static std::mutex mutex;
  static std::string inputs;
  static std::string folder;
  std::string now;
  for (const char* name : {"LOCALISER_ROOT", "XDG_CONFIG_HOME", "HOME"}) {
    const char* value = std::getenv(name);
    now += value != nullptr ? value : "";
    now += '\0';
  }
  std::lock_guard<std::mutex> guard(mutex);
  if (now != inputs || folder.empty()) {
    folder = RegistryFolder();
    inputs = std::move(now);
  }
  return folder;
}

WinError Snapshot(RegistryHive hive, std::shared_ptr<const HiveData>& data) {
  const std::string folder = RememberedRegistryFolder();
  if (!folder.empty()) {
    data = CachedIfCurrent(folder + "/" + HiveFileName(hive));
    if (data) return kErrorSuccess;
  }
  std::string file;
  WinError rc = HiveFile(hive, file);
  if (rc != kErrorSuccess) return rc;
  HiveLock lock;
  if (const int error = lock.Acquire(file, false); error != 0) return ErrnoToError(error);
  return LoadLocked(file, lock.Target(), data);
}

// Applies `change` to the current hive under the exclusive lock and stores the result
// when the change says it altered something.
template <typename Change>
WinError Mutate(RegistryHive hive, Change&& change) {
  std::string file;
  WinError rc = HiveFile(hive, file);
  if (rc != kErrorSuccess) return rc;
  HiveLock lock;
  if (const int error = lock.Acquire(file, true); error != 0) return ErrnoToError(error);
  std::shared_ptr<const HiveData> current;
  rc = LoadLocked(file, lock.Target(), current);
  if (rc != kErrorSuccess) return rc;
  auto next = std::make_shared<HiveData>(*current);
  bool changed = false;
  rc = change(*next, changed);
  if (rc != kErrorSuccess || !changed) return rc;
  std::string content;
  if (!Serialise(*next, content)) return kErrorBadDatabase;
  rc = CommitFile(lock.Target(), content);
  if (rc != kErrorSuccess) return rc;
  Remember(file, std::move(content), std::move(next));
  return kErrorSuccess;
}

WinError CheckKey(const RegistryKey& key) {
  return key.IsOpen() ? kErrorSuccess : kErrorInvalidHandle;
}

const StoredKey* FindKey(const HiveData& hive, const std::u16string& folded) {
  auto it = hive.find(folded);
  return it == hive.end() ? nullptr : &it->second;
}

WinError ResolveChild(const RegistryKey& parent, std::u16string_view subKey, std::u16string& folded) {
  std::vector<std::u16string> names;
  if (!SplitPath(subKey, names)) return kErrorInvalidParameter;
  folded = RegistryAccessor::Folded(parent);
  for (const std::u16string& name : names) folded = JoinPath(folded, Fold(name));
  return kErrorSuccess;
}

WinError WithValueKey(const RegistryKey& key, std::shared_ptr<const HiveData>& hive,
                  const StoredKey*& stored) {
  WinError rc = CheckKey(key);
  if (rc != kErrorSuccess) return rc;
  rc = Snapshot(key.Hive(), hive);
  if (rc != kErrorSuccess) return rc;
  stored = FindKey(*hive, RegistryAccessor::Folded(key));
  return stored ? kErrorSuccess : kErrorKeyDeleted;
}

// Fold(stored) == folded, without making the folded copy.
bool FoldsTo(std::u16string_view stored, std::u16string_view folded) {
  if (stored.size() != folded.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i)
    if (FoldChar(stored[i]) != folded[i]) return false;
  return true;
}

WinError FindValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result) {
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  WinError rc = WithValueKey(key, hive, stored);
  if (rc != kErrorSuccess) return rc;
  std::u16string folded = Fold(name);
  for (const StoredValue& v : stored->values) {
    if (FoldsTo(v.name, folded)) {
      result.type = v.type;
      result.data = v.data;
      return kErrorSuccess;
    }
  }
  return kErrorFileNotFound;
}

}  // namespace

// -------------------------------------------------------------------------------------

RegistryKey RegistryKey::Root(RegistryHive hive) {
  return RegistryAccessor::Make(hive, RegistryAccess::ReadWrite, std::u16string(),
                                std::u16string());
}

std::string RegistryHiveFile(RegistryHive hive) {
  std::string folder = RegistryFolder();
  return folder.empty() ? folder : folder + "/" + HiveFileName(hive);
}

void SetRegistryCommitHook(RegistryCommitHook hook) { g_commitHook.store(hook); }

WinError RegistryOpenKey(const RegistryKey& parent, std::u16string_view subKey,
                     RegistryAccess access, RegistryKey& result) {
  WinError rc = CheckKey(parent);
  if (rc != kErrorSuccess) return rc;
  std::u16string folded;
  rc = ResolveChild(parent, subKey, folded);
  if (rc != kErrorSuccess) return rc;
  std::shared_ptr<const HiveData> hive;
  rc = Snapshot(parent.Hive(), hive);
  if (rc != kErrorSuccess) return rc;
  if (!FindKey(*hive, RegistryAccessor::Folded(parent))) return kErrorKeyDeleted;
  const StoredKey* stored = FindKey(*hive, folded);
  if (!stored) return kErrorFileNotFound;
  result = RegistryAccessor::Make(parent.Hive(), access, stored->path, folded);
  return kErrorSuccess;
}

WinError RegistryCreateKey(const RegistryKey& parent, std::u16string_view subKey,
                       RegistryAccess access, RegistryKey& result, bool* created) {
  if (created) *created = false;
  RegistryKey existing;
  WinError rc = RegistryOpenKey(parent, subKey, access, existing);
  if (rc == kErrorSuccess) {
    result = existing;
    return rc;
  }
  if (rc != kErrorFileNotFound) return rc;
  if (parent.Access() != RegistryAccess::ReadWrite) return kErrorAccessDenied;
  std::vector<std::u16string> names;
  SplitPath(subKey, names);
  std::u16string path;
  std::u16string folded;
  bool made = false;
  rc = Mutate(parent.Hive(), [&](HiveData& hive, bool& changed) {
    const StoredKey* top = FindKey(hive, RegistryAccessor::Folded(parent));
    if (!top) return kErrorKeyDeleted;
    path = top->path;
    folded = RegistryAccessor::Folded(parent);
    for (const std::u16string& name : names) {
      folded = JoinPath(folded, Fold(name));
      auto it = hive.find(folded);
      if (it == hive.end()) {
        path = JoinPath(path, name);
        hive.emplace(folded, StoredKey{path, {}});
        changed = made = true;
      } else {
        path = it->second.path;
      }
    }
    return kErrorSuccess;
  });
  if (rc != kErrorSuccess) return rc;
  if (created) *created = made;
  result = RegistryAccessor::Make(parent.Hive(), access, path, folded);
  return kErrorSuccess;
}

WinError RegistryQueryValue(const RegistryKey& key, std::u16string_view name, uint32_t* type,
                        void* data, uint32_t* size) {
  if (data && !size) return kErrorInvalidParameter;
  RegistryValue value;
  WinError rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (type) *type = value.type;
  auto needed = static_cast<uint32_t>(value.data.size());
  if (data) {
    if (*size < needed) {
      *size = needed;
      return kErrorMoreData;
    }
    if (needed) std::memcpy(data, value.data.data(), needed);
  }
  if (size) *size = needed;
  return kErrorSuccess;
}

WinError RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result) {
  return FindValue(key, name, result);
}

WinError RegistrySetValue(const RegistryKey& key, std::u16string_view name, uint32_t type,
                      const void* data, uint32_t size, RegistryWrite write) {
  WinError rc = CheckKey(key);
  if (rc != kErrorSuccess) return rc;
  if (size && !data) return kErrorInvalidParameter;
  if (key.Access() != RegistryAccess::ReadWrite) return kErrorAccessDenied;
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> newData(bytes, bytes + size);
  return Mutate(key.Hive(), [&](HiveData& hive, bool& changed) {
    auto it = hive.find(RegistryAccessor::Folded(key));
    if (it == hive.end()) return kErrorKeyDeleted;
    StoredValue* existing = it->second.Find(name);
    if (existing) {
      if (write == RegistryWrite::OnlyWhereAbsent) return kErrorSuccess;
      if (existing->type == type && existing->data == newData) return kErrorSuccess;
      existing->type = type;
      existing->data = std::move(newData);
    } else {
      it->second.values.push_back(StoredValue{std::u16string(name), type, std::move(newData)});
    }
    changed = true;
    return kErrorSuccess;
  });
}

WinError RegistryDeleteValue(const RegistryKey& key, std::u16string_view name) {
  WinError rc = CheckKey(key);
  if (rc != kErrorSuccess) return rc;
  if (key.Access() != RegistryAccess::ReadWrite) return kErrorAccessDenied;
  return Mutate(key.Hive(), [&](HiveData& hive, bool& changed) {
    auto it = hive.find(RegistryAccessor::Folded(key));
    if (it == hive.end()) return kErrorKeyDeleted;
    auto& values = it->second.values;
    std::u16string folded = Fold(name);
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (Fold(v->name) == folded) {
        values.erase(v);
        changed = true;
        return kErrorSuccess;
      }
    }
    return kErrorFileNotFound;
  });
}

namespace {

WinError DeleteKeyImpl(const RegistryKey& parent, std::u16string_view subKey, bool tree) {
  WinError rc = CheckKey(parent);
  if (rc != kErrorSuccess) return rc;
  if (subKey.empty()) return kErrorInvalidParameter;
  std::u16string folded;
  rc = ResolveChild(parent, subKey, folded);
  if (rc != kErrorSuccess) return rc;
  if (parent.Access() != RegistryAccess::ReadWrite) return kErrorAccessDenied;
  return Mutate(parent.Hive(), [&](HiveData& hive, bool& changed) {
    if (!FindKey(hive, RegistryAccessor::Folded(parent))) return kErrorKeyDeleted;
    auto it = hive.find(folded);
    if (it == hive.end()) return kErrorFileNotFound;
    const auto [first, last] = KeysBelow(hive, folded);
    if (!tree && first != last) return kErrorAccessDenied;
    hive.erase(first, last);
    hive.erase(it);
    changed = true;
    return kErrorSuccess;
  });
}

}  // namespace

WinError RegistryDeleteKey(const RegistryKey& parent, std::u16string_view subKey) {
  return DeleteKeyImpl(parent, subKey, false);
}

WinError RegistryDeleteTree(const RegistryKey& parent, std::u16string_view subKey) {
  return DeleteKeyImpl(parent, subKey, true);
}

WinError RegistryEnumKeys(const RegistryKey& key, std::vector<std::u16string>& names) {
  names.clear();
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  WinError rc = WithValueKey(key, hive, stored);
  if (rc != kErrorSuccess) return rc;
  const std::u16string& folded = RegistryAccessor::Folded(key);
  size_t skip = folded.empty() ? 0 : folded.size() + 1;
  const auto [first, last] = KeysBelow(*hive, folded);
  for (auto it = first; it != last; ++it) {
    if (it->first.find(u'\\', skip) != std::u16string::npos) continue;
    names.push_back(it->second.path.substr(skip));
  }
  return kErrorSuccess;
}

WinError RegistryEnumValues(const RegistryKey& key, std::vector<std::u16string>& names) {
  names.clear();
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  WinError rc = WithValueKey(key, hive, stored);
  if (rc != kErrorSuccess) return rc;
  for (const StoredValue& v : stored->values) names.push_back(v.name);
  return kErrorSuccess;
}

WinError RegistryQueryString(const RegistryKey& key, std::u16string_view name, std::u16string& text) {
  RegistryValue value;
  WinError rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != kRegSz) return kErrorUnsupportedType;
  std::u16string out = TextOfBytes(value.data);
  size_t nul = out.find(u'\0');
  if (nul != std::u16string::npos) out.resize(nul);
  text = std::move(out);
  return kErrorSuccess;
}

WinError RegistrySetString(const RegistryKey& key, std::u16string_view name, std::u16string_view text,
                           RegistryWrite write) {
  std::vector<uint8_t> data = BytesOfText(text);
  data.insert(data.end(), 2, 0);  // the terminating NUL
  return RegistrySetValue(key, name, kRegSz, data.data(), static_cast<uint32_t>(data.size()), write);
}

namespace {

template <typename T>
WinError QueryNumber(const RegistryKey& key, std::u16string_view name, uint32_t type, T& out) {
  RegistryValue value;
  WinError rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != type) return kErrorUnsupportedType;
  if (value.data.size() != sizeof(T)) return kErrorInvalidData;
  out = static_cast<T>(LoadLittleEndian(value.data));
  return kErrorSuccess;
}

}  // namespace

WinError RegistryQueryDword(const RegistryKey& key, std::u16string_view name, uint32_t& value) {
  return QueryNumber(key, name, kRegDword, value);
}

WinError RegistrySetDword(const RegistryKey& key, std::u16string_view name, uint32_t value, RegistryWrite write) {
  std::vector<uint8_t> data = StoreLittleEndian(value, 4);
  return RegistrySetValue(key, name, kRegDword, data.data(), 4, write);
}

WinError RegistryQueryQword(const RegistryKey& key, std::u16string_view name, uint64_t& value) {
  return QueryNumber(key, name, kRegQword, value);
}

WinError RegistrySetQword(const RegistryKey& key, std::u16string_view name, uint64_t value) {
  std::vector<uint8_t> data = StoreLittleEndian(value, 8);
  return RegistrySetValue(key, name, kRegQword, data.data(), 8);
}

WinError RegistryQueryBinary(const RegistryKey& key, std::u16string_view name,
                         std::vector<uint8_t>& data) {
  RegistryValue value;
  WinError rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != kRegBinary) return kErrorUnsupportedType;
  data = std::move(value.data);
  return kErrorSuccess;
}

WinError RegistrySetBinary(const RegistryKey& key, std::u16string_view name,
                       const std::vector<uint8_t>& data) {
  return RegistrySetValue(key, name, kRegBinary, data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace Platform
