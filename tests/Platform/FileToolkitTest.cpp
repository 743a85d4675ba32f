// The file toolkit: descriptor ownership, writing and reading whole files, private
// files, whole-file replacement and the lock of a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileDescriptor.h"
#include "Platform/Files/FileIo.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Files/Folders.h"
#include "Platform/Files/PrivateFile.h"
#include "tests/support/Files.h"
#include "tests/support/LockHolder.h"
#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::WriteFile;

bool IsOpenDescriptor(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

class FileToolkitTest : public test_support::TempFolderTest {
 protected:
  std::string PathOf(const std::string& name) const { return (Folder() / name).string(); }
};

TEST(FileDescriptorTest, TheLastOwnerClosesOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor readEnd(ends[0]);
  {
    FileDescriptor first(ends[1]);
    FileDescriptor second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    FileDescriptor third;
    third = std::move(second);
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(third.Get(), ends[1]);
  }
  EXPECT_FALSE(IsOpenDescriptor(ends[1]));
  EXPECT_TRUE(IsOpenDescriptor(ends[0]));

  // Assigning over an open descriptor closes the old one.
  const int copy = ::dup(ends[0]);
  ASSERT_GE(copy, 0);
  FileDescriptor holder(copy);
  holder = FileDescriptor();
  EXPECT_FALSE(IsOpenDescriptor(copy));

  // Released, the descriptor is the caller's to close; closing twice is harmless.
  const int raw = readEnd.Release();
  EXPECT_FALSE(readEnd.IsOpen());
  EXPECT_TRUE(IsOpenDescriptor(raw));
  FileDescriptor again(raw);
  EXPECT_EQ(again.Close(), 0);
  EXPECT_FALSE(IsOpenDescriptor(raw));
  EXPECT_EQ(again.Close(), 0);
}

// A pipe takes a large write in pieces: every byte arrives, in order.
TEST(WriteAllTest, ShortWritesAreContinued) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  FileDescriptor readEnd(ends[0]);
  FileDescriptor writeEnd(ends[1]);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread reader([&] {
    char block[4096];
    ssize_t got;
    while ((got = ::read(readEnd.Get(), block, sizeof block)) > 0) received.append(block, static_cast<size_t>(got));
  });
  EXPECT_TRUE(WriteAll(writeEnd.Get(), data));
  EXPECT_EQ(writeEnd.Close(), 0);
  reader.join();
  EXPECT_TRUE(received == data);

  errno = 0;
  EXPECT_FALSE(WriteAll(readEnd.Get(), "x"));
  EXPECT_EQ(errno, EBADF);
}

TEST_F(FileToolkitTest, ReadsOnlyRegularFilesAndSaysWhy) {
  std::string big(200000, 'b');
  big[70000] = '\n';
  WriteFile(PathOf("big"), big);
  WriteFile(PathOf("empty"), "");
  WriteFile(PathOf("ten"), "0123456789");
  fs::create_symlink(PathOf("ten"), PathOf("link"));
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);

  struct Case {
    const char* name;
    size_t limit;
    LastLink links;
    int error;
    const char* content;  // null: `big`
  };
  const Case cases[] = {
      {"big", kNoSizeLimit, LastLink::Follow, 0, nullptr},
      {"empty", kNoSizeLimit, LastLink::Follow, 0, ""},
      {"ten", 10, LastLink::Follow, 0, "0123456789"},
      {"ten", 9, LastLink::Follow, EFBIG, ""},
      {"link", kNoSizeLimit, LastLink::Follow, 0, "0123456789"},
      {"link", kNoSizeLimit, LastLink::Refuse, ELOOP, ""},
      {"missing", kNoSizeLimit, LastLink::Follow, ENOENT, ""},
      {".", kNoSizeLimit, LastLink::Follow, EISDIR, ""},
      // A FIFO without a writer would block an ordinary open for ever.
      {"fifo", kNoSizeLimit, LastLink::Follow, ENXIO, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
    std::string bytes = "stale";
    EXPECT_EQ(ReadWholeFile(PathOf(c.name), bytes, c.limit, c.links), c.error);
    EXPECT_TRUE(bytes == (c.content != nullptr ? std::string(c.content) : big));
    if (c.limit == kNoSizeLimit && c.links == LastLink::Follow) {
      EXPECT_EQ(CanOpenFileForReading(PathOf(c.name)), c.error == 0);
    }
  }
}

TEST_F(FileToolkitTest, PrivateFilesAreTheUsersOnlyAndNeverFollowALink) {
  const std::string path = PathOf("private.log");
  {
    FileDescriptor file = OpenPrivateFileForWriting(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file.Get(), "first\n"));
    EXPECT_EQ(file.Close(), 0);
  }
  EXPECT_EQ(ModeOf(path), 0600u);
  {
    FileDescriptor file = OpenPrivateFileForAppending(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file.Get(), "second\n"));
  }
  EXPECT_EQ(ReadFile(path), "first\nsecond\n");
  {
    FileDescriptor file = OpenPrivateFileForWriting(path);
    ASSERT_TRUE(file.IsOpen());
  }
  EXPECT_EQ(ReadFile(path), "");

  errno = 0;
  EXPECT_FALSE(CreatePrivateFile(path).IsOpen());
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(CreatePrivateFile(PathOf("new.log")).IsOpen());
  EXPECT_EQ(ModeOf(PathOf("new.log")), 0600u);

  // A link planted where the file goes is refused for each way of opening, and what it
  // points at stays as it was.
  WriteFile(PathOf("target"), "kept");
  fs::create_symlink(PathOf("target"), PathOf("planted"));
  for (auto open : {OpenPrivateFileForWriting, OpenPrivateFileForAppending, CreatePrivateFile}) {
    errno = 0;
    EXPECT_FALSE(open(PathOf("planted")).IsOpen());
    EXPECT_TRUE(errno == ELOOP || errno == EEXIST) << errno;
  }
  EXPECT_EQ(ReadFile(PathOf("target")), "kept");
}

// A file named by settings is appended to, or started anew, only when it is a plain file
// of this user.
TEST_F(FileToolkitTest, OwnFilesRefuseLinksFifosAndOtherUsersFiles) {
  const std::string path = PathOf("trace.txt");
  for (const char* text : {"one\n", "two\n"}) {
    FileDescriptor file = OpenOwnFileForAppending(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file.Get(), text));
  }
  EXPECT_EQ(ReadFile(path), "one\ntwo\n");
  EXPECT_EQ(ModeOf(path), 0600u);

  // Opening for writing starts the file anew.
  {
    FileDescriptor file = OpenOwnFileForWriting(path);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(WriteAll(file.Get(), "three\n"));
  }
  EXPECT_EQ(ReadFile(path), "three\n");

  // What either opening refuses stays as it was: nothing is emptied before the checks.
  WriteFile(PathOf("target"), "kept");
  fs::create_symlink(PathOf("target"), PathOf("planted"));
  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  for (auto open : {OpenOwnFileForAppending, OpenOwnFileForWriting}) {
    errno = 0;
    EXPECT_FALSE(open(PathOf("planted")).IsOpen());
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(ReadFile(PathOf("target")), "kept");
    errno = 0;
    EXPECT_FALSE(open(PathOf("fifo")).IsOpen());
    EXPECT_NE(errno, 0);
  }

  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteFile(PathOf("theirs"), "theirs");
  ASSERT_EQ(::chown(PathOf("theirs").c_str(), 65534, 65534), 0);
  for (auto open : {OpenOwnFileForAppending, OpenOwnFileForWriting}) {
    errno = 0;
    EXPECT_FALSE(open(PathOf("theirs")).IsOpen());
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(ReadFile(PathOf("theirs")), "theirs");
  }
}

TEST_F(FileToolkitTest, ReplacingAFileSwapsItsWholeContent) {
  const std::string path = PathOf("settings.mxml");
  ASSERT_TRUE(ReplaceFileContents(path, "first").Ok());
  EXPECT_EQ(ReadFile(path), "first");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(ReplaceFileContents(path, "second, longer").Ok());
  EXPECT_EQ(ReadFile(path), "second, longer");
  EXPECT_EQ(ModeOf(path), 0640u);
  EXPECT_TRUE(CanOpenFileForReading(path));

  const ReplaceFileResult missingFolder = ReplaceFileContents(PathOf("no/such/file"), "x");
  EXPECT_EQ(missingFolder.stage, ReplaceFileStage::kCreate);
  EXPECT_EQ(missingFolder.error, ENOENT);
}

std::string g_seenTemporary;
void RememberTemporary(const char* temporaryFile) { g_seenTemporary = temporaryFile; }

// A file shared through a link keeps being the one updated: the new content replaces the
// file the link leads to, in that file's folder, and the link stays as it was.
TEST_F(FileToolkitTest, ReplacingThroughALinkUpdatesItsTargetAndKeepsTheLink) {
  fs::create_directories(PathOf("shared"));
  fs::create_directories(PathOf("mine"));
  const struct {
    const char* label;
    std::string link;
    std::string target;  // where the link's text leads, written as the link holds it
    std::string file;    // that file's path from here
  } kCases[] = {
      {"absolute", PathOf("mine/absolute.xml"), PathOf("shared/a.xml"), PathOf("shared/a.xml")},
      {"relative", PathOf("mine/relative.xml"), "../shared/r.xml", PathOf("shared/r.xml")},
      {"to nothing yet", PathOf("mine/dangling.xml"), "../shared/new.xml", PathOf("shared/new.xml")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    if (std::string(c.label) != "to nothing yet") {
      WriteFile(c.file, "shared content");
      ASSERT_EQ(::chmod(c.file.c_str(), 0640), 0);
    }
    fs::create_symlink(c.target, c.link);
    ReplaceFileOptions options;
    options.lockedByCaller = true;
    options.beforeRename = RememberTemporary;
    const ReplaceFileResult replaced = ReplaceFileContents(c.link, "updated", options);
    ASSERT_TRUE(replaced.Ok());
    EXPECT_EQ(fs::weakly_canonical(replaced.target), fs::weakly_canonical(c.file)) << replaced.target;
    EXPECT_TRUE(fs::is_symlink(c.link));
    EXPECT_EQ(fs::read_symlink(c.link).string(), c.target);
    EXPECT_EQ(ReadFile(c.file), "updated");
    EXPECT_TRUE(fs::equivalent(FolderOf(g_seenTemporary), FolderOf(c.file))) << "written in the target's folder";
    EXPECT_NE(g_seenTemporary, c.file + ".tmp") << "a name of its own: a lock of the link's name is not the target's";
    if (std::string(c.label) != "to nothing yet") {
      EXPECT_EQ(ModeOf(c.file), 0640u);
    }
  }

  // A chain of links leads to the last one's file; links that lead round are refused.
  fs::create_symlink(PathOf("mine/absolute.xml"), PathOf("chain.xml"));
  ASSERT_TRUE(ReplaceFileContents(PathOf("chain.xml"), "through two").Ok());
  EXPECT_EQ(ReadFile(PathOf("shared/a.xml")), "through two");
  fs::create_symlink(PathOf("round2"), PathOf("round1"));
  fs::create_symlink(PathOf("round1"), PathOf("round2"));
  const ReplaceFileResult round = ReplaceFileContents(PathOf("round1"), "x");
  EXPECT_EQ(round.stage, ReplaceFileStage::kCreate);
  EXPECT_EQ(round.error, ELOOP);
  EXPECT_EQ(round.target, "");
  std::string target;
  EXPECT_EQ(FinalLinkTarget(PathOf("chain.xml"), target), 0);
  EXPECT_EQ(target, PathOf("shared/a.xml"));
  EXPECT_EQ(FinalLinkTarget(PathOf("shared/a.xml"), target), 0);
  EXPECT_EQ(target, PathOf("shared/a.xml"));
}

// Under the caller's lock the temporary file has a fixed name, so the leftover of a
// writer that died is replaced rather than piling up; a link planted there loses its
// name and leads the writer nowhere.
TEST_F(FileToolkitTest, ALockedReplacementUsesOneTemporaryNameAndNeverWritesThroughALinkThere) {
  const std::string path = PathOf("HKCU.reg");
  WriteFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  WriteFile(path + ".tmp", "left by a writer that died, and longer than the new content");

  ReplaceFileOptions options;
  options.lockedByCaller = true;
  options.privateFile = true;
  options.beforeRename = RememberTemporary;
  g_seenTemporary.clear();
  ASSERT_TRUE(ReplaceFileContents(path, "new", options).Ok());
  EXPECT_EQ(g_seenTemporary, path + ".tmp");
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_FALSE(fs::exists(path + ".tmp"));

  WriteFile(PathOf("elsewhere"), "kept");
  fs::create_symlink(PathOf("elsewhere"), path + ".tmp");
  ASSERT_TRUE(ReplaceFileContents(path, "newer", options).Ok());
  EXPECT_EQ(ReadFile(path), "newer");
  EXPECT_EQ(ReadFile(PathOf("elsewhere")), "kept");
  EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
}

// A write that fails half-way (the file-size limit stands in for a full disk) leaves
// the old file as it was and no temporary file behind.
TEST_F(FileToolkitTest, FailedWriteKeepsTheOldFile) {
  const std::string path = PathOf("settings.mxml");
  ASSERT_TRUE(ReplaceFileContents(path, "old content").Ok());

  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const ReplaceFileResult result = ReplaceFileContents(path, std::string(4096, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(result.stage, ReplaceFileStage::kWrite);
  EXPECT_EQ(ReadFile(path), "old content");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder())) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"settings.mxml"});
}

// Whether another holder could take the lock of `path` in `mode` right now.
bool LockIsFree(const std::string& path, int mode) {
  FileDescriptor probe(::open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC));
  return probe.IsOpen() && ::flock(probe.Get(), mode | LOCK_NB) == 0;
}

TEST_F(FileToolkitTest, AFileLockKeepsOtherHoldersOutUntilItGoes) {
  const std::string path = PathOf("settings.mxml");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  {
    FileLock writer;
    ASSERT_EQ(writer.Acquire(path, FileLock::Mode::Exclusive, false), 0);
    EXPECT_EQ(ModeOf(path + ".lock"), 0644u & ~mask);
    EXPECT_FALSE(LockIsFree(path, LOCK_SH));
  }
  EXPECT_TRUE(LockIsFree(path, LOCK_EX));
  {
    FileLock first;
    FileLock second;
    ASSERT_EQ(first.Acquire(path, FileLock::Mode::Shared, false), 0);
    ASSERT_EQ(second.Acquire(path, FileLock::Mode::Shared, false), 0);
    EXPECT_TRUE(LockIsFree(path, LOCK_SH));
    EXPECT_FALSE(LockIsFree(path, LOCK_EX));
  }
  FileLock hive;
  ASSERT_EQ(hive.Acquire(PathOf("HKCU.reg"), FileLock::Mode::Exclusive, true), 0);
  EXPECT_EQ(ModeOf(PathOf("HKCU.reg.lock")), 0600u);
  FileLock nowhere;
  EXPECT_EQ(nowhere.Acquire(PathOf("missing/settings.mxml"), FileLock::Mode::Exclusive, false), ENOENT);
}

// Through links the lock is that of the file they lead to: writers reaching one shared
// file by two links keep each other out, and Target() names the file to replace.
TEST_F(FileToolkitTest, AFileLockThroughALinkIsTheLockOfTheFileItLeadsTo) {
  fs::create_directories(Folder() / "shared");
  const std::string shared = PathOf("shared/settings.mxml");
  WriteFile(shared, "shared");
  fs::create_symlink(shared, PathOf("first.mxml"));
  fs::create_symlink("shared/settings.mxml", PathOf("second.mxml"));
  FileLock first;
  ASSERT_EQ(first.Acquire(PathOf("first.mxml"), FileLock::Mode::Exclusive, false), 0);
  EXPECT_EQ(first.Target(), shared);
  EXPECT_FALSE(LockIsFree(shared, LOCK_SH));
  EXPECT_FALSE(fs::exists(PathOf("first.mxml.lock")));
  FileLock second;
  EXPECT_EQ(second.Acquire(PathOf("second.mxml"), FileLock::Mode::Exclusive, false, 0), ETIMEDOUT);
  EXPECT_EQ(second.Acquire(PathOf("second.mxml"), FileLock::Mode::Shared, false, 0), ETIMEDOUT);
  // A plain file is its own target; links that lead round are refused.
  FileLock plain;
  ASSERT_EQ(plain.Acquire(PathOf("plain.mxml"), FileLock::Mode::Exclusive, false), 0);
  EXPECT_EQ(plain.Target(), PathOf("plain.mxml"));
  fs::create_symlink(PathOf("round2"), PathOf("round1"));
  fs::create_symlink(PathOf("round1"), PathOf("round2"));
  FileLock round;
  EXPECT_EQ(round.Acquire(PathOf("round1"), FileLock::Mode::Exclusive, false), ELOOP);
}

// A bounded wait gives up with ETIMEDOUT while another holder keeps the lock.
TEST_F(FileToolkitTest, ABoundedWaitForAFileLockEndsWithATimeout) {
  const std::string path = PathOf("HKLM.reg");
  FileLock exclusive;
  FileLock shared;
  {
    FileLock holder;
    ASSERT_EQ(holder.Acquire(path, FileLock::Mode::Exclusive, true), 0);
    EXPECT_EQ(exclusive.Acquire(path, FileLock::Mode::Exclusive, true, 20), ETIMEDOUT);
    EXPECT_EQ(shared.Acquire(path, FileLock::Mode::Shared, true, 0), ETIMEDOUT);
  }
  // The waiter that gave up lets the lock go as soon as it gets it: it keeps nobody out.
  EXPECT_EQ(shared.Acquire(path, FileLock::Mode::Shared, true, 5000), 0);
  EXPECT_EQ(exclusive.Acquire(path, FileLock::Mode::Exclusive, true, 0), ETIMEDOUT) << "a shared holder keeps writers out";
}

size_t EntriesOf(const char* folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

// A holder in another process that never lets go: every wait for its lock runs out, and
// the waits of this process, one after the other and from several threads at once, all
// share one waiting thread and descriptor per mode instead of leaving one behind each.
TEST_F(FileToolkitTest, WaitsThatRunOutOnAHeldLockLeaveOneWaiterPerMode) {
  const std::string path = PathOf("HKCU.reg");
  {
    test_support::LockHolder holder(path);
    ASSERT_TRUE(holder.Held());
    // ThreadSanitizer's runtime starts a thread of its own with the process's first one:
    // let that happen before the count.
    std::thread([] {}).join();
    const size_t threads = EntriesOf("/proc/self/task");
    const size_t descriptors = EntriesOf("/proc/self/fd");
    for (int i = 0; i < 20; ++i) {
      FileLock lock;
      EXPECT_EQ(lock.Acquire(path, i % 2 == 0 ? FileLock::Mode::Exclusive : FileLock::Mode::Shared, true, 1),
                ETIMEDOUT);
    }
    std::vector<std::thread> waiters;
    for (int t = 0; t < 6; ++t) {
      waiters.emplace_back([&path, t] {
        for (int i = 0; i < 5; ++i) {
          FileLock lock;
          EXPECT_EQ(lock.Acquire(path, (t + i) % 2 == 0 ? FileLock::Mode::Exclusive : FileLock::Mode::Shared, true, 2),
                    ETIMEDOUT);
        }
      });
    }
    for (std::thread& waiter : waiters) waiter.join();
    EXPECT_LE(EntriesOf("/proc/self/task"), threads + 2);
    EXPECT_LE(EntriesOf("/proc/self/fd"), descriptors + 2);
  }
  // Once the holder is gone, the lock is free for the next wait.
  FileLock after;
  EXPECT_EQ(after.Acquire(path, FileLock::Mode::Exclusive, true, 10000), 0);
}

// A child made by fork while a wait of its parent is pending has no thread of that wait:
// it waits for the lock on its own, and gets it once the holder is gone.
TEST_F(FileToolkitTest, AChildProcessWaitsForALockOnItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in the child of a multithreaded fork; tested in the "
                  "default build";
#endif
  const std::string path = PathOf("HKCR.reg");
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    FileLock held;
    const char result = held.Acquire(path, FileLock::Mode::Exclusive, true) == 0 ? 1 : 0;
    (void)!::write(ready[1], &result, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, 1);
  FileLock parent;
  EXPECT_EQ(parent.Acquire(path, FileLock::Mode::Exclusive, true, 1), ETIMEDOUT);  // its wait stays pending
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock own;
    ::_exit(own.Acquire(path, FileLock::Mode::Exclusive, true, 20000));
  }
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's wait ended with " << std::strerror(WEXITSTATUS(status));
}

// Several threads of one process wait for a lock at once while another process holds it:
// each gets it in turn once it is let go, none times out while it is passed along.
TEST_F(FileToolkitTest, WaitersOfOneProcessEachGetTheLockInTurn) {
  const std::string path = PathOf("HKLM.reg");
  constexpr int kThreads = 4;
  std::atomic<int> inside{0};
  std::atomic<int> granted{0};
  std::vector<std::thread> waiters;
  {
    test_support::LockHolder holder(path);
    ASSERT_TRUE(holder.Held());
    for (int t = 0; t < kThreads; ++t) {
      waiters.emplace_back([&] {
        FileLock lock;
        if (lock.Acquire(path, FileLock::Mode::Exclusive, true, 60000) != 0) return;
        EXPECT_EQ(inside.fetch_add(1), 0) << "an exclusive lock has one holder at a time";
        inside.fetch_sub(1);
        granted.fetch_add(1);
      });
    }
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(granted.load(), kThreads);
}

TEST_F(FileToolkitTest, AFileLockGoesWithAHolderThatWasKilled) {
  const std::string path = PathOf("settings.mxml");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FileLock held;
    if (held.Acquire(path, FileLock::Mode::Exclusive, false) != 0) ::_exit(1);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not take the lock";
  EXPECT_TRUE(LockIsFree(path, LOCK_EX));
}

}  // namespace
}  // namespace Platform
