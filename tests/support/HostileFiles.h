#pragma once
// What a careless or hostile machine leaves where a program keeps a file: another user's
// private file, a FIFO, a folder, a link to a device node. Each is made in the test's own
// folder (the device node too, never in the machine's /dev), and a folder's content can
// be told as text, so that a test shows a refused read or write left everything as it
// was, with no lock or temporary file beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace test_support {

enum class Hostile {
  kOthersPrivateFile,  // root's file of mode 0600, met by the user 65534
  kFifo,
  kFolder,             // holding a file of its own
  kLinkToDevice,       // a link to a character device of /dev/null's numbers beside it
};

struct HostileCase {
  const char* label;
  Hostile kind;
};

inline constexpr HostileCase kHostileCases[] = {
    {"another user's private file", Hostile::kOthersPrivateFile},
    {"a FIFO", Hostile::kFifo},
    {"a folder", Hostile::kFolder},
    {"a link to a device", Hostile::kLinkToDevice},
};

// The errno value a file call of the user who meets the case answers: the other user may
// not open or make a file there (EACCES), a folder is no file (EISDIR), the rest are files
// of a kind that is never opened (ENXIO).
inline int RefusalOf(Hostile kind) {
  switch (kind) {
    case Hostile::kOthersPrivateFile:
      return EACCES;
    case Hostile::kFolder:
      return EISDIR;
    default:
      return ENXIO;
  }
}

// Whether the case is refused as access denied (EACCES or EISDIR, both of Windows number
// kErrorAccessDenied), not as a file that cannot be read or written.
inline bool RefusedAsAccessDenied(Hostile kind) {
  const int error = RefusalOf(kind);
  return error == EACCES || error == EISDIR;
}

// The device node a kLinkToDevice at `path` leads to.
inline std::filesystem::path DeviceNodeFor(const std::filesystem::path& path) {
  return path.parent_path() / (path.filename().string() + ".device");
}

// Makes `kind` at `path`, whose folder exists; false with the reason when it cannot be
// made here (another user needs root; a device needs mknod and a file system that allows
// devices), so that the caller skips that case.
inline bool MakeHostile(Hostile kind, const std::filesystem::path& path, std::string* why) {
  switch (kind) {
    case Hostile::kOthersPrivateFile: {
      if (::geteuid() != 0) {
        *why = "another user's file needs root";
        return false;
      }
      WriteFile(path, "<private>the administrator's values</private>");
      if (::chmod(path.c_str(), 0600) != 0) break;
      // The other user may pass through every folder down to the file, as on a machine
      // where settings folders are shared: only the file itself is closed to them.
      const std::filesystem::path temp = std::filesystem::temp_directory_path();
      for (std::filesystem::path folder = path.parent_path(); folder != temp && folder.has_relative_path();
           folder = folder.parent_path()) {
        struct stat st{};
        if (::stat(folder.c_str(), &st) != 0 || ::chmod(folder.c_str(), (st.st_mode & 07777) | 0011) != 0) break;
      }
      return true;
    }
    case Hostile::kFifo:
      if (::mkfifo(path.c_str(), 0600) == 0) return true;
      break;
    case Hostile::kFolder:
      if (::mkdir(path.c_str(), 0700) != 0) break;
      WriteFile(path / "inside", "kept");
      return true;
    case Hostile::kLinkToDevice: {
      struct statvfs fs{};
      if (::statvfs(path.parent_path().c_str(), &fs) == 0 && (fs.f_flag & ST_NODEV) != 0) {
        *why = "the test's file system allows no devices";
        return false;
      }
      const std::filesystem::path node = DeviceNodeFor(path);
      if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        *why = std::string("mknod was refused: ") + std::strerror(errno);
        return false;
      }
      if (::symlink(node.c_str(), path.c_str()) == 0) return true;
      break;
    }
  }
  *why = std::string("it could not be made: ") + std::strerror(errno);
  return false;
}

// What `folder` holds, one line per entry in name order, folders with their content:
// each entry's inode and owner (so that a rename, a swap of two names or a file made anew
// shows), a file's mode and bytes, a link's text, a device's numbers, a FIFO or socket by
// kind.
inline std::string FolderSnapshot(const std::filesystem::path& folder, const std::string& indent = "") {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    const std::filesystem::path path = folder / name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    text += indent + name + " (inode " + std::to_string(st.st_ino) + ", owner " + std::to_string(st.st_uid) + "): ";
    const std::string mode = std::to_string(st.st_mode & 07777);
    if (S_ISREG(st.st_mode)) {
      text += "file " + mode + " \"" + ReadFile(path) + "\"\n";
    } else if (S_ISLNK(st.st_mode)) {
      text += "link to " + std::filesystem::read_symlink(path).string() + "\n";
    } else if (S_ISDIR(st.st_mode)) {
      text += "folder " + mode + "\n" + FolderSnapshot(path, indent + "  ");
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      text += std::string(S_ISCHR(st.st_mode) ? "character" : "block") + " device " +
              std::to_string(major(st.st_rdev)) + "," + std::to_string(minor(st.st_rdev)) + "\n";
    } else {
      text += std::string(S_ISFIFO(st.st_mode) ? "FIFO " : "other ") + mode + "\n";
    }
  }
  return text;
}

// Makes each case in turn at the path `place(c)` gives (its folder made) and runs
// `check(c, path)`; the cases that cannot be made here are named in a skip at the end.
template <class Place, class Check>
void ForEachHostileCase(Place place, Check check) {
  std::string notMade;
  for (const HostileCase& c : kHostileCases) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path path = place(c);
    std::filesystem::create_directories(path.parent_path());
    std::string why;
    if (!MakeHostile(c.kind, path, &why)) {
      notMade += std::string("\n  ") + c.label + ": " + why;
      continue;
    }
    check(c, path);
  }
  if (!notMade.empty()) GTEST_SKIP() << "cases that cannot be made here:" << notMade;
}

// The same with each case in a folder of its own below `folder`, as the file `name`.
template <class Check>
void ForEachHostileCase(const std::filesystem::path& folder, const std::string& name, Check check) {
  ForEachHostileCase(
      [&](const HostileCase& c) { return folder / ("case " + std::to_string(static_cast<int>(c.kind))) / name; },
      check);
}

// Runs `check` as the user who meets the case: for another user's file in a child
// process that gave up root for the user 65534, else here. Its answer: empty when all
// was as expected, else what was not.
inline std::string AsTheCaseUser(Hostile kind, const std::function<std::string()>& check) {
  if (kind != Hostile::kOthersPrivateFile) return check();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "no pipe to the check's process";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string answer =
        ::setgid(65534) == 0 && ::setuid(65534) == 0 ? check() : std::string("the user 65534 could not be taken");
    for (size_t written = 0; written < answer.size();) {
      const ssize_t now = ::write(ends[1], answer.data() + written, answer.size() - written);
      if (now <= 0) break;
      written += static_cast<size_t>(now);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  char block[512];
  for (ssize_t got; (got = ::read(ends[0], block, sizeof block)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    answer.append(block, static_cast<size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the check's process died";
  return answer;
}

}  // namespace test_support
