// The module's description and version, the system facts of the log header, and the
// program path and file version helpers.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/BasicLib/LoggingTestSupport.h"
#include "BasicLib/MException.h"
#include "BasicLib/MModuleVersion.h"
#include "tests/BasicLib/MStringPrinter.h"
#include "Platform/Text/StringTable.h"

// posix_spawn takes the child's environment as an argument; passing this one hands on the variable
// that LongPathIsWhole sets.
extern char** environ;

namespace {

using logging_test::Utf8;

// Asks the kernel for the program's path, as a yardstick independent of GetModuleFilePath. Gives
// an empty string when the link cannot be read.
std::string SelfPath() {
  std::vector<char> buffer(1 << 16);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink does not terminate its result, so the returned length has to bound the string.
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// The single error of a raised chain, or null when nothing was raised.
std::unique_ptr<MError> Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const MException& e) {
    // The caught chain ends with this handler, so the caller gets a clone of its own. A chain of
    // any other length fails the test and yields null.
    if (e.GetErrorCount() == 1) return std::unique_ptr<MError>(e.GetError(0)->Clone());
    ADD_FAILURE() << "chain of " << e.GetErrorCount();
  }
  return nullptr;
}

TEST(ModuleVersionTest, StampedProgramGivesItsDescriptionAndVersion) {
#ifndef LOCALISER_STAMPED_VERSION
  GTEST_SKIP() << "this test program carries no version record";
#else
  MString description, version;
  MModuleVersion::GetProductAndVersion(nullptr, &description, &version);
  EXPECT_EQ(description, MString(u"Localiser BasicLib tests"));
  EXPECT_EQ(Utf8(version), LOCALISER_STAMPED_VERSION);

  // Any address inside the program names the program.
  MString again;
  // The function's address serves merely as a location inside this program.
  MModuleVersion::GetProductAndVersion(reinterpret_cast<const void*>(&SelfPath), &again, &version);
  EXPECT_EQ(again, description);

  // So does the program's module handle, which start-up code holds as its instance.
  again = MString();
  MModuleVersion::GetProductAndVersion(Platform::ProgramModule(), &again, &version);
  EXPECT_EQ(again, description);
#endif
}

TEST(ModuleVersionTest, FailuresRaiseTheirCodes) {
  MString text;
  uint32_t count = 0;
  // Each case passes null for one output and a valid pointer for the other, so the expected code
  // can only stem from that one argument.
  const std::pair<std::function<void()>, const char16_t*> nullCases[] = {
      {[&] { MModuleVersion::GetProductAndVersion(nullptr, nullptr, &text); },
       u"MModuleVersion.GetProductAndVersion:NullPointer"},
      {[&] { MModuleVersion::GetProductAndVersion(nullptr, &text, nullptr); },
       u"MModuleVersion.GetProductAndVersion:NullPointer"},
      {[&] { MModuleVersion::GetSystemInfo(nullptr, &count); }, u"MModuleVersion.GetSystemInfo:NullPointer"},
      {[&] { MModuleVersion::GetSystemInfo(&text, nullptr); }, u"MModuleVersion.GetSystemInfo:NullPointer"},
      {[&] { MModuleVersion::GetWindowsVersionInfo(&text, nullptr); },
       u"MModuleVersion.GetWindowsVersionInfo:NullPointer"},
  };
  for (const auto& [call, code] : nullCases) {
    const auto error = Raised(call);
    // Must stop the test here, because the next line dereferences the error.
    ASSERT_NE(error, nullptr) << Utf8(code);
    EXPECT_EQ(error->GetCode(), MString(code));
  }

  // The C library carries no version record.
  MString version;
  const auto error = Raised([&] {
    MModuleVersion::GetProductAndVersion(reinterpret_cast<const void*>(&::getpid), &text, &version);
  });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->GetCode(), MString(u"MModuleVersion.GetProductAndVersion:GetFileVersionInfoSize"));
  EXPECT_EQ(error->GetParameters().at(u"winErrorCode"), MString(u"1813"));
}

TEST(ModuleVersionTest, SystemFactsForTheHeader) {
  MString architecture;
  uint32_t processors = 0;
  MModuleVersion::GetSystemInfo(&architecture, &processors);
  // Counts the processors online now, not those configured.
  EXPECT_EQ(processors, static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  // On other machines the architecture name goes unchecked.
  if (std::string(names.machine) == "x86_64") {
    EXPECT_EQ(architecture, MString(u"x64"));
  }

  MString version, servicePack;
  MModuleVersion::GetWindowsVersionInfo(&version, &servicePack);
  unsigned major = 0, minor = 0;
  // Takes the first two numbers of the kernel release: "6.1.0-13" gives 6 and 1, so the expected
  // version is "6.1".
  ASSERT_EQ(std::sscanf(names.release, "%u.%u", &major, &minor), 2);
  EXPECT_EQ(Utf8(version), std::to_string(major) + "." + std::to_string(minor));
  EXPECT_EQ(servicePack, MString(u"0.0"));
}

TEST(FileVersionStringTest, StampedProgramAndFilesWithoutRecord) {
  MString version(u"untouched");
  // A null path, a missing file and a readable file without a record must each return false and
  // leave version alone, which the comparison after them confirms.
  EXPECT_FALSE(GetFileVersionString(nullptr, version));
  EXPECT_FALSE(GetFileVersionString(u"/nonexistent/program", version));
  EXPECT_FALSE(GetFileVersionString(u"/proc/self/status", version));
  EXPECT_EQ(version, MString(u"untouched"));
#ifdef LOCALISER_STAMPED_VERSION
  MString path;
  ASSERT_TRUE(GetModuleFilePath(path));
  ASSERT_TRUE(GetFileVersionString(path.GetString(), version));
  EXPECT_EQ(Utf8(version), LOCALISER_STAMPED_VERSION);
#endif
}

TEST(ModuleFilePathTest, IsTheRunningProgram) {
  MString path;
  ASSERT_TRUE(GetModuleFilePath(path));
  EXPECT_EQ(Utf8(path), SelfPath());
}

// Run in a copy of this program placed under a deep folder: the path must come whole.
// Run only by LongPathIsWhole, in a copy of this program under a long path.
TEST(ModuleFilePathTest, DISABLED_ChildReportsItsWholePath) {
  const char* expected = std::getenv("LOCALISER_TEST_EXPECTED_MODULE_PATH");
  // Running this test by hand without the variable fails here.
  ASSERT_NE(expected, nullptr);
  MString path;
  ASSERT_TRUE(GetModuleFilePath(path));
  EXPECT_EQ(Utf8(path), expected);
}

class LongPathTest : public logging_test::TempRootTest {};

TEST_F(LongPathTest, LongPathIsWhole) {
  // Each round adds 61 characters, a separator and 60 letters: a root of 20 characters ends at 630
  // after ten rounds. Short components keep every single name within usual file system limits
  // while the whole path grows.
  std::filesystem::path folder = Root();
  while (folder.string().size() < 600) folder /= std::string(60, 'd');
  std::filesystem::create_directories(folder);
  const std::filesystem::path copy = folder / "module_path_probe";
  // A real copy is needed, since a symbolic link would be resolved and report the original path.
  std::filesystem::copy_file(SelfPath(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  // Without this check a short path could pass and prove nothing.
  ASSERT_GT(copy.string().size(), 260u);

  const std::string program = copy.string();
  const std::string filter = "--gtest_filter=ModuleFilePathTest.DISABLED_ChildReportsItsWholePath";
  const std::string alsoDisabled = "--gtest_also_run_disabled_tests";
  // Both options are needed: with the filter alone the child would skip the disabled test and
  // still exit with 0. The strings behind these pointers must live until the spawn returns.
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(filter.c_str()),
                  const_cast<char*>(alsoDisabled.c_str()), nullptr};
  ASSERT_EQ(setenv("LOCALISER_TEST_EXPECTED_MODULE_PATH", program.c_str(), 1), 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // Removed before the result is checked, so a failed spawn does not leave the variable to later
  // tests.
  unsetenv("LOCALISER_TEST_EXPECTED_MODULE_PATH");
  // posix_spawn returns the error number itself instead of setting errno.
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status means something only after a normal exit; a crash of the child ends here.
  ASSERT_TRUE(WIFEXITED(status));
  // The child's own expectations reach this test only through its exit code, which is 0 when they
  // held.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
