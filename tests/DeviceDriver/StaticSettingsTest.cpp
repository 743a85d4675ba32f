// Static settings files: location, start-up rule, repair of unreadable files and
// replacement that never leaves a torn file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/BasicLib/MStringPrinter.h"
#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"
#include "DeviceDriver/MStaticSettingsBase.h"
#include "BasicLib/MTaggedSettingsList.h"
#include "Platform/Errors/WinError.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Exceptions.h"
#include "tests/support/Events.h"
#include "tests/support/Files.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LockHolder.h"
#include "tests/support/RefusedSystemCall.h"
#include "tests/support/TempRoot.h"
#include "tests/support/Utf8.h"

namespace {

// A settings type with several members, registered in file order.
class TestSettings : public MTaggedSettingsListWithVer<TestSettings, uint32_t>,
                     public MLocalizerStaticSettingsBase<TestSettings> {
 public:
  static const char16_t* FolderName() { return u"TestDriver"; }
  static const char16_t* FileName() { return u"TestStaticSettings.mxml"; }
  static const char16_t* RootElementName() { return u"QVTestStaticSettings"; }

  TestSettings() : MTaggedSettingsListWithVer<TestSettings, uint32_t>(1) {
    AddSetting(1, &TestSettings::Timeout, u"ConnectionTimeoutMs");
    AddSetting(1, &TestSettings::Address, u"Address");
    AddSetting(1, &TestSettings::Frequency, u"Frequency");
  }
  TestSettings(const TestSettings&) = default;
  TestSettings& operator=(const TestSettings&) = default;

  uint32_t Timeout = 15000;
  MString Address = u"127.0.0.1";
  double Frequency = 25.0;
};

using test_support::CaughtFrom;
using test_support::DumpEvents;
using test_support::LastCode;
using test_support::ReadFile;
using test_support::Utf8;
using test_support::WriteFile;

std::string SettingsDocument(const std::string& content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml><QVTestStaticSettings>" + content +
         "</QVTestStaticSettings></MFilerTaggedXml>\n";
}

// Everything the programs store goes below a fresh LOCALISER_ROOT.
class StaticSettingsTest : public test_support::TempRootTest {
 protected:
  void SetUp() override {
    TempRootTest::SetUp();
    DumpEvents();
  }

  std::string TestFile() {
    const std::string path = Utf8(TestSettings::GetDefaultFilePath());
    std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str());
    return path;
  }

  const std::string m_root = Root().string();
};

TEST_F(StaticSettingsTest, MissingFileIsCreatedWithTheDefaults) {
  EXPECT_EQ(Utf8(TestSettings::GetDefaultSettingsFolder()), m_root + "/data/Zelto/Plenar4/Localisers/TestDriver/");
  const MString path = TestSettings::GetDefaultFilePath();
  EXPECT_EQ(Utf8(path), m_root + "/data/Zelto/Plenar4/Localisers/TestDriver/TestStaticSettings.mxml");

  TestSettings test;
  test.Timeout = 1;  // reset to the defaults before anything else
  test.ReadOrGenerateFileWithDefaultsIfNotExist(path, nullptr);
  EXPECT_EQ(test.Timeout, 15000u);
  const std::string text = ReadFile(Utf8(path));
  EXPECT_NE(text.find("<MFilerTaggedXml>"), std::string::npos) << text;
  EXPECT_NE(text.find("<QVTestStaticSettings>"), std::string::npos) << text;
  EXPECT_NE(text.find("<Version type=\"uint\">1</Version>"), std::string::npos) << text;
  TestSettings reread;
  reread.Timeout = 0;
  reread.ReadFromFile(TestSettings::GetDefaultFilePath());
  EXPECT_EQ(reread.Timeout, 15000u);
}

TEST_F(StaticSettingsTest, PresentFileIsReadAndLeftAlone) {
  const std::string path = TestFile();
  const std::string document = SettingsDocument(
      "<Version type=\"uint\">1</Version><ConnectionTimeoutMs type=\"uint\">5</ConnectionTimeoutMs>"
      "<Address type=\"string\">10.0.0.2</Address><Frequency type=\"float\">5.0e+01</Frequency>");
  WriteFile(path, document);
  TestSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), &settings);
  EXPECT_EQ(settings.Timeout, 5u);
  EXPECT_EQ(settings.Address, MString(u"10.0.0.2"));
  EXPECT_EQ(settings.Frequency, 50.0);
  EXPECT_EQ(ReadFile(path), document);
}

TEST_F(StaticSettingsTest, UnreadableFileIsLoggedKeptAsBadAndRewrittenWithTheDefaults) {
  const std::string path = TestFile();
  for (const char* content :
       {"<?xml version=\"1.0\"?><Other><QVTestStaticSettings/></Other>", "not xml at all",
        "<MFilerTaggedXml><QVOther><Version type=\"uint\">1</Version></QVOther></MFilerTaggedXml>", ""}) {
    SCOPED_TRACE(content);
    WriteFile(path, content);
    TestSettings settings;
    settings.Timeout = 1;
    EXPECT_NO_THROW(settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), nullptr));
    EXPECT_EQ(settings.Timeout, 15000u);
    const std::string events = DumpEvents();
    EXPECT_NE(events.find("% Dismissed_error (unknown) in_class MStaticSettingsBase at "
                          "ReadOrGenerateFileWithDefaultsIfNotExist"),
              std::string::npos)
        << events;
    TestSettings reread;
    reread.Timeout = 0;
    reread.ReadFromFile(MString(Platform::Utf8ToUtf16(path)));
    EXPECT_EQ(reread.Timeout, 15000u);
    EXPECT_EQ(reread.Address, MString(u"127.0.0.1"));
    // What could not be read is kept beside it, the latest such file only.
    EXPECT_EQ(ReadFile(path + ".bad"), content);
  }
}

// A settings file shared through a link stays shared: the file it leads to is kept
// aside beside itself when unreadable, written anew in its own folder, and the link
// stays a link; a readable one is written through the link as well.
TEST_F(StaticSettingsTest, ALinkedSettingsFileIsReadAndWrittenThroughItsLink) {
  const std::string path = TestFile();
  const std::filesystem::path shared = Root() / "shared";
  std::filesystem::create_directories(shared);
  const std::string target = (shared / "Common.mxml").string();
  WriteFile(target, "damaged <");
  std::filesystem::create_symlink(target, path);
  TestSettings settings;
  EXPECT_NO_THROW(settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), nullptr));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(std::filesystem::read_symlink(path).string(), target);
  EXPECT_EQ(ReadFile(target + ".bad"), "damaged <");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".bad")));
  TestSettings reread;
  reread.Timeout = 0;
  reread.ReadFromFile(MString(Platform::Utf8ToUtf16(target)));
  EXPECT_EQ(reread.Timeout, 15000u);

  settings.Timeout = 9;
  settings.WriteToFile(MString(Platform::Utf8ToUtf16(path)));
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  reread.ReadFromFile(MString(Platform::Utf8ToUtf16(target)));
  EXPECT_EQ(reread.Timeout, 9u);
  // Writers through every link to the file, and to the file itself, take one lock: the
  // file's own.
  EXPECT_TRUE(std::filesystem::exists(target + ".lock"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".lock")));

  // A write that fails through the link names the file given and the one that failed.
  const std::string gone = (Root() / "gone" / "Common.mxml").string();
  std::filesystem::remove(path);
  std::filesystem::create_symlink(gone, path);
  const MException failed = CaughtFrom([&] { settings.WriteToFile(MString(Platform::Utf8ToUtf16(path))); });
  ASSERT_EQ(LastCode(failed), u"MStaticSettingsBase.WriteToFile:OpenFile");
  const auto& parameters = failed.GetError(0)->GetParameters();
  EXPECT_EQ(parameters.at(MString(u"fileName")), MString(Platform::Utf8ToUtf16(path)));
  EXPECT_EQ(parameters.at(MString(u"targetFileName")), MString(Platform::Utf8ToUtf16(gone)));
}

// A file is read in the encoding it declares, accents and all, and under a name not read
// here as windows-1252 (the code page Latin-1 accents agree with); only UTF-16 that is not
// well-formed is damaged: kept aside and written anew, never read with its text mangled.
TEST_F(StaticSettingsTest, FilesAreReadInTheEncodingTheyDeclareAndOnlyDamagedUtf16IsSetAside) {
  const std::string path = TestFile();
  const std::string body = "<MFilerTaggedXml><QVTestStaticSettings><Version type=\"uint\">1</Version>"
                           "<ConnectionTimeoutMs type=\"uint\">5</ConnectionTimeoutMs>"
                           "<Address type=\"string\">Z\xFCrich-Caf\xE9</Address><Frequency type=\"float\">5.0e+01</Frequency>"
                           "</QVTestStaticSettings></MFilerTaggedXml>";
  std::string utf16 = "\xFF\xFE";
  for (const char c : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body) {
    // The Latin-1 bytes above are the first 256 code points, so UTF-16 is each byte and 0.
    utf16 += c;
    utf16 += '\0';
  }
  std::string euro = body;
  euro.replace(euro.find("Caf"), 0, "\x80 ");
  const struct {
    const char* label;
    std::string bytes;
    const char16_t* address;
  } kReadable[] = {
      {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body, u"Z\u00FCrich-Caf\u00E9"},
      {"UTF-16", utf16, u"Z\u00FCrich-Caf\u00E9"},
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + euro, u"Z\u00FCrich-\u20AC Caf\u00E9"},
      {"KOI8-R, not read here", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>" + body, u"Z\u00FCrich-Caf\u00E9"},
  };
  for (const auto& c : kReadable) {
    SCOPED_TRACE(c.label);
    WriteFile(path, c.bytes);
    TestSettings settings;
    settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), &settings);
    EXPECT_EQ(settings.Address, MString(c.address));
    EXPECT_EQ(settings.Timeout, 5u);
    EXPECT_EQ(ReadFile(path), c.bytes) << "a readable file is left alone";
  }

  // A lone high surrogate at the end.
  const std::string damaged = utf16 + std::string("\x00\xD8", 2);
  WriteFile(path, damaged);
  TestSettings settings;
  EXPECT_NO_THROW(settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), nullptr));
  EXPECT_EQ(settings.Address, MString(u"127.0.0.1"));
  EXPECT_EQ(ReadFile(path + ".bad"), damaged);
  EXPECT_EQ(LastCode(CaughtFrom([&] { settings.ReadFromFile(MString(Platform::Utf8ToUtf16(path + ".bad"))); })),
            u"MStaticSettingsBase.ReadFromFile:Encoding");
}

TEST_F(StaticSettingsTest, PartlyReadableFileKeepsWhatWasRead) {
  const std::string path = TestFile();
  WriteFile(path, SettingsDocument("<Version type=\"uint\">1</Version><ConnectionTimeoutMs type=\"uint\">7</ConnectionTimeoutMs>"
                                   "<Address type=\"int\">3</Address>"));
  TestSettings settings;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), &settings);
  EXPECT_EQ(settings.Timeout, 7u);
  EXPECT_EQ(settings.Address, MString(u"127.0.0.1"));
  TestSettings reread;
  reread.ReadFromFile(MString(Platform::Utf8ToUtf16(path)));
  EXPECT_EQ(reread.Timeout, 7u);
  EXPECT_EQ(reread.Address, MString(u"127.0.0.1"));
  EXPECT_EQ(reread.Frequency, 25.0);
}

TEST_F(StaticSettingsTest, ReadAndWriteFailuresCarryTheirCodes) {
  const std::string path = TestFile();
  const MString missing(Platform::Utf8ToUtf16(path + ".missing"));
  TestSettings settings;
  const MException notThere = CaughtFrom([&] { settings.ReadFromFile(missing); });
  EXPECT_EQ(LastCode(notThere), u"MStaticSettingsBase.ReadFromFile:OpenFile");
  EXPECT_EQ(notThere.GetError(0)->GetParameters().at(MString(u"fileName")), missing);

  WriteFile(path, "<MFilerTaggedXml><Other/></MFilerTaggedXml>");
  EXPECT_EQ(LastCode(CaughtFrom([&] { settings.ReadFromFile(MString(Platform::Utf8ToUtf16(path))); })),
            u"MStaticSettingsBase.ReadFromFile:ReadXML");

  // A folder where the file should be can be neither read at start-up nor replaced.
  const std::string folder = path + ".folder";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  WriteFile(folder + "/inside", "x");
  const MString folderPath(Platform::Utf8ToUtf16(folder));
  const MException notRead =
      CaughtFrom([&] { settings.ReadOrGenerateFileWithDefaultsIfNotExist(folderPath, nullptr); });
  EXPECT_EQ(LastCode(notRead), u"MStaticSettingsBase.ReadFromFile:OpenFile");
  EXPECT_EQ(notRead.GetError(0)->GetParameters().at(MString(u"fileName")), folderPath);
  const MException notWritten = CaughtFrom([&] { settings.WriteToFile(folderPath); });
  EXPECT_EQ(LastCode(notWritten), u"MStaticSettingsBase.WriteToFile:OpenFile");
  EXPECT_EQ(notWritten.GetError(0)->GetParameters().count(MString(u"targetFileName")), 0u) << "no link, no target";
}

// What a case's refused call must raise: the code, the file named, the file a link leads
// to (empty: no link) and the Windows number of the reason.
struct Refusal {
  const char16_t* code;
  std::string file;
  std::string target;
  int32_t winErrorCode;
};

// Empty when `call` raised what `expected` says, else what it raised.
template <class Call>
std::string RefusedAs(const Refusal& expected, Call call) {
  try {
    call();
  } catch (const MException& caught) {
    const MError& error = *caught.GetError(0);
    std::string found;
    if (LastCode(caught) != expected.code) found += "code " + Platform::Utf16ToUtf8(LastCode(caught)) + "; ";
    if (test_support::Parameter(error, u"fileName") != MString(Platform::Utf8ToUtf16(expected.file)))
      found += "fileName " + Utf8(test_support::Parameter(error, u"fileName")) + "; ";
    const MString target = expected.target.empty() ? MString(u"<none>") : MString(Platform::Utf8ToUtf16(expected.target));
    if (test_support::Parameter(error, u"targetFileName") != target)
      found += "targetFileName " + Utf8(test_support::Parameter(error, u"targetFileName")) + "; ";
    if (Utf8(test_support::Parameter(error, u"winErrorCode")) != std::to_string(expected.winErrorCode))
      found += "winErrorCode " + Utf8(test_support::Parameter(error, u"winErrorCode")) + "; ";
    return found;
  }
  return "nothing was raised; ";
}

// Something at the path that cannot be read (another user's private file, as an
// administrator leaves it; a FIFO; a folder; a link to a device) is no missing file: the
// start fails naming the file and the reason, and the write refuses it too, rather than
// the defaults taking its place. Nothing beside it changes: no lock, no temporary file,
// nothing kept aside.
TEST_F(StaticSettingsTest, WhatIsThereButCannotBeReadFailsTheStartAndIsLeftAsItIs) {
  const std::string folder = Utf8(TestSettings::GetDefaultSettingsFolder());
  test_support::ForEachHostileCase(folder, "TestStaticSettings.mxml", [](const test_support::HostileCase& c,
                                                                        const std::filesystem::path& at) {
    const std::string path = at.string();
    const MString widePath(Platform::Utf8ToUtf16(path));
    const bool linked = c.kind == test_support::Hostile::kLinkToDevice;
    const std::string target = linked ? test_support::DeviceNodeFor(at).string() : std::string();
    // Another user is refused the file itself, a folder is no file: access denied. The
    // others are files of a kind that cannot be read or written as settings.
    const bool denied = test_support::RefusedAsAccessDenied(c.kind);
    const Refusal notRead{u"MStaticSettingsBase.ReadFromFile:OpenFile", path, target,
                          denied ? Platform::kErrorAccessDenied : Platform::kErrorReadFault};
    const Refusal notWritten{u"MStaticSettingsBase.WriteToFile:OpenFile", path, target,
                             denied ? Platform::kErrorAccessDenied : Platform::kErrorWriteFault};
    const std::string before = test_support::FolderSnapshot(at.parent_path());
    const std::string problems = test_support::AsTheCaseUser(c.kind, [&] {
      TestSettings settings;
      return RefusedAs(notRead, [&] { settings.ReadOrGenerateFileWithDefaultsIfNotExist(widePath, nullptr); }) +
             RefusedAs(notWritten, [&] { settings.WriteToFile(widePath); });
    });
    EXPECT_EQ(problems, "");
    EXPECT_EQ(test_support::FolderSnapshot(at.parent_path()), before);
    EXPECT_EQ(DumpEvents().find("Dismissed_error"), std::string::npos);
  });
}

// A file that opens but whose bytes cannot be read (an I/O error of its disk) is the
// file's failure, not a damaged document: the start fails with the read error and its
// reason, and the file is neither kept aside nor written anew.
TEST_F(StaticSettingsTest, AFileWhoseBytesCannotBeReadFailsTheStartAndIsLeftAsItIs) {
  const std::string path = TestFile();
  const std::string document = SettingsDocument("<ConnectionTimeoutMs type=\"uint\">9</ConnectionTimeoutMs>");
  WriteFile(path, document);
  const int status = test_support::InChildRefusing(SYS_read, EIO, [&] {
    TestSettings settings;
    const MException caught =
        CaughtFrom([&] { settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), nullptr); });
    return caught.GetErrorCount() > 0 && LastCode(caught) == u"MTextFile.ReadString:FileBad" &&
           Utf8(test_support::Parameter(*caught.GetError(0), u"winErrorCode")) ==
               std::to_string(Platform::WinErrorOfErrno(EIO, Platform::kErrorReadFault));
  });
  if (status == test_support::kCannotRefuseCall) GTEST_SKIP() << "this machine cannot refuse the read call";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), document);
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
}

// A link that leads nowhere yet is a file not there yet: the defaults make the file it
// names, and the link stays.
TEST_F(StaticSettingsTest, ALinkThatLeadsNowhereYetIsCreatedThroughWithTheDefaults) {
  const std::string path = TestFile();
  const std::filesystem::path shared = Root() / "shared";
  std::filesystem::create_directories(shared);
  const std::string target = (shared / "Common.mxml").string();
  std::filesystem::create_symlink(target, path);
  TestSettings settings;
  settings.Timeout = 1;
  settings.ReadOrGenerateFileWithDefaultsIfNotExist(MString(Platform::Utf8ToUtf16(path)), nullptr);
  EXPECT_EQ(settings.Timeout, 15000u);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  TestSettings reread;
  reread.Timeout = 0;
  reread.ReadFromFile(MString(Platform::Utf8ToUtf16(target)));
  EXPECT_EQ(reread.Timeout, 15000u);
}

// A writer that hangs while it holds the file's lock holds up no other writer for ever:
// the write fails once the wait is up, naming the file and the held lock, and the file
// stays as it was.
TEST_F(StaticSettingsTest, AWriteMeetingALockHeldElsewhereFailsAfterItsWait) {
  const std::string path = TestFile();
  const std::string document = SettingsDocument("<ConnectionTimeoutMs type=\"uint\">9</ConnectionTimeoutMs>");
  WriteFile(path, document);
  test_support::LockHolder holder(path);
  ASSERT_TRUE(holder.Held());
  TestSettings settings;
  const MException refused = CaughtFrom([&] { settings.WriteToFile(MString(Platform::Utf8ToUtf16(path))); });
  EXPECT_EQ(LastCode(refused), u"MStaticSettingsBase.WriteToFile:OpenFile");
  ASSERT_GT(refused.GetErrorCount(), 0);
  EXPECT_EQ(Utf8(test_support::Parameter(*refused.GetError(0), u"winErrorCode")),
            std::to_string(Platform::kErrorTimeout));
  EXPECT_EQ(ReadFile(path), document);
}

// The old file survives a write that fails half-way (the file-size limit stands in for
// a full disk), so the next start still finds the administrator's values.
TEST_F(StaticSettingsTest, FailedWriteLeavesTheOldFileIntact) {
  const std::string path = TestFile();
  const MString widePath(Platform::Utf8ToUtf16(path));
  TestSettings settings;
  settings.Timeout = 42;
  settings.WriteToFile(widePath);
  const std::string before = ReadFile(path);
  ASSERT_NE(before.find(">42<"), std::string::npos) << before;

  settings.Timeout = 43;
  struct rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  limited.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const MException e = CaughtFrom([&] { settings.WriteToFile(widePath); });
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(LastCode(e), u"MTextFile.WriteString:FileFail");
  EXPECT_NE(dynamic_cast<const MErrorFileWrite*>(e.GetError(0)), nullptr);
  EXPECT_EQ(ReadFile(path), before);
  TestSettings reread;
  reread.ReadFromFile(widePath);
  EXPECT_EQ(reread.Timeout, 42u);
}

std::vector<std::string> FolderContent(const std::string& file) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A writer killed between creating its temporary file and the rename (here by the file-
// size limit, while it writes) leaves that one file; the next killed writer reuses it,
// and the next write that completes takes it away.
TEST_F(StaticSettingsTest, KilledWritesLeaveAtMostOneTemporaryFile) {
  const std::string path = TestFile();
  const MString widePath(Platform::Utf8ToUtf16(path));
  TestSettings settings;
  settings.Timeout = 42;
  settings.WriteToFile(widePath);
  const std::string before = ReadFile(path);

  for (int kill = 0; kill < 5; ++kill) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit noCore{0, 0};
      const struct rlimit small{32, 32};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setrlimit(RLIMIT_FSIZE, &small);
      std::signal(SIGXFSZ, SIG_DFL);
      settings.Timeout = 43;
      settings.WriteToFile(widePath);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not killed while writing";
  }
  const std::string name = "TestStaticSettings.mxml";
  EXPECT_EQ(FolderContent(path), (std::vector<std::string>{name, name + ".lock", name + ".tmp"}));
  EXPECT_EQ(ReadFile(path), before);

  settings.Timeout = 44;
  settings.WriteToFile(widePath);
  EXPECT_EQ(FolderContent(path), (std::vector<std::string>{name, name + ".lock"}));
  TestSettings reread;
  reread.ReadFromFile(widePath);
  EXPECT_EQ(reread.Timeout, 44u);
}

// Writers at once take turns with the one temporary file: the file always holds one
// writer's whole document.
TEST_F(StaticSettingsTest, WritersAtOnceNeverMixTheirDocuments) {
  const std::string path = TestFile();
  const MString widePath(Platform::Utf8ToUtf16(path));
  constexpr int kWriters = 4;
  std::vector<TestSettings> settings(kWriters);
  std::vector<std::string> documents;
  for (int w = 0; w < kWriters; ++w) {
    // Long enough that a mixed document could not pass for a whole one.
    settings[w].Address = MString(std::u16string(20000, static_cast<char16_t>(u'a' + w)));
    settings[w].WriteToFile(widePath);
    documents.push_back(ReadFile(path));
  }
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = ReadFile(path);
      if (std::find(documents.begin(), documents.end(), seen) == documents.end()) ++mixed;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) EXPECT_NO_THROW(settings[w].WriteToFile(widePath));
    });
  }
  for (std::thread& writer : writers) writer.join();
  done = true;
  reader.join();
  EXPECT_EQ(mixed, 0);
  const std::string name = "TestStaticSettings.mxml";
  EXPECT_EQ(FolderContent(path), (std::vector<std::string>{name, name + ".lock"}));
}

TEST_F(StaticSettingsTest, NoDataFolderIsAComErrorWithCascade) {
  const std::string blocker = m_root + "/file";
  WriteFile(blocker, "x");
  setenv("LOCALISER_ROOT", blocker.c_str(), 1);  // no folder can be made below a file
  const MException e = CaughtFrom([] { TestSettings::GetDefaultSettingsFolder(); });
  ASSERT_EQ(e.GetErrorCount(), 2);
  EXPECT_NE(dynamic_cast<const MErrorCom*>(e.GetError(0)), nullptr);
  EXPECT_EQ(LastCode(e), u"MStaticSettingsBase.GetDefaultSettingsFolder:SHGetFolderPath");
}

TEST_F(StaticSettingsTest, SettingsCopyAndAssignByValue) {
  TestSettings a;
  a.Timeout = 9;
  TestSettings b(a);
  EXPECT_EQ(b.Timeout, 9u);
  b.Timeout = 10;
  a = b;
  EXPECT_EQ(a.Timeout, 10u);
}

}  // namespace
