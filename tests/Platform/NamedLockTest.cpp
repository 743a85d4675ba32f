/*
 * Checks that two lock objects of one name exclude each other and that a lock which cannot be used
 * reports a path and an errno value. Lock files are expected in the "run" folder of the fixture's
 * temporary root.
 */
#include "Platform/Ipc/NamedLock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "Platform/Threads/Event.h"
#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;

class NamedLockTest : public test_support::TempRootTest {};

TEST_F(NamedLockTest, TwoLocksOfOneNameExcludeEachOther) {
  NamedLock first("guard");
  NamedLock second("guard");
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(first.Path(), (Root() / "run" / "guard").string());
  EXPECT_EQ(first.Lock(kInfinite), NamedLock::Result::Acquired);
  // Both objects belong to the same thread, so the exclusion has to hold between objects, not just
  // between threads or processes.
  EXPECT_FALSE(second.TryLock());
  EXPECT_EQ(second.Lock(10), NamedLock::Result::Timeout);
  first.Unlock();
  EXPECT_EQ(second.Lock(5000), NamedLock::Result::Acquired);
  EXPECT_EQ(second.Error(), 0);
}

// An unusable lock tells which file and why, for its user to report.
TEST_F(NamedLockTest, AnUnusableLockNamesItsFileAndTheReason) {
  const fs::path run = Root() / "run";
  fs::create_directories(run / "folder");
  NamedLock folder("folder");
  EXPECT_FALSE(folder.IsValid());
  EXPECT_EQ(folder.Path(), (run / "folder").string());
  EXPECT_EQ(folder.Error(), EISDIR);
  EXPECT_EQ(folder.Lock(10), NamedLock::Result::Failed);
  EXPECT_FALSE(folder.TryLock());

  NamedLock refused("../escape");
  EXPECT_FALSE(refused.IsValid());
  // A refused name comes back as given, not joined to the run folder.
  EXPECT_EQ(refused.Path(), "../escape");
  EXPECT_EQ(refused.Error(), EINVAL);

  fs::remove_all(run);
  std::ofstream(run) << "not a folder";
  NamedLock noFolder("guard");
  EXPECT_FALSE(noFolder.IsValid());
  // Here the path is that of the plain file standing where the folder should be, not of the lock
  // inside it.
  EXPECT_EQ(noFolder.Path(), run.string());
  EXPECT_EQ(noFolder.Error(), ENOTDIR);
}

}  // namespace
}  // namespace Platform
