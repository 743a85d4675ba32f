// The opening that starts a file anew and keeps the previous one as "<file>.1": which
// generation lands under which name, the names it refuses untouched, and the copy where
// the file system cannot swap names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>

#include "Platform/Files/FileDescriptor.h"
#include "Platform/Files/PrivateFile.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/RefusedSystemCall.h"
#include "tests/support/TempRoot.h"

namespace Platform {
namespace {

namespace fs = std::filesystem;
using test_support::ModeOf;
using test_support::ReadFile;
using test_support::WriteFile;

class KeptFileTest : public test_support::TempFolderTest {
 protected:
  std::string PathOf(const std::string& name) const { return (Folder() / name).string(); }

  // Opens and writes the text; false when either fails.
  static bool OpenAndWrite(const std::string& path, const std::string& text) {
    FileDescriptor file = OpenOwnFileKeepingPrevious(path);
    return file.IsOpen() && WriteAll(file.Get(), text);
  }
};

TEST_F(KeptFileTest, EachOpeningKeepsThePreviousFileAndReplacesTheOlderOne) {
  const std::string path = PathOf("trace.txt");
  ASSERT_TRUE(OpenAndWrite(path, "first\n"));
  EXPECT_EQ(ReadFile(path), "first\n");
  EXPECT_FALSE(fs::exists(path + ".1")) << "a first opening makes only the file";
  EXPECT_EQ(ModeOf(path), 0600u);

  ASSERT_TRUE(OpenAndWrite(path, "second\n"));
  EXPECT_EQ(ReadFile(path + ".1"), "first\n");
  EXPECT_EQ(ReadFile(path), "second\n");

  ASSERT_TRUE(OpenAndWrite(path, "third\n"));
  EXPECT_EQ(ReadFile(path + ".1"), "second\n");
  EXPECT_EQ(ReadFile(path), "third\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path + ".1"), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 2) << "two generations at most";
}

TEST_F(KeptFileTest, AKeptFileWithoutACurrentOneStaysUntilTheNextOpening) {
  const std::string path = PathOf("trace.txt");
  WriteFile(path + ".1", "kept\n");
  ASSERT_TRUE(OpenAndWrite(path, "new\n"));
  EXPECT_EQ(ReadFile(path + ".1"), "kept\n");
  EXPECT_EQ(ReadFile(path), "new\n");
}

// What either name may be instead of a plain file of this user. The opening refuses
// before it moves anything: both names, and what a link leads to, stay as they were.
TEST_F(KeptFileTest, ALinkAFifoAFolderOrAnotherUsersFileUnderEitherNameIsRefusedAndLeftAsItWas) {
  enum class Kind {
    LinkToAFile,
    DanglingLink,
    Fifo,
    Folder,
    AnotherUsersFile,
    SecondNameOfTheOther,
    SecondNameOfAFile,
  };
  const struct {
    const char* label;
    Kind kind;
    int error;
  } kCases[] = {
      {"a link to a file", Kind::LinkToAFile, ELOOP},
      {"a link to nothing yet", Kind::DanglingLink, ELOOP},
      {"a FIFO", Kind::Fifo, EPERM},
      {"a folder", Kind::Folder, EISDIR},
      {"another user's file", Kind::AnotherUsersFile, EPERM},
      {"a second name of the other's file", Kind::SecondNameOfTheOther, EPERM},
      {"a second name of another of the user's files", Kind::SecondNameOfAFile, EPERM},
  };
  const bool root = ::geteuid() == 0;
  int made = 0;
  for (const auto& c : kCases) {
    if (c.kind == Kind::AnotherUsersFile && !root) continue;  // giving a file away needs root
    for (const bool plantedIsKept : {false, true}) {
      for (const bool otherExists : {true, false}) {
        if (c.kind == Kind::SecondNameOfTheOther && !otherExists) continue;
        SCOPED_TRACE(std::string(c.label) + (plantedIsKept ? " as <file>.1" : " as <file>") +
                     (otherExists ? ", the other name a file" : ", the other name free"));
        const fs::path folder = Folder() / std::to_string(++made);
        fs::create_directory(folder);
        const std::string path = (folder / "trace.txt").string();
        const std::string planted = plantedIsKept ? path + ".1" : path;
        const std::string other = plantedIsKept ? path : path + ".1";
        if (otherExists) WriteFile(other, "other's lines\n");
        switch (c.kind) {
          case Kind::LinkToAFile:
            WriteFile(folder / "target", "target\n");
            fs::create_symlink(folder / "target", planted);
            break;
          case Kind::DanglingLink:
            fs::create_symlink(folder / "absent", planted);
            break;
          case Kind::Fifo:
            ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0);
            break;
          case Kind::Folder:
            fs::create_directory(planted);
            break;
          case Kind::AnotherUsersFile:
            WriteFile(planted, "theirs\n");
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
            break;
          case Kind::SecondNameOfTheOther:
            fs::create_hard_link(other, planted);
            break;
          case Kind::SecondNameOfAFile:
            WriteFile(folder / "notes", "the user's notes\n");
            fs::create_hard_link(folder / "notes", planted);
            break;
        }
        const std::string before = test_support::FolderSnapshot(folder);
        errno = 0;
        EXPECT_FALSE(OpenOwnFileKeepingPrevious(path).IsOpen());
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(test_support::FolderSnapshot(folder), before);
      }
    }
  }
}

// On a file system that cannot swap two names in one step (the call answers EINVAL),
// the previous file is copied instead; a file larger than one read shows the whole of it
// arrives.
TEST_F(KeptFileTest, WhereNamesCannotBeSwappedThePreviousFileIsCopied) {
  std::string previous;
  for (int line = 0; line < 5000; ++line) previous += "line " + std::to_string(line) + " of the lost session\n";
  for (const bool keptExists : {true, false}) {
    SCOPED_TRACE(keptExists ? "an older kept file" : "no kept file yet");
    const std::string path = PathOf(keptExists ? "replaced.txt" : "first-kept.txt");
    WriteFile(path, previous);
    if (keptExists) WriteFile(path + ".1", "older\n");
    const int result = test_support::InChildRefusing(SYS_renameat2, EINVAL, [&] { return OpenAndWrite(path, "new\n"); });
    if (result == test_support::kCannotRefuseCall) GTEST_SKIP() << "no system call can be refused here";
    ASSERT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path + ".1"), previous);
    EXPECT_EQ(ReadFile(path), "new\n");
    if (!keptExists) {
      EXPECT_EQ(ModeOf(path + ".1"), 0600u);
    }
  }
}

}  // namespace
}  // namespace Platform
