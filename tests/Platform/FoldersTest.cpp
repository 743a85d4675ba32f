/*
 * Checks which path each folder function returns for a given set of environment variables, that
 * the folders really get made with mode 0700, and what callers see when one can't be. The fixture
 * starts each of its tests with the variables unset; a test then sets the ones it needs with plain
 * `setenv` and relies on the fixture to put the old values back. The table of folder functions is
 * shared by the test with a good root and the one with an unusable root, so a folder added there
 * is covered in both.
 */
#include "Platform/Files/Folders.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;

// A test that sets a variable missing from this list would leak it into later tests, because
// `setenv` is called directly and only these names are restored.
const char* const kVariables[] = {"LOCALISER_ROOT", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"};

// Clears the variables the folders depend on and restores them afterwards; `base_` is a
// fresh folder to point them at.
class SpecialFoldersTest : public test_support::TempFolderTest {
 protected:
  SpecialFoldersTest() {
    for (const char* name : kVariables) cleared_.push_back(std::make_unique<test_support::ScopedEnv>(name, std::nullopt));
  }

  // The `ASSERT` leaves only this helper, so the calling test goes on with its next check. The
  // mask drops the file type bits and the comparison is exact: 0750 fails, and so does 0500.
  static void ExpectPrivateFolder(const std::string& path) {
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << path;
  }

  std::vector<std::unique_ptr<test_support::ScopedEnv>> cleared_;
  // Set before the constructor body runs, so `Folder()` is called while the variables still have
  // their original values.
  const std::string base_ = Folder().string();
};

struct FolderCase {
  const char* label;
  std::function<std::string()> get;
  const char* underRoot;
};

// Gives `LogsFolder` the shape without arguments that `FolderCase::get` needs.
std::string CompanyLogs() { return LogsFolder("Zelto"); }

const FolderCase kFolders[] = {
    {"registry", RegistryFolder, "registry"},
    {"data", CommonDataFolder, "data"},
    {"logs", CompanyLogs, "data/Zelto/Logs"},
    {"runtime", RuntimeFolder, "run"},
    {"temp", TempFolder, "temp"},
    {"appdata", UserApplicationDataFolder, "appdata"},
    {"programs", ProgramFilesFolder, "programs"},
    {"shared", [] { return SharedComponentsFolder(false); }, "programs/shared"},
    {"shared32", [] { return SharedComponentsFolder(true); }, "programs/shared32"},
};

TEST_F(SpecialFoldersTest, EverythingLivesBelowTheRootWhenOneIsSet) {
  const std::string root = base_ + "/deep/root";
  setenv("LOCALISER_ROOT", (root + "//").c_str(), 1);  // trailing slashes do not show
  setenv("XDG_CONFIG_HOME", (base_ + "/ignored").c_str(), 1);
  EXPECT_EQ(DataRoot(), root);
  // Only `DataRoot` has run so far, so it has made the missing parent itself, and the parent must
  // be as private as the root.
  ExpectPrivateFolder(base_ + "/deep");
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(c.label);
    const std::string expected = root + "/" + c.underRoot;
    EXPECT_EQ(c.get(), expected);
    ExpectPrivateFolder(expected);
  }
  // The root wins over `XDG_CONFIG_HOME`, and the folder that variable names isn't even created.
  EXPECT_FALSE(fs::exists(base_ + "/ignored"));
}

TEST_F(SpecialFoldersTest, XdgFoldersWithoutARoot) {
  setenv("LOCALISER_ROOT", "", 1);  // empty counts as unset
  setenv("HOME", (base_ + "/home").c_str(), 1);
  // The trailing slash must not show up as a double one in the registry and appdata paths below.
  setenv("XDG_CONFIG_HOME", (base_ + "/config/").c_str(), 1);
  setenv("XDG_DATA_HOME", (base_ + "/data").c_str(), 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);  // relative: ignored
  setenv("XDG_RUNTIME_DIR", (base_ + "/run").c_str(), 1);
  setenv("TMPDIR", (base_ + "/tmp/").c_str(), 1);
  EXPECT_EQ(DataRoot(), "");
  EXPECT_EQ(RegistryFolder(), base_ + "/config/localiser/registry");
  EXPECT_EQ(CommonDataFolder(), base_ + "/data/localiser");
  EXPECT_EQ(LogsFolder("Zelto"), base_ + "/data/localiser/Zelto/Logs");
  EXPECT_EQ(RuntimeFolder(), base_ + "/run/localiser");
  // `TMPDIR` is used as it is, with no `localiser` folder below it, unlike the runtime folder.
  EXPECT_EQ(TempFolder(), base_ + "/tmp");
  EXPECT_EQ(UserApplicationDataFolder(), base_ + "/config/localiser/appdata");
  EXPECT_EQ(ProgramFilesFolder(), base_ + "/home/.local/lib/localiser");
  ExpectPrivateFolder(base_ + "/config/localiser/registry");
  ExpectPrivateFolder(base_ + "/data/localiser/Zelto/Logs");
  EXPECT_FALSE(fs::exists(base_ + "/home/.local/state"));
}

TEST_F(SpecialFoldersTest, DefaultsUnderHome) {
  setenv("HOME", (base_ + "/home").c_str(), 1);
  EXPECT_EQ(RegistryFolder(), base_ + "/home/.config/localiser/registry");
  EXPECT_EQ(CommonDataFolder(), base_ + "/home/.local/share/localiser");
  EXPECT_EQ(LogsFolder("Zelto"), base_ + "/home/.local/share/localiser/Zelto/Logs");
  EXPECT_EQ(UserApplicationDataFolder(), base_ + "/home/.config/localiser/appdata");
  EXPECT_EQ(SharedComponentsFolder(true), base_ + "/home/.local/lib/localiser/shared32");
  // The fixture has unset `TMPDIR`, which leaves the system's folder.
  EXPECT_EQ(TempFolder(), "/tmp");
}

TEST_F(SpecialFoldersTest, RuntimeFallbackIsAPrivateFolderInTmp) {
  const std::string expected = "/tmp/localiser-" + std::to_string(getuid());
  EXPECT_EQ(RuntimeFolder(), expected);
  struct stat st{};
  // This folder lies in the real `/tmp`, not below `base_`, and may remain from an earlier run.
  // `lstat` doesn't follow links, so a link under this name would fail the folder check.
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(SpecialFoldersTest, AFolderThatCannotBeMadeGivesAnEmptyPath) {
  const std::string file = base_ + "/file";
  std::ofstream(file) << "x";
  setenv("LOCALISER_ROOT", file.c_str(), 1);
  EXPECT_EQ(DataRoot(), "");
  // An unusable root gives no fallback: runtime and temp, which have defaults in `/tmp` when no
  // root is set, come back empty too.
  for (const FolderCase& c : kFolders) EXPECT_EQ(c.get(), "") << c.label;
  EXPECT_FALSE(MakeFolders(file));
  EXPECT_FALSE(MakeFolders(""));
  EXPECT_TRUE(MakeFolders(base_ + "/a/b/c"));
}

// Why a folder could not be had stays on the thread for the caller to report: the folder
// that failed and the errno value of that step.
TEST_F(SpecialFoldersTest, TheLastFolderFailureNamesTheFolderAndTheReason) {
  const std::string file = base_ + "/file";
  std::ofstream(file) << "x";
  setenv("LOCALISER_ROOT", file.c_str(), 1);
  const struct {
    const char* label;
    // True when the call failed; the lambdas bring an empty path and a false result to one form.
    std::function<bool()> fails;
    // The first step that failed, not the path asked for: making `file/a/b` reports `file/a`.
    std::string path;
    int error;
  } kCases[] = {
      {"a data root that is a file", [] { return CommonDataFolder().empty(); }, file + "/data", ENOTDIR},
      {"a file where the folder goes", [&] { return !MakeFolders(file); }, file, ENOTDIR},
      {"below a file", [&] { return !MakeFolders(file + "/a/b"); }, file + "/a", ENOTDIR},
      {"no path", [] { return !MakeFolders(""); }, "", 0},
  };
  for (const auto& c : kCases) {
    // Must come first and must stop the test, since `LastFolderFailure` would otherwise still
    // describe an earlier case.
    ASSERT_TRUE(c.fails()) << c.label;
    const FolderFailure failure = LastFolderFailure();
    EXPECT_EQ(failure.path, c.path) << c.label;
    EXPECT_EQ(failure.error, c.error) << c.label;
  }
  // A success leaves the last failure as it was, as a system's last error.
  ASSERT_TRUE(MakeFolders(base_ + "/fine"));
  EXPECT_EQ(LastFolderFailure().path, "");
  std::thread([] { EXPECT_EQ(LastFolderFailure().error, 0) << "each thread has its own"; }).join();
}

// The company's logs folder is answered when only its own folders cannot be made, so
// that the file written into it names the failure.
TEST_F(SpecialFoldersTest, LogsFolderBelowACompanyThatIsAFile) {
  setenv("LOCALISER_ROOT", base_.c_str(), 1);
  // The data folder has to exist before the next line, because `ofstream` creates a file but not
  // its parent folders.
  ASSERT_TRUE(MakeFolders(CommonDataFolder()));
  std::ofstream(base_ + "/data/Blocked") << "x";
  EXPECT_EQ(LogsFolder("Blocked"), base_ + "/data/Blocked/Logs");
  EXPECT_FALSE(fs::exists(base_ + "/data/Blocked/Logs"));
}

struct FolderOfCase {
  const char* path;
  const char* folder;
};

TEST(FolderOfTest, TheFolderPartOfAPath) {
  // Only the part after the last slash is cut: `a/b/` gives `a/b`, where POSIX `dirname` would
  // give `a`. A path without a slash, the empty one included, gives `.`, and a file directly below
  // the root keeps the slash.
  const FolderOfCase cases[] = {
      {"/a/b/file", "/a/b"}, {"/file", "/"}, {"file", "."}, {"a/file", "a"}, {"a/b/", "a/b"}, {"", "."},
  };
  for (const FolderOfCase& c : cases) EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
}

}  // namespace
}  // namespace Platform
