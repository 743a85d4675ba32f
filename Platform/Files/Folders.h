#pragma once
// Where the programs keep what they write. Every path is UTF-8 and ends without a
// slash; the folder (parents included) is created with mode 0700 when missing. An
// empty result means that no folder could be had (cannot be created, no home folder,
// or an unsafe shared folder). The environment is read on every call, so a process
// (or a test) may move LOCALISER_ROOT at run time.
//
// LOCALISER_ROOT relocates everything (tests and demos use it so that they never touch
// a user's files); without it the XDG base folders are used (an XDG variable holding a
// relative path is ignored).
#include <string>
#include <string_view>

namespace Platform {

// $LOCALISER_ROOT when set and not empty, else "" meaning "use the XDG folders".
[[nodiscard]] std::string DataRoot();
// The same without making the folder: for names that follow the root but store nothing
// in it.
[[nodiscard]] std::string DataRootSetting();
// <root>/registry, else $XDG_CONFIG_HOME/localiser/registry (default ~/.config).
[[nodiscard]] std::string RegistryFolder();
// The common application data: <root>/data, else $XDG_DATA_HOME/localiser (default
// ~/.local/share).
[[nodiscard]] std::string CommonDataFolder();
// The folder users look at for a company's logs, which takes the log files, the exit
// logs, the crash reports and the event-ring dump: <common data folder>/<company>/Logs.
// "" when the common data folder cannot be had; when only the company's folders cannot
// be made the path is answered all the same, and writing into it fails.
[[nodiscard]] std::string LogsFolder(std::string_view company);
// <root>/run, else $XDG_RUNTIME_DIR/localiser, else /tmp/localiser-<uid> (which must be
// a directory of ours, not a link, closed to others).
[[nodiscard]] std::string RuntimeFolder();
// <root>/temp, else $TMPDIR, else /tmp.
[[nodiscard]] std::string TempFolder();
// The user's application data: <root>/appdata, else $XDG_CONFIG_HOME/localiser/appdata.
[[nodiscard]] std::string UserApplicationDataFolder();
// Installed programs: <root>/programs, else ~/.local/lib/localiser.
[[nodiscard]] std::string ProgramFilesFolder();
// Components shared by programs: <program files>/shared, or shared32 for the 32-bit view.
[[nodiscard]] std::string SharedComponentsFolder(bool view32);

// Creates `path` and any missing parent with mode 0700 (existing ones are left as they
// are); true when it exists as a folder.
[[nodiscard]] bool MakeFolders(const std::string& path);

// Why the last folder that this thread could not have (an empty answer above, or a
// false MakeFolders) failed: the folder that could not be made or used and the errno
// value of that step (ENOTDIR when something other than a folder stands there). Empty
// and 0 when it failed for want of a variable or a home folder, or when none failed.
// Kept until the next failure on the thread, as a system's last error is.
struct FolderFailure {
  std::string path;
  int error = 0;
};
[[nodiscard]] FolderFailure LastFolderFailure();

// The folder part of a path: "." for a bare name, "/" for a name in the root folder.
[[nodiscard]] std::string FolderOf(const std::string& path);

}  // namespace Platform
