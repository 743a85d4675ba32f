// The XML archive's file: opening, creating, refusing and saving, with the old bytes
// kept whenever loading or saving fails.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BasicLib/KLogger.h"
#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/Child.h"
#include "tests/support/DebugLog.h"
#include "tests/support/ErrorChain.h"
#include "tests/support/Events.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TempRoot.h"

namespace xml_test {
namespace {

using test_support::ErrorChain;
using test_support::ErrorCodes;
using test_support::InChild;
using test_support::ReadFile;
using test_support::WriteFile;

class XmlArchiveFileTest : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    test_support::TempRootTest::SetUp();
    RegisterTestClasses();
  }
  std::string PathOf(const char* name) const { return (Root() / name).string(); }
};

TEST_F(XmlArchiveFileTest, EmptyPathIsRefused) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.Open(false), 1124);
  EXPECT_EQ(archive.Close(), 0);
}

TEST_F(XmlArchiveFileTest, MissingFileReadOnlyIsReportedWithItsPath) {
  const std::string path = PathOf("missing.xml");
  KArchiveXML archive(path, "");
  EXPECT_EQ(archive.Open(true), 1125);
  const auto chain = ErrorChain();
  ASSERT_EQ(chain.size(), 1u);
  const std::string ending = "($filepath=\"" + path + "\")";
  EXPECT_EQ(chain[0].second.substr(chain[0].second.size() - ending.size()), ending);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(XmlArchiveFileTest, MissingFileWritableIsCreatedHoldingTheRoot) {
  const std::string path = PathOf("new.xml");
  KArchiveXML archive(path, "");
  ASSERT_EQ(archive.Open(false), 0);
  EXPECT_EQ(ReadFile(path), kEmptyDocument);
}

TEST_F(XmlArchiveFileTest, MalformedFileIsReportedAndKeepsItsBytes) {
  const std::string path = PathOf("bad.xml");
  WriteFile(path, "<KArchiveXML><A>1</KArchiveXML>");
  KArchiveXML archive(path, "");
  EXPECT_EQ(archive.Open(false), 1121);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1126, 1121}));
  const std::string text = ErrorChain()[0].second;
  EXPECT_NE(text.find("($filepath=\"" + path + "\"$xmlError=\""), std::string::npos) << text;
  EXPECT_NE(text.find("mismatch"), std::string::npos) << text;
  // Mend: the failed load is not saved over the file.
  EXPECT_EQ(archive.Write("A", int32_t{2}), 0);
  EXPECT_EQ(archive.Close(), 0);
  EXPECT_EQ(ReadFile(path), "<KArchiveXML><A>1</KArchiveXML>");
}

// A file is read in the encoding it declares, and saved as UTF-8 saying so; under a name
// not read here it is read as windows-1252 with a Warning in the log; UTF-16 that is not
// well-formed is refused as not well-formed and keeps its bytes.
TEST_F(XmlArchiveFileTest, FilesAreReadInTheEncodingTheyDeclareAndDamagedUtf16IsRefused) {
  const std::string path = PathOf("latin1.xml");
  WriteFile(path, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><KArchiveXML version=\"2.0\">"
                  "<Label>Z\xFCrich \xE9t\xE9</Label></KArchiveXML>");
  {
    KArchiveXML archive(path, "");
    ASSERT_EQ(archive.Open(false), 0);
    std::string label;
    ASSERT_EQ(archive.Read("Label", &label), 0);
    EXPECT_EQ(label, "Z\xC3\xBCrich \xC3\xA9t\xC3\xA9");
    ASSERT_EQ(archive.Write("Trigger", int32_t{3}), 0);
    ASSERT_EQ(archive.Close(), 0);
  }
  const std::string saved = ReadFile(path);
  EXPECT_NE(saved.find("encoding=\"UTF-8\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Z\xC3\xBCrich"), std::string::npos) << saved;
  KArchiveXML again(path, "");
  ASSERT_EQ(again.Open(true), 0);
  std::string label;
  ASSERT_EQ(again.Read("Label", &label), 0);
  EXPECT_EQ(label, "Z\xC3\xBCrich \xC3\xA9t\xC3\xA9");

  const std::string unknown = PathOf("unknown.xml");
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>";
  WriteFile(unknown, declaration + "<KArchiveXML><Label>\xE9</Label></KArchiveXML>");
  {
    test_support::CapturedDebugOutput log(test_support::CapturedDebugOutput::Root::Current);
    KArchiveXML read(unknown, "");
    ASSERT_EQ(read.Open(true), 0);
    ASSERT_EQ(read.Read("Label", &label), 0);
    EXPECT_EQ(label, "\xC3\xA9");
    EXPECT_EQ(log.WarningMessages(),
              std::vector<std::string>{"Bytes of \"" + unknown +
                                       "\" that could not be read as KOI8-R were read as windows-1252 characters, the "
                                       "first at byte offset " +
                                       std::to_string(declaration.size() + 20)});
  }

  const std::string damaged = PathOf("damaged.xml");
  std::string bytes = "\xFF\xFE";
  for (const char c : std::string("<KArchiveXML><Label>x</Label></KArchiveXML>")) {
    bytes += c;
    bytes += '\0';
  }
  bytes += std::string("\x00\xD8", 2);  // a lone high surrogate
  WriteFile(damaged, bytes);
  KArchiveXML refused(damaged, "");
  EXPECT_EQ(refused.Open(false), 1121);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1126, 1121}));
  EXPECT_NE(ErrorChain()[0].second.find("UTF-16LE"), std::string::npos) << ErrorChain()[0].second;
  EXPECT_EQ(refused.Close(), 0);
  EXPECT_EQ(ReadFile(damaged), bytes);
}

TEST_F(XmlArchiveFileTest, UnreadableFileWritableIsLeftAlone) {
  const std::string path = PathOf("folder.xml");
  std::filesystem::create_directory(path);  // exists, cannot be read as a file
  KArchiveXML archive(path, "");
  EXPECT_EQ(archive.Open(false), 1125);
  EXPECT_EQ(archive.Close(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(XmlArchiveFileTest, UnwritableFileWritableIsRefusedWithATrace) {
  const std::string path = PathOf("locked.xml");
  WriteFile(path, kEmptyDocument);
  chmod(path.c_str(), 0444);
  chmod(Root().c_str(), 0755);
  // Root may write whatever the mode says; the check then runs as an ordinary user.
  const int status = InChild([&] {
    if (geteuid() == 0 && setuid(65534) != 0) return false;
    test_support::DumpText();
    KArchiveXML archive(path, "");
    if (archive.Open(false) != 1148) return false;
    if (ErrorCodes() != std::vector<int32_t>{1900, 1148}) return false;
    const KLoggerEvent event = KLogger::Instance()->ReadEvent(0);
    if (event.kind != -105 || event.a != 1900 || event.b != 0 || event.c != 1900 || event.d <= 0) return false;
    KArchiveXML readOnly(path, "");
    return readOnly.Open(true) == 0;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(XmlArchiveFileTest, CloseWritesTheContentsAndTheSameSettingsReplaceTheirElements) {
  const std::string path = PathOf("settings.xml");
  KArchiveXML archive(path, "");
  ASSERT_EQ(archive.Open(false), 0);
  ASSERT_EQ(archive.Write("", int32_t{1}), 0);
  ASSERT_EQ(archive.Write("Named", int32_t{2}), 0);
  ASSERT_EQ(archive.Close(), 0);
  EXPECT_EQ(ReadFile(path), archive.GetContents());
  ASSERT_EQ(archive.Write("", int32_t{3}), 0);
  ASSERT_EQ(archive.Write("Named", int32_t{4}), 0);
  ASSERT_EQ(archive.Close(), 0);
  EXPECT_EQ(ReadFile(path), "<KArchiveXML version=\"2.0\"><INT ref=\"1\">3</INT>\r\n<Named>4</Named>\r\n</KArchiveXML>");

  KArchiveXML reader(path, "");
  ASSERT_EQ(reader.Open(true), 0);
  int32_t value = 0;
  EXPECT_EQ(reader.Read("", &value), 0);
  EXPECT_EQ(value, 3);
  ASSERT_EQ(reader.Write("X", int32_t{1}), 1115);
  EXPECT_EQ(reader.Close(), 0);
}

// Mend: unnamed values re-written after reopening keep their numbers and read back
// after the next open.
TEST_F(XmlArchiveFileTest, UnnamedValuesRewrittenAfterReopeningReadBack) {
  const std::string path = PathOf("settings.xml");
  for (int32_t round = 0; round < 3; ++round) {
    KArchiveXML archive(path, "");
    ASSERT_EQ(archive.Open(false), 0);
    if (round > 0) {
      int32_t a = 0, b = 0;
      EXPECT_EQ(archive.Read("", &a), 0);
      EXPECT_EQ(archive.Read("", &b), 0);
      EXPECT_EQ(a, round * 10 - 10);
      EXPECT_EQ(b, round * 10 - 9);
    }
    ASSERT_EQ(archive.Write("", round * 10), 0);
    ASSERT_EQ(archive.Write("", round * 10 + 1), 0);
    ASSERT_EQ(archive.Close(), 0);
  }
}

// Mend: the file is replaced as a whole, so a save cut short keeps the old bytes.
TEST_F(XmlArchiveFileTest, SaveFailingPartWayKeepsTheOldBytes) {
  const std::string path = PathOf("settings.xml");
  const std::string old = "<KArchiveXML version=\"2.0\"><Old>1</Old></KArchiveXML>";
  WriteFile(path, old);
  const int status = InChild([&] {
    KArchiveXML archive(path, "");
    if (archive.Open(false) != 0) return false;
    if (archive.Write("Big", std::string(8192, 'x')) != 0) return false;
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) return false;
    return archive.Close() == 1120 && ErrorCodes() == std::vector<int32_t>{1134, 1120};
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), old);
  std::size_t leftovers = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Root())) ++leftovers;
  EXPECT_EQ(leftovers, 1u);
}

// Through a link, a save that fails names the link and the file it leads to.
TEST_F(XmlArchiveFileTest, SaveFailingThroughALinkNamesTheFileItLeadsTo) {
  std::filesystem::create_directories(Root() / "shared");
  const std::string target = PathOf("shared/settings.xml");
  const std::string link = PathOf("settings.xml");
  WriteFile(target, "<KArchiveXML version=\"2.0\"><Old>1</Old></KArchiveXML>");
  std::filesystem::create_symlink(target, link);
  const int status = InChild([&] {
    KArchiveXML archive(link, "");
    if (archive.Open(false) != 0) return false;
    if (archive.Write("Big", std::string(8192, 'x')) != 0) return false;
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{1024, 1024};
    if (setrlimit(RLIMIT_FSIZE, &limited) != 0) return false;
    if (archive.Close() != 1120) return false;
    const auto chain = ErrorChain();
    return !chain.empty() && chain[0].first == 1134 &&
           chain[0].second.find("$filepath=\"" + link + "\"") != std::string::npos &&
           chain[0].second.find("$targetFileName=\"" + target + "\"") != std::string::npos;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A save over what is no regular file (a FIFO, a folder, a link to a device) or over
// another user's file in their folder is not saved (1134 under 1120), naming the file,
// where its link leads and the reason; the thing stays as it was, nothing beside it.
TEST_F(XmlArchiveFileTest, SaveOverWhatCannotBeReplacedIsRefusedAndLeavesItAsItIs) {
  test_support::ForEachHostileCase(Root(), "settings.xml", [](const test_support::HostileCase& c,
                                                              const std::filesystem::path& at) {
    const std::string path = at.string();
    const bool denied = test_support::RefusedAsAccessDenied(c.kind);
    std::string context = "$filepath=\"" + path + "\"";
    if (c.kind == test_support::Hostile::kLinkToDevice)
      context += "$targetFileName=\"" + test_support::DeviceNodeFor(at).string() + "\"";
    context += "$winErrorCode=\"" + std::string(denied ? "5" : "29") + "\"";
    const std::string before = test_support::FolderSnapshot(at.parent_path());
    const std::string problems = test_support::AsTheCaseUser(c.kind, [&]() -> std::string {
      // A document of its own, so that nothing is read from the file before the save.
      KArchiveXML archive(path, "");
      if (archive.SetContents("", false) != 0 || archive.Write("Kept", int32_t{1}) != 0) return "no document";
      if (archive.Close() != 1120 || ErrorCodes() != std::vector<int32_t>{1134, 1120}) return "saved, or other codes";
      const std::string text = ErrorChain()[0].second;
      return text.find(context) != std::string::npos ? std::string() : "the error says " + text;
    });
    EXPECT_EQ(problems, "");
    EXPECT_EQ(test_support::FolderSnapshot(at.parent_path()), before);
  });
}

TEST_F(XmlArchiveFileTest, MissingFileInAMissingFolderCannotBeCreated) {
  KArchiveXML archive(PathOf("no/such.xml"), "");
  EXPECT_EQ(archive.Open(false), 1122);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1134, 1120, 1122}));
}

}  // namespace
}  // namespace xml_test
