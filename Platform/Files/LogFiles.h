#pragma once
// Plain file operations of the text logs. Files are created with mode 0600; a symbolic
// link as the last path component is refused.
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Opens for appending (creating when missing), writes all of `data`, closes. True when
// the file opened, everything was written and the close succeeded.
[[nodiscard]] bool AppendToFile(const std::string& path, std::string_view data);

// Creates the file empty, or truncates it.
[[nodiscard]] bool TruncateFile(const std::string& path);

enum class NewFileResult { Created, Existed, Failed };
// Creates the file only when no file of that name exists; an existing one is left as
// it is (another process may be writing it).
[[nodiscard]] NewFileResult CreateNewFile(const std::string& path);

// Names (not paths) of the regular files in `folder` that match the shell pattern.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern);

[[nodiscard]] bool RemoveFile(const std::string& path);

}  // namespace Platform
