// The tray program's file version, finding its process by name, and starting it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BasicLib/MException.h"
#include "Platform/Process/Processes.h"
#include "Tooltray/ToolTrayClient/FileVersionInfo.h"
#include "Tooltray/ToolTrayClient/TrayProcess.h"
#include "tests/Tooltray/StandInTray.h"
#include "tests/support/Exceptions.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::StandInTray;
using test_support::WaitUntil;

MString Wide(const std::filesystem::path& path) { return MString(path.string()); }

class FileVersion : public test_support::TempFolderTest {};

TEST_F(FileVersion, OfTheStampedTrayIsItsFourNumbers) {
  MString version;
  GetFileInfo(MString(test_support::StandInTrayProgram()), version);
  EXPECT_EQ(version.Str(), u"1.2.3.4");
}

TEST_F(FileVersion, FailsWithTheCodeOfWhatIsWrongWithTheFile) {
  const auto text = Folder() / "tray.txt";
  test_support::WriteFile(text, "no program");
  const auto broken = Folder() / "broken";
  // The literal is split after \x7f because the E of ELF is a hex digit and would be taken into
  // the escape. The file starts like an ELF program, but the rest is filler.
  test_support::WriteFile(broken, std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\xff'));
  struct Case {
    std::filesystem::path path;
    const char16_t* code;
  };
  const Case cases[] = {
      {Folder() / "missing", u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed"},
      {Folder(), u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed"},
      {"/bin/true", u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed"},  // a program without record
      {Folder(), u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfoSize Failed"},     // a folder cannot be read
      // Not a program file at all: no layout in which a record could be found.
      {text, u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfo Failed"},
      {broken, u"GetFileInfoFromExe.GetFileInfo:GetFileVersionInfo Failed"},
  };
  for (const Case& c : cases) {
    // Preset so that the check below shows a failed call leaving the caller's version as it was.
    MString version(u"unchanged");
    const MException e = test_support::CaughtFrom([&] { GetFileInfo(Wide(c.path), version); });
    EXPECT_EQ(test_support::RootCode(e), c.code) << c.path;
    EXPECT_EQ(version.Str(), u"unchanged");
  }
}

class TrayProcess : public test_support::TempFolderTest {};

TEST_F(TrayProcess, IsFoundByItsFileNameWhateverTheCase) {
  const auto copy = Folder() / "NDTOOLTRAY.EXE";
  std::filesystem::copy_file(test_support::StandInTrayProgram(), copy);
  // The copied file alone must not count, only a running process. This also needs a machine on
  // which no other process has that name.
  EXPECT_FALSE(IsProcessRunning(u"ndtooltray.exe"));
  {
    StandInTray tray({"--pose-rate", "0"}, copy.string());
    EXPECT_TRUE(IsProcessRunning(u"ndtooltray.exe"));
    EXPECT_TRUE(IsProcessRunning(u"NdToolTray.Exe"));
    // The whole file name has to match: leaving out the extension or the leading "nd" finds
    // nothing.
    EXPECT_FALSE(IsProcessRunning(u"ndtooltray"));
    EXPECT_FALSE(IsProcessRunning(u"tooltray.exe"));
    tray.End();
    EXPECT_TRUE(WaitUntil([&] { return !IsProcessRunning(u"ndtooltray.exe"); })) << "an ended tray does not count";
  }
  EXPECT_FALSE(IsProcessRunning(u""));
}

TEST_F(TrayProcess, StartsWithTheArgumentVectorPathAndDashS) {
  const auto record = Folder() / "record.txt";
  const auto script = Folder() / "tray.script";
  test_support::WriteFile(script, "--port 0\n--pose-rate 0\n--lifetime 120\n--record " + record.string() + "\n");
  test_support::ScopedEnv env("LOCALISER_TOOLTRAY_SCRIPT", script.string());
  ASSERT_TRUE(StartProcess(MString(test_support::StandInTrayProgram())));
  // The record is written by another process, so wait for its listening entry before collecting
  // the arguments and the id.
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& entry : test_support::ReadTrayRecord(record))
      if (entry.kind == "listening") return true;
    return false;
  }));
  std::vector<std::string> arguments;
  int pid = 0;
  for (const auto& entry : test_support::ReadTrayRecord(record)) {
    if (entry.kind == "arg") arguments.push_back(entry.text);
    if (entry.kind == "pid") pid = std::stoi(entry.text);
  }
  // An EXPECT rather than an ASSERT, so that a mismatch still lets the next line end the started
  // process.
  EXPECT_EQ(arguments, (std::vector<std::string>{test_support::StandInTrayProgram(), "-s"}));
  EXPECT_EQ(Platform::TerminateProcess(pid), 0);
  EXPECT_TRUE(WaitUntil([&] { return !Platform::ProcessExists(pid); })) << "reaped";
}

TEST_F(TrayProcess, StartFailsForAFileThatCannotRun) {
  EXPECT_FALSE(StartProcess(Wide(Folder() / "missing.exe")));
  EXPECT_FALSE(StartProcess(u""));
  const auto text = Folder() / "tray.exe";
  test_support::WriteFile(text, "no program");
  // The file exists and has an .exe name, but its content is plain text, so the start still fails.
  EXPECT_FALSE(StartProcess(Wide(text)));
}

}  // namespace
