/*
 * Checks that a named lock gives a driver class to one holder at a time, between objects in one
 * process and between processes. The tests go through ClaimResult, which turns a claim into a
 * string that can be compared: the outermost error code, or an empty string on success. A claim
 * involves a guard lock and a state lock, both backed by files in the run folder under the test's
 * root, so the tests hold, inspect or obstruct those files to force a particular outcome. A
 * refused object stays usable and can claim again once the obstacle is gone.
 */
#include "DeviceDriver/cGlobalLock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "Platform/Ipc/NamedLock.h"
#include "Platform/Text/Utf.h"
#include "tests/support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

// The two names become the front of the codes compared below, as in
// "MOcmmDriver.ConnectToDevice:DriverInUse".
MDiagnosticsLocation& ConnectLocation() {
  static MDiagnosticsLocation location("MOcmmDriver", "ConnectToDevice");
  return location;
}

// The outermost code that Claim raised, "" when it succeeded.
std::string ClaimResult(cGlobalLock& lock) {
  try {
    lock.Claim(ConnectLocation(), &lock);
  } catch (const MException& e) {
    // The outermost error is the last one in the exception, so with a single error this reads
    // index 0.
    return Platform::Utf16ToUtf8(e.GetError(e.GetErrorCount() - 1)->GetCode().Str());
  }
  return "";
}

const std::string kInUse = "MOcmmDriver.ConnectToDevice:DriverInUse";
const std::string kLockFile = "MOcmmDriver.ConnectToDevice:OpenLockFile";

// The runtime folder, where the lock files live, under a fresh root per test.
class GlobalLockTest : public test_support::TempRootTest {};

TEST_F(GlobalLockTest, SecondObjectOfTheClassIsRefusedUntilTheFirstReleases) {
  cGlobalLock first(u"MOcmmDriver");
  cGlobalLock second(u"MOcmmDriver");
  cGlobalLock other(u"MOptotrakDriver");

  EXPECT_EQ(ClaimResult(first), "");
  EXPECT_EQ(ClaimResult(second), kInUse);
  EXPECT_FALSE(second.IsOwned());
  EXPECT_EQ(ClaimResult(other), "") << "another driver class is not affected";

  // Claiming again keeps the claim; releasing an unowned lock does nothing.
  EXPECT_EQ(ClaimResult(first), "");
  // If a release by a non-owner freed the class, the next claim by second would succeed instead of
  // reporting DriverInUse.
  second.Release();
  EXPECT_EQ(ClaimResult(second), kInUse);

  first.Release();
  EXPECT_FALSE(first.IsOwned());
  EXPECT_EQ(ClaimResult(second), "");
  EXPECT_EQ(ClaimResult(first), kInUse);
}

TEST_F(GlobalLockTest, DestroyedHolderLetsTheLockGo) {
  // Declared outside the inner block so that it outlives the holder and can try both before and
  // after the holder's destructor runs.
  cGlobalLock later(u"MOcmmDriver");
  {
    cGlobalLock holder(u"MOcmmDriver");
    ASSERT_EQ(ClaimResult(holder), "");
    EXPECT_EQ(ClaimResult(later), kInUse);
  }
  EXPECT_EQ(ClaimResult(later), "");
}

TEST_F(GlobalLockTest, ObjectNamesFollowTheClassNameAndAreCut) {
  EXPECT_EQ(cGlobalLock::GuardName(u"MOcmmDriver"), MString(u"__cGlobalLock_access_guard_MOcmmDriver"));
  EXPECT_EQ(cGlobalLock::StateName(u"MOcmmDriver"), MString(u"__cGlobalLock_state_MOcmmDriver"));
  // The guard prefix has 27 characters and the state prefix 20, so the full names would be 327 and
  // 320 long; both must come out at 259.
  const MString longName(std::u16string(300, u'D'));
  EXPECT_EQ(cGlobalLock::GuardName(longName).GetLength(), 259);
  EXPECT_EQ(cGlobalLock::StateName(longName).GetLength(), 259);

  cGlobalLock named(u"MOcmmDriver");
  ASSERT_EQ(ClaimResult(named), "");
  EXPECT_TRUE(fs::exists(Root() / "run" / "__cGlobalLock_state_MOcmmDriver"));
  EXPECT_TRUE(fs::exists(Root() / "run" / "__cGlobalLock_access_guard_MOcmmDriver"));
}

// Another holder of the guard (a claim or release under way elsewhere that does not end)
// makes the claim give up after the guard wait, without taking the lock.
TEST_F(GlobalLockTest, GuardHeldElsewhereMakesTheClaimFailAfterItsWait) {
  // Built from the same name that the claim uses, so the two compete for one guard although they
  // live in the same process.
  Platform::NamedLock guard(Platform::Utf16ToUtf8(cGlobalLock::GuardName(u"MOcmmDriver").Str()));
  ASSERT_TRUE(guard.TryLock());
  cGlobalLock blocked(u"MOcmmDriver");
  EXPECT_EQ(ClaimResult(blocked), kInUse);
  EXPECT_FALSE(blocked.IsOwned());

  guard.Unlock();
  EXPECT_EQ(ClaimResult(blocked), "") << "the state lock was taken by the failed claim";
  EXPECT_TRUE(blocked.IsOwned());
}

TEST_F(GlobalLockTest, ClassNameThatCannotNameAFileCanNeverBeClaimed) {
  cGlobalLock bad(u"../escape");
  EXPECT_EQ(ClaimResult(bad), kLockFile);
  // The second attempt must give the same code, which shows that the first failure left nothing
  // behind that changes the result.
  EXPECT_EQ(ClaimResult(bad), kLockFile);
  EXPECT_FALSE(bad.IsOwned());
  EXPECT_FALSE(fs::exists(Root() / "escape"));
}

// A lock file that cannot be made is no other user of the device: its own error names the
// file and the reason, and once the user has mended it the next claim succeeds.
TEST_F(GlobalLockTest, ALockFileThatCannotBeMadeIsNamedAndNotTakenForAHolder) {
  const fs::path run = Root() / "run";
  const struct {
    const char* label;
    fs::path blocked;   // made a folder (or, for the runtime folder, a file)
    fs::path named;
    const char* winErrorCode;
  } kCases[] = {
      {"a folder where the guard's file goes", run / "__cGlobalLock_access_guard_MOcmmDriver",
       run / "__cGlobalLock_access_guard_MOcmmDriver", "5"},
      {"a folder where the state's file goes", run / "__cGlobalLock_state_MOcmmDriver",
       run / "__cGlobalLock_state_MOcmmDriver", "5"},
      {"a file where the runtime folder goes", run, run, "3"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(run);
    // Here the path to block is the run folder itself, so a plain file takes its place. In the
    // other cases create_directories also makes the run folder as the parent.
    if (c.blocked == run) {
      std::ofstream(run) << "x";
    } else {
      fs::create_directories(c.blocked);
    }
    cGlobalLock lock(u"MOcmmDriver");
    try {
      lock.Claim(ConnectLocation(), &lock);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "claimed";
    } catch (const MException& e) {
      ASSERT_EQ(e.GetErrorCount(), 1);
      const MError& error = *e.GetError(0);
      EXPECT_EQ(Platform::Utf16ToUtf8(error.GetCode().Str()), kLockFile);
      EXPECT_EQ(Platform::Utf16ToUtf8(error.GetParameters().at(MString(u"fileName")).Str()), c.named.string());
      EXPECT_EQ(Platform::Utf16ToUtf8(error.GetParameters().at(MString(u"winErrorCode")).Str()), c.winErrorCode);
    }
    EXPECT_FALSE(lock.IsOwned());
    fs::remove_all(run);
    // The same object is used again, and since the run folder has just been deleted, the claim has
    // to make it anew.
    EXPECT_EQ(ClaimResult(lock), "") << "mended";
    lock.Release();
  }
}

TEST_F(GlobalLockTest, HolderInAnotherProcessBlocksTheClassUntilItIsKilled) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    cGlobalLock holder(u"MOcmmDriver");
    // The child leaves through _exit, which skips destructors and exit handlers, so it doesn't
    // tear down the fixture it shares with the parent after the fork.
    if (!ClaimResult(holder).empty()) ::_exit(2);
    const char ready = 'k';
    if (::write(pipeEnds[1], &ready, 1) != 1) ::_exit(3);
    // The child never gets to destroy its holder, so only the end of the process can free the
    // lock.
    for (;;) ::pause();
  }
  ::close(pipeEnds[1]);
  pollfd fd{pipeEnds[0], POLLIN, 0};
  char ready = 0;
  // Waits at most 20 seconds. The parent has closed its own write end, so a child that exits early
  // causes end of file: read returns 0 and claimed is false instead of the test hanging.
  const bool claimed = ::poll(&fd, 1, 20000) == 1 && ::read(pipeEnds[0], &ready, 1) == 1;
  ::close(pipeEnds[0]);

  cGlobalLock mine(u"MOcmmDriver");
  cGlobalLock other(u"MOptotrakDriver");
  // Results are stored and checked later, because a failing assertion at this point would leave
  // the test with the child still running.
  const std::string whileHeld = ClaimResult(mine);
  const std::string otherClass = ClaimResult(other);
  ::kill(child, SIGKILL);
  int status = 0;
  // The child must be reaped before the last claim; kill only sends the signal and doesn't wait
  // for the process to end.
  ASSERT_EQ(::waitpid(child, &status, 0), child);

  ASSERT_TRUE(claimed) << "the child could not claim the lock";
  EXPECT_EQ(whileHeld, kInUse);
  EXPECT_EQ(otherClass, "");
  EXPECT_EQ(ClaimResult(mine), "") << "a killed holder's lock is free again";
}

}  // namespace
