#pragma once
// Whole-file reads and the questions asked of a path before a file is loaded or saved.
#include <optional>
#include <string>

namespace Platform {

// The bytes of a regular file, or nullopt when it cannot be opened or read in full.
std::optional<std::string> ReadWholeFile(const std::string& path);

// True when something exists at `path` (following links), readable or not.
bool PathExists(const std::string& path);

// True when the file exists and this process may write it (the access test; root may
// write whatever the mode bits say).
bool MayWriteFile(const std::string& path);

}  // namespace Platform
