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

namespace Platform {

// $LOCALISER_ROOT when set and not empty, else "" meaning "use the XDG folders".
std::string DataRoot();
// <root>/registry, else $XDG_CONFIG_HOME/localiser/registry (default ~/.config).
std::string RegistryFolder();
// <root>/data, else $XDG_DATA_HOME/localiser (default ~/.local/share).
std::string CommonDataFolder();
// <root>/logs, else $XDG_STATE_HOME/localiser/logs (default ~/.local/state).
std::string LogsFolder();
// <root>/run, else $XDG_RUNTIME_DIR/localiser, else /tmp/localiser-<uid> (which must be
// a directory of ours, not a link, closed to others).
std::string RuntimeFolder();
// <root>/temp, else $TMPDIR, else /tmp.
std::string TempFolder();

// Creates `path` and any missing parent with mode 0700 (existing ones are left as they
// are); true when it exists as a folder.
bool MakeFolders(const std::string& path);

}  // namespace Platform
