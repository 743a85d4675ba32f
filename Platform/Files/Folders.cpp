#include "Platform/Files/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// XDG variables holding a relative path are to be ignored.
std::string XdgEnv(const char* name) {
  std::string value = Env(name);
  if (value.empty() || value.front() != '/') return std::string();
  return StripTrailingSlashes(std::move(value));
}

// A relative $HOME would put every folder below whatever the working folder is: it is
// ignored like a relative XDG variable, and the account's home folder taken instead.
std::string Home() {
  std::string home = XdgEnv("HOME");
  if (home.empty()) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
      home = found->pw_dir;
  }
  return home.empty() ? home : StripTrailingSlashes(std::move(home));
}

// $name, else ~ + underHome; "" when neither is known.
std::string XdgOrDefault(const char* name, const char* underHome) {
  std::string value = XdgEnv(name);
  if (!value.empty()) return value;
  std::string home = Home();
  return home.empty() ? home : home + underHome;
}

thread_local FolderFailure t_lastFailure;

bool Failed(const std::string& path, int error) {
  t_lastFailure = FolderFailure{path, error};
  return false;
}

std::string Ensure(std::string path) {
  if (!MakeFolders(path)) return std::string();
  return path;
}

// "<root>/<leaf>" created, or "" when there is no root.
std::string UnderRoot(const char* leaf, bool& haveRoot) {
  std::string root = DataRootSetting();
  haveRoot = !root.empty();
  if (!haveRoot) return root;
  return Ensure(root + (root == "/" ? "" : "/") + leaf);
}

// /tmp is shared: the folder must be a real directory of ours that nobody else can
// enter, or another user could plant files or links in it.
std::string PrivateTmpFolder() {
  std::string path = "/tmp/localiser-" + std::to_string(getuid());
  struct stat st{};
  int error = 0;
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = errno;
  } else if (lstat(path.c_str(), &st) != 0) {
    error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    error = ENOTDIR;
  } else if (st.st_uid != getuid() || (st.st_mode & 077) != 0) {
    error = EACCES;
  }
  if (error != 0) {
    Failed(path, error);
    return std::string();
  }
  return path;
}

}  // namespace

bool MakeFolders(const std::string& path) {
  if (path.empty()) return Failed(path, 0);
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || Failed(path, ENOTDIR);
  // Create each missing component in turn, from the root down.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string prefix = path.substr(0, pos);
    if (prefix.back() == '/') continue;
    if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return Failed(prefix, errno);
  }
  if (stat(path.c_str(), &st) != 0) return Failed(path, errno);
  return S_ISDIR(st.st_mode) || Failed(path, ENOTDIR);
}

FolderFailure LastFolderFailure() { return t_lastFailure; }

std::string DataRootSetting() { return StripTrailingSlashes(Env("LOCALISER_ROOT")); }

std::string DataRoot() {
  std::string root = DataRootSetting();
  if (root.empty()) return root;
  return Ensure(std::move(root));
}

std::string RegistryFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("registry", haveRoot);
  if (haveRoot) return path;
  std::string base = XdgOrDefault("XDG_CONFIG_HOME", "/.config");
  return Ensure(base.empty() ? base : base + "/localiser/registry");
}

std::string CommonDataFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("data", haveRoot);
  if (haveRoot) return path;
  std::string base = XdgOrDefault("XDG_DATA_HOME", "/.local/share");
  return Ensure(base.empty() ? base : base + "/localiser");
}

std::string LogsFolder(std::string_view company) {
  std::string common = CommonDataFolder();
  if (common.empty()) return common;
  std::string path = common + (common == "/" ? "" : "/");
  path.append(company);
  path += "/Logs";
  // A missing logs folder shows when a file is written into it, with that file's name.
  (void)MakeFolders(path);
  return path;
}

std::string RuntimeFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("run", haveRoot);
  if (haveRoot) return path;
  std::string xdg = XdgEnv("XDG_RUNTIME_DIR");
  if (!xdg.empty()) return Ensure(xdg + "/localiser");
  return PrivateTmpFolder();
}

std::string UserApplicationDataFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("appdata", haveRoot);
  if (haveRoot) return path;
  std::string base = XdgOrDefault("XDG_CONFIG_HOME", "/.config");
  return Ensure(base.empty() ? base : base + "/localiser/appdata");
}

std::string ProgramFilesFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("programs", haveRoot);
  if (haveRoot) return path;
  std::string home = Home();
  return Ensure(home.empty() ? home : home + "/.local/lib/localiser");
}

std::string SharedComponentsFolder(bool view32) {
  std::string programs = ProgramFilesFolder();
  if (programs.empty()) return programs;
  return Ensure(programs + (view32 ? "/shared32" : "/shared"));
}

std::string TempFolder() {
  bool haveRoot = false;
  std::string path = UnderRoot("temp", haveRoot);
  if (haveRoot) return path;
  std::string tmp = Env("TMPDIR");
  if (tmp.empty()) tmp = "/tmp";
  return Ensure(StripTrailingSlashes(std::move(tmp)));
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace Platform
