// What the whole-file writer and the file lock refuse (anything but a regular file), the
// mode, group and owner a replacement keeps, and a folder that cannot be synced after the
// rename: told, never a failure of the save.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "tests/support/Child.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;
using test_support::Hostile;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::RefusalOf;
using test_support::WriteFile;

class FileReplacementGuardsTest : public test_support::TempFolderTest {
 protected:
  void TearDown() override {
    SetFolderSyncHook(nullptr);
    SetUnsyncedFolderReporter(nullptr);
  }
  std::string PathOf(const std::string& name) const { return (Folder() / name).string(); }
};

// Neither a replacement, with a temporary name of its own or the locked one, nor a lock
// touches what is no regular file: each is refused before anything is made beside it,
// and the thing (a device through a link, as root, would have become a settings file)
// stays as it was.
TEST_F(FileReplacementGuardsTest, ReplacementAndLockRefuseWhatIsNoRegularFile) {
  test_support::ForEachHostileCase(Folder(), "settings.mxml", [](const test_support::HostileCase& c, const fs::path& at) {
    const std::string path = at.string();
    const std::string before = test_support::FolderSnapshot(at.parent_path());
    const std::string problems = test_support::AsTheCaseUser(c.kind, [&] {
      std::string found;
      for (const bool locked : {false, true}) {
        ReplaceFileOptions options;
        options.lockedByCaller = locked;
        const ReplaceFileResult result = ReplaceFileContents(path, "replaced", options);
        if (result.stage != ReplaceFileStage::kCreate || result.error != RefusalOf(c.kind))
          found += "replacement: stage " + std::to_string(static_cast<int>(result.stage)) + ", error " +
                   std::to_string(result.error) + "\n";
      }
      FileLock lock;
      const int locked = lock.Acquire(path, FileLock::Mode::Exclusive, false, 0);
      if (locked != RefusalOf(c.kind)) found += "lock: error " + std::to_string(locked) + "\n";
      if (c.kind == Hostile::kLinkToDevice && lock.Target() != test_support::DeviceNodeFor(path).string())
        found += "the refused lock names " + lock.Target() + "\n";
      return found;
    });
    EXPECT_EQ(problems, "");
    EXPECT_EQ(test_support::FolderSnapshot(at.parent_path()), before);
  });
}

// Something planted at the lock file's own name is not opened either: a FIFO there would
// hold the open without a bound (no writer ever comes), a device would be opened, a folder
// is no lock. The lock is refused at once and the thing stays as it was.
TEST_F(FileReplacementGuardsTest, ALockFileNameTakenByWhatIsNoRegularFileRefusesTheLock) {
  test_support::ForEachHostileCase(
      [&](const test_support::HostileCase& c) {
        return Folder() / ("case " + std::to_string(static_cast<int>(c.kind))) / "settings.mxml.lock";
      },
      [](const test_support::HostileCase& c, const fs::path& lockName) {
        const std::string path = (lockName.parent_path() / "settings.mxml").string();
        WriteFile(path, "settings");
        const std::string before = test_support::FolderSnapshot(lockName.parent_path());
        const std::string problems = test_support::AsTheCaseUser(c.kind, [&] {
          FileLock lock;
          const int locked = lock.Acquire(path, FileLock::Mode::Exclusive, false, 0);
          return locked == RefusalOf(c.kind) ? std::string() : "lock: error " + std::to_string(locked);
        });
        EXPECT_EQ(problems, "");
        EXPECT_EQ(test_support::FolderSnapshot(lockName.parent_path()), before);
      });
}

// The temporary name a locked writer uses is taken over whatever has it: a FIFO planted
// there would hold the writer's open without a bound (under the lock, so every other
// writer too), a second name of another file would empty that file, a link would lead
// the writer elsewhere. None of them is opened; the replacement goes through.
TEST_F(FileReplacementGuardsTest, WhateverHasTheLockedTemporaryNameIsNeverOpened) {
  const std::string path = PathOf("hive.reg");
  const std::string temporary = path + ".tmp";
  const std::string other = PathOf("other");
  const struct {
    const char* label;
    std::function<void()> plant;
  } kPlanted[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0); }},
      {"a second name of another file", [&] { ASSERT_EQ(::link(other.c_str(), temporary.c_str()), 0); }},
      {"a link to another file", [&] { fs::create_symlink(other, temporary); }},
      {"a file left by a writer that died", [&] { WriteFile(temporary, "torn"); }},
  };
  for (const auto& planted : kPlanted) {
    SCOPED_TRACE(planted.label);
    WriteFile(path, "old");
    WriteFile(other, "other's");
    planted.plant();
    ReplaceFileOptions options;
    options.lockedByCaller = true;
    const ReplaceFileResult result = ReplaceFileContents(path, "new", options);
    EXPECT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(ReadFile(path), "new");
    EXPECT_EQ(ReadFile(other), "other's");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
  }
}

// A private replacement (a hive) is 0600, but a file reached through a link is shared on
// purpose and keeps the mode its owner gave it.
TEST_F(FileReplacementGuardsTest, APrivateReplacementThroughALinkKeepsTheModeOfTheFileItLeadsTo) {
  fs::create_directories(Folder() / "shared");
  const struct {
    const char* label;
    const char* path;
    const char* linkTo;  // null: the path is the file itself
    mode_t before;       // 0: nothing there yet
    mode_t after;
  } kCases[] = {
      {"a link to a file others may read", "linked.reg", "shared/linked.reg", 0644, 0644},
      {"a link to a group's file", "group.reg", "shared/group.reg", 0660, 0660},
      {"a link that leads nowhere yet", "new.reg", "shared/new.reg", 0, 0600},
      {"a file of its own", "own.reg", nullptr, 0644, 0600},
      {"no file yet", "fresh.reg", nullptr, 0, 0600},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string file = PathOf(c.linkTo != nullptr ? c.linkTo : c.path);
    if (c.before != 0) {
      WriteFile(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    }
    if (c.linkTo != nullptr) fs::create_symlink(file, PathOf(c.path));
    ReplaceFileOptions options;
    options.lockedByCaller = true;
    options.privateFile = true;
    ASSERT_TRUE(ReplaceFileContents(PathOf(c.path), "new", options).Ok());
    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ModeOf(file), c.after);
    EXPECT_EQ(fs::is_symlink(PathOf(c.path)), c.linkTo != nullptr);
  }
}

// A file shared with a group, or a user's file that root rewrites, stays theirs: a
// replacement that keeps the old file's mode keeps its group and, as root, its owner too,
// through a link or not. A private file of the writer's own becomes the writer's.
TEST_F(FileReplacementGuardsTest, AReplacementThatKeepsTheModeKeepsTheGroupAndAsRootTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user and group needs root";
  constexpr uid_t kUser = 65534;
  constexpr gid_t kGroup = 65534;
  fs::create_directories(Folder() / "shared");
  const struct {
    const char* label;
    const char* path;
    const char* linkTo;  // null: the path is the file itself
    bool privateFile;
    bool kept;  // owner and group kept; else the writer's
  } kCases[] = {
      {"a private file through a link", "hive.reg", "shared/hive.reg", true, true},
      {"a shared file through a link", "settings.xml", "shared/settings.xml", false, true},
      {"a shared file", "plain.xml", nullptr, false, true},
      {"a private file of its own", "own.reg", nullptr, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    const std::string file = PathOf(c.linkTo != nullptr ? c.linkTo : c.path);
    WriteFile(file, "old");
    ASSERT_EQ(::chown(file.c_str(), kUser, kGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    if (c.linkTo != nullptr) fs::create_symlink(file, PathOf(c.path));
    ReplaceFileOptions options;
    options.lockedByCaller = true;
    options.privateFile = c.privateFile;
    ASSERT_TRUE(ReplaceFileContents(PathOf(c.path), "new", options).Ok());
    EXPECT_EQ(ReadFile(file), "new");
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.kept ? kUser : ::geteuid());
    EXPECT_EQ(st.st_gid, c.kept ? kGroup : ::getegid());
    EXPECT_EQ(st.st_mode & 07777, c.kept ? 0660u : 0600u);
  }
}

// A writer who may not give the new file the old one's group (it is no member) gives the
// group nothing: what the old mode gave the file's group would otherwise go to the
// writer's own group.
TEST_F(FileReplacementGuardsTest, AGroupThatCannotBeKeptGetsNothingOfTheOldMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another group needs root";
  constexpr uid_t kUser = 65534;
  constexpr gid_t kGroup = 65534;
  constexpr gid_t kWritersGroup = 65533;
  ASSERT_EQ(::chmod(Folder().c_str(), 0777), 0);
  const std::string path = PathOf("shared.xml");
  WriteFile(path, "old");
  ASSERT_EQ(::chown(path.c_str(), kUser, kGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0660), 0);
  const int status = test_support::InChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kWritersGroup) != 0 || ::setuid(kUser) != 0) return false;
    return ReplaceFileContents(path, "new", ReplaceFileOptions()).Ok();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), "new");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, kWritersGroup);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

std::vector<UnsyncedFolder> g_unsynced;
void RecordUnsynced(const UnsyncedFolder& unsynced) { g_unsynced.push_back(unsynced); }
int FailTheSync(const char* /*folder*/) { return EIO; }

// Once the new file is in place it is saved: a folder that cannot be synced then fails
// nothing and is told to the reporter, naming the folder the file was renamed into
// (through a link, the folder of the file it leads to).
TEST_F(FileReplacementGuardsTest, AFolderThatCannotBeSyncedAfterTheRenameIsToldAndTheFileIsSaved) {
  fs::create_directories(Folder() / "shared");
  WriteFile(PathOf("shared/linked.xml"), "old");
  fs::create_symlink(PathOf("shared/linked.xml"), PathOf("link.xml"));
  SetUnsyncedFolderReporter(RecordUnsynced);
  const struct {
    const char* label;
    const char* path;
    const char* file;
    const char* folder;
  } kCases[] = {
      {"a file", "settings.xml", "settings.xml", ""},
      {"a link", "link.xml", "shared/linked.xml", "shared"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    g_unsynced.clear();
    SetFolderSyncHook(nullptr);
    ASSERT_TRUE(ReplaceFileContents(PathOf(c.path), "synced").Ok());
    EXPECT_TRUE(g_unsynced.empty()) << "a folder that is synced is not told";

    SetFolderSyncHook(FailTheSync);
    const ReplaceFileResult saved = ReplaceFileContents(PathOf(c.path), "saved");
    EXPECT_TRUE(saved.Ok());
    EXPECT_EQ(ReadFile(PathOf(c.file)), "saved");
    ASSERT_EQ(g_unsynced.size(), 1u);
    EXPECT_TRUE(fs::equivalent(g_unsynced[0].folder, Folder() / c.folder)) << g_unsynced[0].folder;
    EXPECT_EQ(g_unsynced[0].file, PathOf(c.file));
    EXPECT_EQ(g_unsynced[0].error, EIO);
  }
}

}  // namespace
}  // namespace Platform
