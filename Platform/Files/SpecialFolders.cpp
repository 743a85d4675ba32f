/*
 * Works out three per-user folders from the environment on each call and creates them through
 * MakeFolders. A non-empty LOCALISER_ROOT decides alone: when its subfolder cannot be made the
 * answer is empty, with no fallback to the XDG or home folders. The shared components folder is
 * built on the program folder's answer.
 */
#include "Platform/Files/SpecialFolders.h"

#include <cstdlib>

#include "Platform/Files/Folders.h"

namespace Platform {

namespace {

std::string Trimmed(const char* value) {
  std::string text = value != nullptr ? value : "";
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// An XDG variable holding a relative path is ignored.
std::string AbsoluteEnv(const char* name) {
  std::string value = Trimmed(std::getenv(name));
  return !value.empty() && value.front() == '/' ? value : std::string();
}

std::string Created(const std::string& path) { return !path.empty() && MakeFolders(path) ? path : std::string(); }

// A root of "/" already ends in the separator, so "appdata" gives "/appdata" and not "//appdata".
std::string UnderRoot(const std::string& root, const char* leaf) {
  return Created(root + (root == "/" ? "" : "/") + leaf);
}

}  // namespace

std::string UserApplicationDataFolder() {
  const std::string root = Trimmed(std::getenv("LOCALISER_ROOT"));
  if (!root.empty()) return UnderRoot(root, "appdata");
  std::string base = AbsoluteEnv("XDG_CONFIG_HOME");
  if (base.empty()) {
    const std::string home = AbsoluteEnv("HOME");
    if (home.empty()) return std::string();
    base = home + "/.config";
  }
  return Created(base + "/localiser/appdata");
}

std::string ProgramFilesFolder() {
  const std::string root = Trimmed(std::getenv("LOCALISER_ROOT"));
  if (!root.empty()) return UnderRoot(root, "programs");
  const std::string home = AbsoluteEnv("HOME");
  return home.empty() ? home : Created(home + "/.local/lib/localiser");
}

std::string SharedComponentsFolder(bool view32) {
  const std::string programs = ProgramFilesFolder();
  // Without this return, an empty answer would turn into "/shared" in the file system's root.
  if (programs.empty()) return programs;
  return Created(programs + (view32 ? "/shared32" : "/shared"));
}

}  // namespace Platform
