// Special folders under LOCALISER_ROOT, each ending with the separator.
#include <gtest/gtest.h>

#include <functional>

#include "tests/BasicLib/LoggingTestSupport.h"
#include "BasicLib/MException.h"
#include "BasicLib/MSpecialFolder.h"
#include "tests/BasicLib/MStringPrinter.h"

namespace {

using logging_test::Utf8;

// Gives the cases below the instance methods; the logs and temp folders are asked of
// MSpecialFolder directly.
MSpecialFolderImplementation& Folders() { return MSpecialFolder::GetImplementation(); }

class SpecialFolderTest : public logging_test::TempRootTest {};

// The getter is stored as a callable, so each folder is looked up inside the test's loop and a
// mismatch is reported with the name of its own case.
struct FolderCase {
  const char* name;
  std::function<MString()> get;
  const char* relative;  // below the root, separator included
};

TEST_F(SpecialFolderTest, FoldersLieUnderTheRootAndEndWithOneSeparator) {
  const FolderCase cases[] = {
      {"common data", [] { return Folders().GetCommonApplicationDataFolder(); }, "data/"},
      {"user data", [] { return Folders().GetApplicationDataFolder(); }, "appdata/"},
      {"program files", [] { return Folders().GetProgramFilesFolder(); }, "programs/"},
      {"program subfolder", [] { return Folders().GetProgramFilesSubfolder(u"Zelto"); }, "programs/Zelto/"},
      {"shared", [] { return Folders().GetSharedComponentsInstallationFolder(false); }, "programs/shared/"},
      {"shared 32", [] { return Folders().GetSharedComponentsInstallationFolder(true); }, "programs/shared32/"},
      {"shared subfolder", [] { return Folders().GetSharedComponentsInstallationFolder(u"Plenar", true); },
       "programs/shared32/Plenar/"},
      {"logs", [] { return MSpecialFolder::GetLogsFolder(u"Zelto"); }, "data/Zelto/Logs/"},
      {"temp", [] { return MSpecialFolder::GetTempFolder(); }, "temp/"},
  };
  for (const auto& c : cases) {
    // Whole strings are compared, so a missing separator fails just as a doubled one does. With
    // the root /tmp/r, the logs case has to give exactly /tmp/r/data/Zelto/Logs/.
    EXPECT_EQ(Utf8(c.get()), Root().string() + "/" + c.relative) << c.name;
  }
  // The logs folder is asked for to write into it.
  EXPECT_TRUE(std::filesystem::is_directory(LogsFolder()));
}

TEST_F(SpecialFolderTest, RootWithTrailingSeparatorGetsNoSecondOne) {
  // The last argument makes setenv replace a value that is already set; with 0 an earlier root
  // would stay and no trailing separator would be tested. The root /tmp/r/ must still give
  // /tmp/r/temp/ and not /tmp/r//temp/.
  setenv("LOCALISER_ROOT", (Root().string() + "/").c_str(), 1);
  EXPECT_EQ(Utf8(MSpecialFolder::GetLogsFolder(u"Zelto")), Root().string() + "/data/Zelto/Logs/");
  EXPECT_EQ(Utf8(MSpecialFolder::GetTempFolder()), Root().string() + "/temp/");
}

struct FailureCase {
  const char* name;
  std::function<void()> call;
  const char16_t* code;
  const char16_t* folderId;   // null: no parameters
  // Signed decimal text, compared as a string; not looked at when folderId is null.
  const char16_t* errorCode;
  bool namesFolder;           // "fileName": the folder below the file that could not be made
};

TEST_F(SpecialFolderTest, FolderThatCannotBeHadRaises) {
  // A root that is a file: no folder can be made below it.
  const auto file = Root() / "file";
  // The file has to exist before a folder is asked for: if the path were free, the folders could
  // be created there and nothing would be raised.
  logging_test::WriteFile(file, "x");
  setenv("LOCALISER_ROOT", file.c_str(), 1);

  // The logs case expects the same folder id as common data, 35, because data/Zelto/Logs/ lies
  // below data/ and that outer folder is what cannot be had.
  const FailureCase cases[] = {
      {"common data", [] { Folders().GetCommonApplicationDataFolder(); },
       u"MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"35", u"-2147467259", true},
      {"logs", [] { MSpecialFolder::GetLogsFolder(u"Zelto"); },
       u"MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"35", u"-2147467259", true},
      {"user data", [] { Folders().GetApplicationDataFolder(); },
       u"MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"26", u"-2147467259", true},
      {"shared 32", [] { Folders().GetSharedComponentsInstallationFolder(true); },
       u"MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"44", u"-2147467259", true},
      // After the failures above on this thread: an id that names no folder is not the
      // failure of any of theirs.
      {"unknown id", [] { MSpecialFolderImplementationWindows::GetSpecialFolder(99); },
       u"MSpecialFolderImplementationWindows.GetSpecialFolder:SHGetFolderPath", u"99", u"-2147024809", false},
      {"temp", [] { MSpecialFolder::GetTempFolder(); },
       u"MSpecialFolderImplementationWindows.GetTempFolder:GetTempPathFailure", nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      // Reached only when the call returned normally. The failure is recorded and the loop goes on
      // with the next case.
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const MException& e) {
      // Fatal, because the lines below use entry 0. A wrong count therefore ends the whole test
      // and the remaining cases do not run.
      ASSERT_EQ(e.GetErrorCount(), 1) << c.name;
      const MError* error = e.GetError(0);
      EXPECT_EQ(error->GetCode(), MString(c.code)) << c.name;
      // Leaves before the lookups below, which need the parameters to be there and would build
      // strings from null pointers.
      if (c.folderId == nullptr) {
        EXPECT_TRUE(error->GetParameters().empty()) << c.name;
        continue;
      }
      EXPECT_EQ(error->GetParameters().at(u"folderId"), MString(c.folderId)) << c.name;
      EXPECT_EQ(error->GetParameters().at(u"errorCode"), MString(c.errorCode)) << c.name;
      // Counting works for both outcomes: 1 where a folder could not be made, 0 for the unknown
      // id, which has no path to name.
      EXPECT_EQ(error->GetParameters().count(u"fileName"), c.namesFolder ? 1u : 0u) << c.name;
    }
  }
}

}  // namespace
