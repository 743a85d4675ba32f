#pragma once
// The special folders that Folders.h does not name. Like those, each is "" when it
// cannot be had, ends without a slash and is created (mode 0700) when missing.
#include <string>

namespace Platform {

// The user's application data: <root>/appdata, else $XDG_CONFIG_HOME/localiser/appdata.
std::string UserApplicationDataFolder();
// Installed programs: <root>/programs, else ~/.local/lib/localiser.
std::string ProgramFilesFolder();
// Components shared by programs: <program files>/shared, or shared32 for the 32-bit view.
std::string SharedComponentsFolder(bool view32);

}  // namespace Platform
