#include "Platform/Registry/RegistryStore.h"

#include "Platform/Files/Folders.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace Platform {

// Builds handles for the implementation below.
struct RegistryAccessor {
  static RegistryKey Make(RegistryHive hive, RegistryAccess access, std::u16string path,
                          std::u16string folded) {
    RegistryKey key;
    key.open_ = true;
    key.hive_ = hive;
    key.access_ = access;
    key.path_ = std::move(path);
    key.folded_ = std::move(folded);
    return key;
  }
  static const std::u16string& Folded(const RegistryKey& key) { return key.folded_; }
};

namespace {

// ---------------------------------------------------------------------------------
// Case folding, one code unit at a time: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic. Never maps anything onto or away from '\'.

char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  }
  if (c >= 0x370 && c <= 0x3FF) {
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
    if (c == 0x3C2) return 0x3C3;
    return c;
  }
  if (c >= 0x400 && c <= 0x4FF) {
    if (c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c <= 0x42F) return static_cast<char16_t>(c + 32);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
      return (c & 1) ? c : static_cast<char16_t>(c + 1);
    return c;
  }
  return c;
}

std::u16string Fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldChar(c);
  return out;
}

// ---------------------------------------------------------------------------------
// The hive in memory: keys by folded path ("" is the root), values in creation order.

struct StoredValue {
  std::u16string name;
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct StoredKey {
  std::u16string path;  // case as created
  std::vector<StoredValue> values;

  StoredValue* Find(std::u16string_view name) {
    std::u16string folded = Fold(name);
    for (StoredValue& v : values)
      if (Fold(v.name) == folded) return &v;
    return nullptr;
  }
};

using HiveData = std::map<std::u16string, StoredKey>;

HiveData EmptyHive() {
  HiveData hive;
  hive.emplace(std::u16string(), StoredKey{});
  return hive;
}

bool IsBelow(const std::u16string& folded, const std::u16string& ancestor) {
  if (ancestor.empty()) return !folded.empty();
  return folded.size() > ancestor.size() && folded.compare(0, ancestor.size(), ancestor) == 0 &&
         folded[ancestor.size()] == u'\\';
}

std::u16string JoinPath(const std::u16string& parent, std::u16string_view child) {
  if (parent.empty()) return std::u16string(child);
  std::u16string out = parent;
  out += u'\\';
  out += child;
  return out;
}

// Splits "a\b\c"; empty names (leading, trailing or doubled '\') are refused.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>& names) {
  names.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = path.find(u'\\', start);
    std::u16string_view name = path.substr(start, end == std::u16string_view::npos
                                                      ? std::u16string_view::npos
                                                      : end - start);
    if (name.empty()) return false;
    names.emplace_back(name);
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

// ---------------------------------------------------------------------------------
// File format, UTF-8 text, one item per line:
//   LocaliserRegistry 1
//   K                          the root key
//   K <name>\<name>            a key; its parent appears before it
//   V <name> <type> <data>     a value of the key above
//   End
// Names and texts are escaped so that they hold no space, control or '\' character:
// %XX for such an ASCII character, %uXXXX for a lone surrogate, other text as UTF-8.
// Data: s:<escaped UTF-16 text> for string types, d:<decimal> for a 4-byte REG_DWORD,
// q:<decimal> for an 8-byte REG_QWORD, x:<hex> for everything else.

constexpr std::string_view kHeader = "LocaliserRegistry 1";
constexpr std::string_view kTrailer = "End";
constexpr char kHex[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned value) {
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}

void AppendEscaped(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c < 0x80) {
      if (c > 0x20 && c < 0x7F && c != '%' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        AppendHexByte(out, static_cast<unsigned>(c));
      }
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      bool pair = c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                  text[i + 1] <= 0xDFFF;
      if (!pair) {
        out += "%u";
        AppendHexByte(out, static_cast<unsigned>(c >> 8));
        AppendHexByte(out, static_cast<unsigned>(c & 0xFF));
        continue;
      }
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseHex(std::string_view text, unsigned& value) {
  value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return true;
}

// Strict inverse of AppendEscaped.
bool Unescape(std::string_view text, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '%') {
      unsigned value = 0;
      if (i + 1 < text.size() && text[i + 1] == 'u') {
        if (i + 6 > text.size() || !ParseHex(text.substr(i + 2, 4), value)) return false;
        out += static_cast<char16_t>(value);
        i += 6;
      } else {
        if (i + 3 > text.size() || !ParseHex(text.substr(i + 1, 2), value) || value >= 0x80)
          return false;
        out += static_cast<char16_t>(value);
        i += 3;
      }
      continue;
    }
    if (b < 0x80) {
      if (b <= 0x20 || b == 0x7F || b == '\\') return false;
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) return false;
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      auto cont = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((cont & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool IsStringType(uint32_t type) { return type == 1 || type == 2 || type == 7; }

uint64_t LoadLittleEndian(const std::vector<uint8_t>& data) {
  uint64_t value = 0;
  for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

std::vector<uint8_t> StoreLittleEndian(uint64_t value, size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
  return data;
}

template <typename T>
void AppendDecimal(std::string& out, T value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

void AppendData(std::string& out, const StoredValue& value) {
  if (IsStringType(value.type) && value.data.size() % 2 == 0) {
    std::u16string text(value.data.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
    out += "s:";
    AppendEscaped(out, text);
  } else if (value.type == kRegDword && value.data.size() == 4) {
    out += "d:";
    AppendDecimal(out, static_cast<uint32_t>(LoadLittleEndian(value.data)));
  } else if (value.type == kRegQword && value.data.size() == 8) {
    out += "q:";
    AppendDecimal(out, LoadLittleEndian(value.data));
  } else {
    out += "x:";
    for (uint8_t b : value.data) AppendHexByte(out, b);
  }
}

bool ParseData(std::string_view text, std::vector<uint8_t>& data) {
  if (text.size() < 2 || text[1] != ':') return false;
  std::string_view body = text.substr(2);
  switch (text[0]) {
    case 's': {
      std::u16string chars;
      if (!Unescape(body, chars)) return false;
      data.resize(chars.size() * 2);
      for (size_t i = 0; i < chars.size(); ++i) {
        data[2 * i] = static_cast<uint8_t>(chars[i] & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(chars[i] >> 8);
      }
      return true;
    }
    case 'd': {
      uint32_t value = 0;
      if (!ParseDecimal(body, value)) return false;
      data = StoreLittleEndian(value, 4);
      return true;
    }
    case 'q': {
      uint64_t value = 0;
      if (!ParseDecimal(body, value)) return false;
      data = StoreLittleEndian(value, 8);
      return true;
    }
    case 'x': {
      if (body.size() % 2 != 0) return false;
      data.resize(body.size() / 2);
      for (size_t i = 0; i < data.size(); ++i) {
        unsigned b = 0;
        if (!ParseHex(body.substr(2 * i, 2), b)) return false;
        data[i] = static_cast<uint8_t>(b);
      }
      return true;
    }
    default:
      return false;
  }
}

std::string Serialise(const HiveData& hive) {
  std::string out;
  out += kHeader;
  out += '\n';
  for (const auto& [folded, key] : hive) {
    out += 'K';
    if (!folded.empty()) {
      out += ' ';
      std::vector<std::u16string> names;
      SplitPath(key.path, names);
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += '\\';
        AppendEscaped(out, names[i]);
      }
    }
    out += '\n';
    for (const StoredValue& value : key.values) {
      out += "V ";
      AppendEscaped(out, value.name);
      out += ' ';
      AppendDecimal(out, value.type);
      out += ' ';
      AppendData(out, value);
      out += '\n';
    }
  }
  out += kTrailer;
  out += '\n';
  return out;
}

// An absent file is an empty hive; anything not exactly as Serialise writes it fails.
bool Parse(std::string_view text, HiveData& hive) {
  hive.clear();
  if (text.empty()) return false;
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return false;  // the last line ends with '\n'
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 3 || lines.front() != kHeader || lines.back() != kTrailer) return false;
  StoredKey* current = nullptr;
  for (size_t n = 1; n + 1 < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (line == "K" || line.substr(0, 2) == "K ") {
      std::u16string path;
      std::u16string folded;
      if (line != "K") {
        std::string_view rest = line.substr(2);
        size_t pos = 0;
        while (true) {
          size_t sep = rest.find('\\', pos);
          std::u16string name;
          if (!Unescape(rest.substr(pos, sep == std::string_view::npos ? sep : sep - pos), name) ||
              name.empty())
            return false;
          std::u16string parent = folded;
          path = JoinPath(path, name);
          folded = JoinPath(folded, Fold(name));
          if (sep == std::string_view::npos) {
            if (hive.find(parent) == hive.end()) return false;
            break;
          }
          pos = sep + 1;
        }
      }
      auto [it, inserted] = hive.emplace(folded, StoredKey{path, {}});
      if (!inserted) return false;
      current = &it->second;
    } else if (line.substr(0, 2) == "V ") {
      if (!current) return false;
      std::string_view rest = line.substr(2);
      size_t s1 = rest.find(' ');
      if (s1 == std::string_view::npos) return false;
      size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      StoredValue value;
      if (!Unescape(rest.substr(0, s1), value.name) ||
          !ParseDecimal(rest.substr(s1 + 1, s2 - s1 - 1), value.type) ||
          !ParseData(rest.substr(s2 + 1), value.data) || current->Find(value.name))
        return false;
      current->values.push_back(std::move(value));
    } else {
      return false;
    }
  }
  return hive.count(std::u16string()) == 1;
}

// ---------------------------------------------------------------------------------
// Files and locks.

std::atomic<RegistryCommitHook> g_commitHook{nullptr};

long ErrnoToError(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    case ENOSPC:
    case EDQUOT:
      return kErrorDiskFull;
    default:
      return kErrorRegistryIoFailed;
  }
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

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

// Holds the hive's lock file locked (shared or exclusive) while alive.
class HiveLock {
 public:
  long Acquire(const std::string& hiveFile, bool exclusive) {
    std::string lockFile = hiveFile + ".lock";
    fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return ErrnoToError(errno);
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) return ErrnoToError(errno);
    }
    return kErrorSuccess;
  }
  ~HiveLock() {
    if (fd_ >= 0) close(fd_);  // closing drops the lock
  }

 private:
  int fd_ = -1;
};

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

// Reads the whole file; a missing file gives `exists` false. With `opened`, a file that
// could be identified is handed back still open, together with its identity.
long ReadWholeFile(const std::string& file, std::string& content, bool& exists,
                   std::unique_ptr<FileDescriptor>* opened = nullptr, FileIdentity* identity = nullptr) {
  content.clear();
  exists = false;
  auto fd = std::make_unique<FileDescriptor>(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd->Get() < 0) return errno == ENOENT ? kErrorSuccess : ErrnoToError(errno);
  exists = true;
  struct stat st{};
  const bool identified = fstat(fd->Get(), &st) == 0;
  if (identified && st.st_size > 0) content.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = read(fd->Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoToError(errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  if (opened && identity && identified) {
    *identity = FileIdentity::Of(st);
    *opened = std::move(fd);
  }
  return kErrorSuccess;
}

long WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoToError(errno);
    }
    done += static_cast<size_t>(n);
  }
  return kErrorSuccess;
}

std::string FolderOf(const std::string& file) {
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : file.substr(0, slash));
}

// Replaces the hive file: new file beside it, synced, renamed over, folder synced.
long CommitFile(const std::string& file, const std::string& content) {
  std::string temp = file + ".tmp";
  FileDescriptor fd(open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.Get() < 0) return ErrnoToError(errno);
  long rc = WriteAll(fd.Get(), content);
  if (rc == kErrorSuccess && fsync(fd.Get()) != 0) rc = ErrnoToError(errno);
  if (close(fd.Release()) != 0 && rc == kErrorSuccess) rc = ErrnoToError(errno);
  if (rc != kErrorSuccess) {
    unlink(temp.c_str());
    return rc;
  }
  if (RegistryCommitHook hook = g_commitHook.load()) hook(temp.c_str());
  if (rename(temp.c_str(), file.c_str()) != 0) {
    rc = ErrnoToError(errno);
    unlink(temp.c_str());
    return rc;
  }
  FileDescriptor dir(open(FolderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0 || fsync(dir.Get()) != 0) return ErrnoToError(errno);
  return kErrorSuccess;
}

// Parsed hives by file, reused while the file's bytes are unchanged.
struct CacheEntry {
  std::string content;
  std::shared_ptr<const HiveData> data;
  // The file the content was read from under the lock, held open so that its inode
  // stays its own; null when the content came from elsewhere (a commit of ours).
  std::unique_ptr<FileDescriptor> pinned;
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
// from; null when that cannot be told. One lstat, no lock: a writer renames a whole new
// file into place, so the path names either the old file or the new one, never a torn
// one, and the old one's parse is what a reader locking first would have seen.
std::shared_ptr<const HiveData> CachedIfCurrent(const std::string& file) {
  struct stat st{};
  if (lstat(file.c_str(), &st) != 0) return nullptr;
  std::lock_guard<std::mutex> guard(g_cacheMutex);
  auto it = g_cache.find(file);
  if (it == g_cache.end() || !it->second.pinned || !(it->second.identity == FileIdentity::Of(st))) return nullptr;
  return it->second.data;
}

void Remember(const std::string& file, std::string content, std::shared_ptr<const HiveData> data,
              std::unique_ptr<FileDescriptor> pinned = nullptr, FileIdentity identity = FileIdentity()) {
  std::lock_guard<std::mutex> guard(g_cacheMutex);
  if (g_cache.size() >= 16 && g_cache.find(file) == g_cache.end()) g_cache.clear();
  g_cache[file] = CacheEntry{std::move(content), std::move(data), std::move(pinned), identity};
}

long HiveFile(RegistryHive hive, std::string& file) {
  file = RegistryHiveFile(hive);
  return file.empty() ? kErrorAccessDenied : kErrorSuccess;
}

// The hive as the file holds it now; the caller holds the lock.
long LoadLocked(const std::string& file, std::shared_ptr<const HiveData>& data) {
  std::string content;
  bool exists = false;
  std::unique_ptr<FileDescriptor> opened;
  FileIdentity identity;
  long rc = ReadWholeFile(file, content, exists, &opened, &identity);
  if (rc != kErrorSuccess) return rc;
  if (!exists) {
    data = std::make_shared<const HiveData>(EmptyHive());
    return kErrorSuccess;
  }
  data = Cached(file, content);
  if (!data) {
    auto parsed = std::make_shared<HiveData>();
    if (!Parse(content, *parsed)) return kErrorBadDatabase;
    data = parsed;
  }
  Remember(file, std::move(content), data, std::move(opened), identity);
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

long Snapshot(RegistryHive hive, std::shared_ptr<const HiveData>& data) {
  const std::string folder = RememberedRegistryFolder();
  if (!folder.empty()) {
    data = CachedIfCurrent(folder + "/" + HiveFileName(hive));
    if (data) return kErrorSuccess;
  }
  std::string file;
  long rc = HiveFile(hive, file);
  if (rc != kErrorSuccess) return rc;
  HiveLock lock;
  rc = lock.Acquire(file, false);
  if (rc != kErrorSuccess) return rc;
  return LoadLocked(file, data);
}

// Applies `change` to the current hive under the exclusive lock and stores the result
// when the change says it altered something.
template <typename Change>
long Mutate(RegistryHive hive, Change&& change) {
  std::string file;
  long rc = HiveFile(hive, file);
  if (rc != kErrorSuccess) return rc;
  HiveLock lock;
  rc = lock.Acquire(file, true);
  if (rc != kErrorSuccess) return rc;
  std::shared_ptr<const HiveData> current;
  rc = LoadLocked(file, current);
  if (rc != kErrorSuccess) return rc;
  auto next = std::make_shared<HiveData>(*current);
  bool changed = false;
  rc = change(*next, changed);
  if (rc != kErrorSuccess || !changed) return rc;
  std::string content = Serialise(*next);
  rc = CommitFile(file, content);
  if (rc != kErrorSuccess) return rc;
  Remember(file, std::move(content), std::move(next));
  return kErrorSuccess;
}

long CheckKey(const RegistryKey& key) {
  return key.IsOpen() ? kErrorSuccess : kErrorInvalidHandle;
}

const StoredKey* FindKey(const HiveData& hive, const std::u16string& folded) {
  auto it = hive.find(folded);
  return it == hive.end() ? nullptr : &it->second;
}

long ResolveChild(const RegistryKey& parent, std::u16string_view subKey, std::u16string& folded) {
  std::vector<std::u16string> names;
  if (!SplitPath(subKey, names)) return kErrorInvalidParameter;
  folded = RegistryAccessor::Folded(parent);
  for (const std::u16string& name : names) folded = JoinPath(folded, Fold(name));
  return kErrorSuccess;
}

long WithValueKey(const RegistryKey& key, std::shared_ptr<const HiveData>& hive,
                  const StoredKey*& stored) {
  long rc = CheckKey(key);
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

long FindValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result) {
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  long rc = WithValueKey(key, hive, stored);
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

long RegistryOpenKey(const RegistryKey& parent, std::u16string_view subKey,
                     RegistryAccess access, RegistryKey& result) {
  long rc = CheckKey(parent);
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

long RegistryCreateKey(const RegistryKey& parent, std::u16string_view subKey,
                       RegistryAccess access, RegistryKey& result, bool* created) {
  if (created) *created = false;
  RegistryKey existing;
  long rc = RegistryOpenKey(parent, subKey, access, existing);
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

long RegistryQueryValue(const RegistryKey& key, std::u16string_view name, uint32_t* type,
                        void* data, uint32_t* size) {
  if (data && !size) return kErrorInvalidParameter;
  RegistryValue value;
  long rc = FindValue(key, name, value);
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

long RegistryQueryValue(const RegistryKey& key, std::u16string_view name, RegistryValue& result) {
  return FindValue(key, name, result);
}

long RegistrySetValue(const RegistryKey& key, std::u16string_view name, uint32_t type,
                      const void* data, uint32_t size) {
  long rc = CheckKey(key);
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

long RegistryDeleteValue(const RegistryKey& key, std::u16string_view name) {
  long rc = CheckKey(key);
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

long DeleteKeyImpl(const RegistryKey& parent, std::u16string_view subKey, bool tree) {
  long rc = CheckKey(parent);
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
    auto end = std::next(it);
    while (end != hive.end() && IsBelow(end->first, folded)) ++end;
    if (!tree && std::next(it) != end) return kErrorAccessDenied;
    hive.erase(it, end);
    changed = true;
    return kErrorSuccess;
  });
}

}  // namespace

long RegistryDeleteKey(const RegistryKey& parent, std::u16string_view subKey) {
  return DeleteKeyImpl(parent, subKey, false);
}

long RegistryDeleteTree(const RegistryKey& parent, std::u16string_view subKey) {
  return DeleteKeyImpl(parent, subKey, true);
}

long RegistryEnumKeys(const RegistryKey& key, std::vector<std::u16string>& names) {
  names.clear();
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  long rc = WithValueKey(key, hive, stored);
  if (rc != kErrorSuccess) return rc;
  const std::u16string& folded = RegistryAccessor::Folded(key);
  size_t skip = folded.empty() ? 0 : folded.size() + 1;
  for (auto it = hive->upper_bound(folded); it != hive->end() && IsBelow(it->first, folded); ++it) {
    if (it->first.find(u'\\', skip) != std::u16string::npos) continue;
    names.push_back(it->second.path.substr(skip));
  }
  return kErrorSuccess;
}

long RegistryEnumValues(const RegistryKey& key, std::vector<std::u16string>& names) {
  names.clear();
  std::shared_ptr<const HiveData> hive;
  const StoredKey* stored = nullptr;
  long rc = WithValueKey(key, hive, stored);
  if (rc != kErrorSuccess) return rc;
  for (const StoredValue& v : stored->values) names.push_back(v.name);
  return kErrorSuccess;
}

long RegistryQueryString(const RegistryKey& key, std::u16string_view name, std::u16string& text) {
  RegistryValue value;
  long rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != kRegSz) return kErrorUnsupportedType;
  std::u16string out(value.data.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
  size_t nul = out.find(u'\0');
  if (nul != std::u16string::npos) out.resize(nul);
  text = std::move(out);
  return kErrorSuccess;
}

long RegistrySetString(const RegistryKey& key, std::u16string_view name, std::u16string_view text) {
  std::vector<uint8_t> data((text.size() + 1) * 2, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return RegistrySetValue(key, name, kRegSz, data.data(), static_cast<uint32_t>(data.size()));
}

namespace {

template <typename T>
long QueryNumber(const RegistryKey& key, std::u16string_view name, uint32_t type, T& out) {
  RegistryValue value;
  long rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != type) return kErrorUnsupportedType;
  if (value.data.size() != sizeof(T)) return kErrorInvalidData;
  out = static_cast<T>(LoadLittleEndian(value.data));
  return kErrorSuccess;
}

}  // namespace

long RegistryQueryDword(const RegistryKey& key, std::u16string_view name, uint32_t& value) {
  return QueryNumber(key, name, kRegDword, value);
}

long RegistrySetDword(const RegistryKey& key, std::u16string_view name, uint32_t value) {
  std::vector<uint8_t> data = StoreLittleEndian(value, 4);
  return RegistrySetValue(key, name, kRegDword, data.data(), 4);
}

long RegistryQueryQword(const RegistryKey& key, std::u16string_view name, uint64_t& value) {
  return QueryNumber(key, name, kRegQword, value);
}

long RegistrySetQword(const RegistryKey& key, std::u16string_view name, uint64_t value) {
  std::vector<uint8_t> data = StoreLittleEndian(value, 8);
  return RegistrySetValue(key, name, kRegQword, data.data(), 8);
}

long RegistryQueryBinary(const RegistryKey& key, std::u16string_view name,
                         std::vector<uint8_t>& data) {
  RegistryValue value;
  long rc = FindValue(key, name, value);
  if (rc != kErrorSuccess) return rc;
  if (value.type != kRegBinary) return kErrorUnsupportedType;
  data = std::move(value.data);
  return kErrorSuccess;
}

long RegistrySetBinary(const RegistryKey& key, std::u16string_view name,
                       const std::vector<uint8_t>& data) {
  return RegistrySetValue(key, name, kRegBinary, data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace Platform
