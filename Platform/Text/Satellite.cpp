/*
 * Loads tables of texts from files into string-table modules and keeps a two-way map between file
 * names and module handles. LoadSatellite looks for the name first; otherwise it reads and parses
 * the file without holding the lock, then looks again under the lock before it fills the module.
 * FreeSatellite counts the uses down and forgets the name at zero, while the module and its texts
 * stay. One mutex guards the maps and use counts, and it is taken before the string table's own
 * lock.
 */
#include "Platform/Text/Satellite.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Platform/Files/FileIo.h"
#include "Platform/Process/Module.h"
#include "Platform/Text/Utf.h"

namespace Platform {

namespace {

// A satellite table is small; anything far bigger is not one.
constexpr size_t kMaxSatelliteBytes = size_t{16} << 20;

// The entry stays in the map when uses drops to 0, so the next load of that path still finds ids.
struct LoadedSatellite {
  uint32_t uses = 0;
  std::vector<uint32_t> ids;  // ids added, so that a reload starts clean
};

struct ModuleFiles {
  std::mutex mutex;
  std::map<std::string, ResourceModuleHandle> byName;
  std::map<ResourceModuleHandle, std::string> nameOf;
  std::map<ResourceModuleHandle, LoadedSatellite> satellites;
};

ModuleFiles& Files() {
  static ModuleFiles* files = new ModuleFiles();  // used until the process ends
  return *files;
}

bool IsAsciiLetter(char16_t ch) { return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z'); }
bool IsAsciiDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

const std::string& ProgramPath() {
  static const std::string path = ModuleFilePath(nullptr);
  return path;
}

// A folder, a special file or a file far too big is no satellite table.
WinError ReadSatelliteFile(const std::string& path, std::string& bytes) {
  const int error = ReadWholeFile(path, bytes, kMaxSatelliteBytes);
  if (error == EISDIR || error == ENXIO || error == EFBIG) return kErrorInvalidData;
  return error == 0 ? kErrorSuccess : WinErrorOfErrno(error, kErrorModNotFound);
}

// Turns each backslash pair into one character, so a backslash and "n" become a line break. On
// failure out may hold part of the text.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\t') return false;  // a second tab is not part of the format
    if (ch != '\\') {
      out.push_back(ch);
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': out.push_back('\\'); break;
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

// Checks one subtag per round: "zh-Hant-TW" is cut at the hyphens at 2 and 7 into "zh", "Hant" and
// "TW".
bool IsCultureName(std::u16string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  bool first = true;
  while (true) {
    size_t end = name.find(u'-', start);
    if (end == std::u16string_view::npos) end = name.size();
    const std::u16string_view subtag = name.substr(start, end - start);
    // A trailing or doubled hyphen shows up as an empty subtag: for "de-" the second start is 3,
    // the size of the name.
    if (subtag.empty() || subtag.size() > 8) return false;
    for (char16_t ch : subtag) {
      if (first ? !IsAsciiLetter(ch) : !(IsAsciiLetter(ch) || IsAsciiDigit(ch))) return false;
    }
    if (first && (subtag.size() < 2 || subtag.size() > 3)) return false;
    first = false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

ResourceModuleHandle FindLoadedModule(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  // The program needs no entry in the maps, so its path is answered before the lock is taken.
  if (fileName == ProgramPath()) return ProgramModule();
  ModuleFiles& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  const auto found = files.byName.find(fileName);
  return found == files.byName.end() ? nullptr : found->second;
}

std::string ModuleFileName(ResourceModuleHandle module) {
  if (module == nullptr) return std::string();
  if (module == ProgramModule()) return ProgramPath();
  ModuleFiles& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  const auto found = files.nameOf.find(module);
  return found == files.nameOf.end() ? std::string() : found->second;
}

void RegisterModuleFile(const std::string& fileName, ResourceModuleHandle module) {
  if (fileName.empty() || module == nullptr) return;
  ModuleFiles& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  files.byName[fileName] = module;
  files.nameOf[module] = fileName;
}

std::string LongPathName(const std::string& path, WinError* lastError) {
  // With a null buffer realpath allocates the result itself, which must be released with free.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    if (lastError != nullptr) *lastError = WinErrorOfErrno(errno, kErrorModNotFound);
    return std::string();
  }
  std::string result(resolved);
  free(resolved);
  return result;
}

bool ParseSatelliteText(std::string_view bytes, std::vector<std::pair<uint32_t, std::u16string>>& entries,
                        size_t* badLine) {
  entries.clear();
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  size_t lineNumber = 0;
  std::string text;
  while (!bytes.empty()) {
    ++lineNumber;
    size_t end = bytes.find('\n');
    // Without a final line break end is npos: substr then takes all that is left, and the next
    // step empties bytes, which ends the loop.
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const size_t tab = line.find('\t');
    uint32_t id = 0;
    const char* first = line.data();
    const char* last = line.data() + (tab == std::string_view::npos ? line.size() : tab);
    // Blanks or a sign before the number are not accepted, and a value beyond 32 bits is reported
    // in ec. "12x" stops before last and fails too.
    const auto parsed = std::from_chars(first, last, id);
    // The test for a missing tab must come before Unescape: npos + 1 wraps to 0 and would pass the
    // whole line as text.
    if (tab == std::string_view::npos || first == last || parsed.ec != std::errc() || parsed.ptr != last ||
        !Unescape(line.substr(tab + 1), text)) {
      if (badLine != nullptr) *badLine = lineNumber;
      entries.clear();
      return false;
    }
    // An id that occurs twice gives two entries; when they are added in order, the later text
    // replaces the earlier.
    entries.emplace_back(id, Utf8ToUtf16(text));
  }
  return true;
}

ResourceModuleHandle LoadSatellite(const std::string& fileName, WinError* lastError) {
  WinError error = 0;
  WinError& reported = lastError != nullptr ? *lastError : error;
  ModuleFiles& files = Files();
  {
    std::lock_guard<std::mutex> lock(files.mutex);
    const auto found = files.byName.find(fileName);
    if (found != files.byName.end()) {
      const auto satellite = files.satellites.find(found->second);
      if (satellite != files.satellites.end()) ++satellite->second.uses;
      return found->second;
    }
  }

  std::string bytes;
  if (const WinError readError = ReadSatelliteFile(fileName, bytes); readError != kErrorSuccess) {
    reported = readError;
    return nullptr;
  }
  std::vector<std::pair<uint32_t, std::u16string>> entries;
  if (!ParseSatelliteText(bytes, entries, nullptr)) {
    reported = kErrorInvalidData;
    return nullptr;
  }

  // The module's name comes from the path, so loading a file again after it was freed fills the
  // same module, and handles kept from before show the new texts.
  ResourceModuleHandle module = GetResourceModule(u"satellite:" + Utf8ToUtf16(fileName));
  std::lock_guard<std::mutex> lock(files.mutex);
  // Another thread may have loaded it meanwhile: count that load instead.
  const auto again = files.byName.find(fileName);
  if (again != files.byName.end()) {
    ++files.satellites[again->second].uses;
    return again->second;
  }
  LoadedSatellite& satellite = files.satellites[module];
  // Ids that the file no longer contains would otherwise keep their old texts after a reload.
  for (uint32_t id : satellite.ids) RemoveStringResource(module, id);
  satellite.ids.clear();
  for (const auto& [id, text] : entries) {
    AddStringResource(module, id, text);
    satellite.ids.push_back(id);
  }
  satellite.uses = 1;
  files.byName[fileName] = module;
  files.nameOf[module] = fileName;
  return module;
}

bool FreeSatellite(ResourceModuleHandle module) {
  ModuleFiles& files = Files();
  std::lock_guard<std::mutex> lock(files.mutex);
  const auto satellite = files.satellites.find(module);
  if (satellite == files.satellites.end() || satellite->second.uses == 0) return false;
  // After two loads of one file, the first call leaves uses at 1 and the names in place; the
  // second reaches 0 and removes them.
  if (--satellite->second.uses == 0) {
    const auto name = files.nameOf.find(module);
    if (name != files.nameOf.end()) {
      // byName goes first, because the key to erase is stored in the nameOf entry that the next
      // line destroys.
      files.byName.erase(name->second);
      files.nameOf.erase(name);
    }
  }
  return true;
}

}  // namespace Platform
