#pragma once
// Reading files. Paths are UTF-8; descriptors are close-on-exec. Only regular files are
// read: a FIFO, device or socket at a path could block a reader or never end, and a
// folder is no file.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "Platform/Files/FileDescriptor.h"

namespace Platform {

inline constexpr size_t kNoSizeLimit = std::numeric_limits<size_t>::max();

enum class LastLink { Follow, Refuse };

// Opens a regular file for reading. 0, or an errno value: ENOENT when nothing is there,
// EISDIR for a folder, ENXIO for any other kind of file (never waited for), ELOOP for a
// symbolic link as the last component when links are refused. What is known not to be a
// regular file before the open is never opened.
[[nodiscard]] int OpenForReading(const std::string& path, FileDescriptor& file,
                                 LastLink links = LastLink::Follow);

// The whole content of a regular file, as OpenForReading opens it. 0 or an errno value
// as there, or of the reading; EFBIG when the file holds more than `limit` bytes.
// `bytes` is empty after a failure.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& bytes, size_t limit = kNoSizeLimit,
                                LastLink links = LastLink::Follow);

// The same from a file opened already, read from its current position to its end.
[[nodiscard]] int ReadWholeFile(const FileDescriptor& file, std::string& bytes, size_t limit = kNoSizeLimit);

// Whether the open `file` is a regular file: 0, EISDIR for a folder, ENXIO for any other
// kind (a device, FIFO or socket), else the errno value of the look.
[[nodiscard]] int RegularFileError(const FileDescriptor& file);

// The size in bytes of an open file: 0, or the errno value of the query.
[[nodiscard]] int SizeOfOpenFile(const FileDescriptor& file, uint64_t& size);

// True when `path` is an existing regular file that can be opened for reading; the file
// is closed again at once.
[[nodiscard]] bool CanOpenFileForReading(const std::string& path);

// True when something exists at `path` (following links), readable or not.
[[nodiscard]] bool PathExists(const std::string& path);

// Whether `path`, its last link not followed, may be replaced as a file: 0 when nothing
// is there or a regular file is; EISDIR for a folder, ENXIO for any other kind (a
// device, FIFO, socket or link); else the errno value of the look.
[[nodiscard]] int RegularFileOrNothing(const std::string& path);

// True when the file exists and this process may write it (the access test; root may
// write whatever the mode bits say).
[[nodiscard]] bool MayWriteFile(const std::string& path);

// The file's last modification as local time, formatted by strftime's rules in the C
// locale whatever the process locale ("%x %X" gives "12/17/26 08:24:10"). False when
// there is no such file, its time cannot be told, or the text would be longer than
// `maximumLength` characters.
[[nodiscard]] bool FormatFileModificationTime(const std::string& path, const char* format, size_t maximumLength,
                                              std::string& text);

// Renames `from` to `to`, replacing a file already there; 0 or the errno value.
[[nodiscard]] int RenameFile(const std::string& from, const std::string& to);

}  // namespace Platform
