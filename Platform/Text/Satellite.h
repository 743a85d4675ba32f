#pragma once
// Satellite string tables: data files beside a program, named after the program file,
// "_", the culture and kSatelliteExtension. They hold texts only, never code.
//
// File format (UTF-8, an optional byte-order mark): one "id<TAB>text" per line, id in
// decimal; in the text "\\" stands for a backslash, "\t" for a tab, "\n" for a line
// break and "\r" for a carriage return. Empty lines and lines starting with "#" are
// skipped. Any other line makes the whole file unreadable.
//
// Modules are known by file name: the running program under its own path, each loaded
// satellite under the path it was loaded from, and whatever RegisterModuleFile adds.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Errors/WinError.h"
#include "Platform/Text/StringTable.h"

namespace Platform {

inline constexpr const char* kSatelliteExtension = ".strings";

// A culture name of the BCP 47 shape: subtags of 1 to 8 ASCII letters or digits joined
// by single hyphens, the first one of 2 or 3 letters ("de-DE", "zh-Hant-TW").
[[nodiscard]] bool IsCultureName(std::u16string_view name);

// The already loaded module of that file name, or null.
[[nodiscard]] ResourceModuleHandle FindLoadedModule(const std::string& fileName);
// The file name of a known module; "" for an unknown one.
[[nodiscard]] std::string ModuleFileName(ResourceModuleHandle module);
// Makes a module known under a file name, as a loader does for each library it maps.
void RegisterModuleFile(const std::string& fileName, ResourceModuleHandle module);

// The absolute path with every link and "." or ".." resolved; "" with `lastError` set
// (the Windows number of the failure) when the file does not exist or cannot be reached.
[[nodiscard]] std::string LongPathName(const std::string& path, WinError* lastError);

// Loads the satellite at `fileName` (or takes it when already loaded) and counts one
// more use of it. Null with `lastError` set when the file is missing or unreadable (the
// Windows number of the failure, kErrorModNotFound when Windows has none closer) or not
// a satellite table (kErrorInvalidData: also a folder, a special file or a file too big
// to be one).
[[nodiscard]] ResourceModuleHandle LoadSatellite(const std::string& fileName, WinError* lastError);
// Counts one use less; at none the module is no longer known by its file name and the
// next load reads the file again. Its texts stay readable for holders of the handle.
[[nodiscard]] bool FreeSatellite(ResourceModuleHandle module);

// Parses the file format above; false (with the 1-based number of the first bad line)
// for text that does not follow it.
[[nodiscard]] bool ParseSatelliteText(std::string_view bytes, std::vector<std::pair<uint32_t, std::u16string>>& entries,
                        size_t* badLine);

}  // namespace Platform
