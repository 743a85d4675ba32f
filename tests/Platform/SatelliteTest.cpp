// Satellite tables (culture names, file format, loading).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/Text/Satellite.h"
#include "Platform/Text/StringTable.h"
#include "Platform/Text/Utf.h"
#include "tests/support/BuildPaths.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::WriteFile;

// Base for the tests that write tables to disk and load them by path. The CultureNameTest and
// SatelliteFormatTest cases need no folder of their own and use plain TEST.
class TempFolder : public test_support::TempFolderTest {
 protected:
  // Initialised after the base class constructor and before SetUp, so Folder() must already give
  // the path by then.
  const std::string m_folder = Folder().string();
};

// The whole string must match, not just its start: "de-DE" passes while "de-DE.dll" and "de-DE\n"
// fail. The language has two or three letters, a four-letter script may follow it, and a region
// may be two letters or three digits, as in "es-419".
TEST(CultureNameTest, AcceptsOnlyTheBcp47Shape) {
  struct Case {
    const char16_t* name;
    bool accepted;
  };
  const Case cases[] = {
      {u"de-DE", true},       {u"en-US", true},        {u"fr", true},           {u"zh-Hant-TW", true},
      {u"ast-ES", true},      {u"es-419", true},       {u"x-DE", false},        {u"deut-DE", false},
      {u"12-DE", false},      {u"", false},            {u"../x", false},        {u"de/DE", false},
      {u"de_DE", false},      {u"de-", false},         {u"-DE", false},         {u"de--DE", false},
      {u"de-DEUTSCHLAND", false}, {u"de-DE.dll", false}, {u"de DE", false},     {u"d\u00e9-DE", false},
      {u"de-DE\n", false},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run after a failure, and the UTF-8 text tells which name it
    // was.
    EXPECT_EQ(Platform::IsCultureName(c.name), c.accepted) << Platform::Utf16ToUtf8(c.name);
  }
}

TEST(SatelliteFormatTest, ReadsEscapesCommentsAndLineEnds) {
  std::vector<std::pair<uint32_t, std::u16string>> entries;
  size_t badLine = 0;
  // In this literal "\\n" is the two-character escape inside a text, while "\n" ends a line. The
  // six lines give four entries, because the comment and the blank line give none. The byte order
  // mark must be skipped first, or the comment's # would not start its line.
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "1\tplain\r\n"
      "\n"
      "2\ttab\\there\\nnewline \\\\ back\\r\n"
      "4294967295\t\xC3\xA4rger\n"
      "3\t";
  ASSERT_TRUE(Platform::ParseSatelliteText(text, entries, &badLine));
  // Fatal, because the checks below index up to entries[3].
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], (std::pair<uint32_t, std::u16string>{1, u"plain"}));
  EXPECT_EQ(entries[1], (std::pair<uint32_t, std::u16string>{2, u"tab\there\nnewline \\ back\r"}));
  EXPECT_EQ(entries[2], (std::pair<uint32_t, std::u16string>{4294967295u, u"\u00e4rger"}));
  // The last line has neither text nor a line end and still counts. It also follows the largest
  // id, so entries keep the file's order and are not sorted.
  EXPECT_EQ(entries[3], (std::pair<uint32_t, std::u16string>{3, u""}));
}

// Line numbers count from 1: "1\tok\nno tab\n" fails on its second line and reports 2.
TEST(SatelliteFormatTest, RefusesLinesOutsideTheFormat) {
  struct Case {
    const char* text;
    size_t badLine;
  };
  // 4294967296 is one more than a uint32_t holds, so it must be refused and not wrap to 0. A raw
  // tab inside the text is refused as well; a text can hold one only as the \\t escape.
  const Case cases[] = {
      {"1\tok\nno tab\n", 2},        {"x\ttext\n", 1},           {"-1\ttext\n", 1},
      {"4294967296\ttoo big\n", 1},  {"1\tbad \\q escape\n", 1}, {"1\ttrailing \\", 1},
      {"1\ttwo\ttabs\n", 1},         {"\ttext\n", 1},            {" 1\ttext\n", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<uint32_t, std::u16string>> entries;
    size_t badLine = 0;
    EXPECT_FALSE(Platform::ParseSatelliteText(c.text, entries, &badLine)) << c.text;
    EXPECT_EQ(badLine, c.badLine) << c.text;
    // The first case has a good line before the bad one, so this shows that a failed parse hands
    // back no partial result.
    EXPECT_TRUE(entries.empty());
  }
}

TEST(SatelliteFormatTest, FixtureTableReads) {
  const std::string path = std::string(LOCALISER_FIXTURES) + "/Satellite_de-DE.strings";
  int32_t error = 0;
  Platform::ResourceModuleHandle module = Platform::LoadSatellite(path, &error);
  ASSERT_NE(module, nullptr) << error;
  char16_t buffer[64];
  // A positive result means the id was found. The comparison below reads up to the terminator, so
  // the call has to write one within the 64 units.
  ASSERT_GT(Platform::LoadStringResource(module, 1001, buffer, 64, &error), 0);
  EXPECT_EQ(std::u16string(buffer), u"Verbindung zum Messger\u00e4t unterbrochen.\nBitte neu verbinden.");
  EXPECT_TRUE(Platform::FreeSatellite(module));
}

TEST_F(TempFolder, LoadingCountsUsesAndFreeingForgetsTheFile) {
  const std::string path = m_folder + "/Prog_de-DE.strings";
  WriteFile(path, "7\tone\n");
  int32_t error = 0;
  Platform::ResourceModuleHandle first = Platform::LoadSatellite(path, &error);
  ASSERT_NE(first, nullptr);
  // The second load of a path gives the same handle and adds a use, so two frees must follow.
  EXPECT_EQ(Platform::LoadSatellite(path, &error), first);
  EXPECT_EQ(Platform::FindLoadedModule(path), first);
  EXPECT_EQ(Platform::ModuleFileName(first), path);
  EXPECT_TRUE(Platform::FreeSatellite(first));
  EXPECT_EQ(Platform::FindLoadedModule(path), first);  // one use left
  EXPECT_TRUE(Platform::FreeSatellite(first));
  EXPECT_EQ(Platform::FindLoadedModule(path), nullptr);
  // With the last use gone the handle is no longer known, and freeing it again reports false.
  EXPECT_FALSE(Platform::FreeSatellite(first));

  // Same path, new content: a table kept from the first load would still answer id 7.
  WriteFile(path, "8\ttwo\n");
  Platform::ResourceModuleHandle again = Platform::LoadSatellite(path, &error);
  ASSERT_NE(again, nullptr);
  char16_t buffer[16];
  EXPECT_EQ(Platform::LoadStringResource(again, 7, buffer, 16, &error), 0);  // the old text is gone
  // The result is the length without the terminator, 3 for "two"; an id that is not in the table
  // gives 0.
  EXPECT_EQ(Platform::LoadStringResource(again, 8, buffer, 16, &error), 3);
  EXPECT_TRUE(Platform::FreeSatellite(again));
}

// Threads loading the same file at once share one module and one count of uses.
TEST_F(TempFolder, ConcurrentLoadsShareTheModule) {
  const std::string path = m_folder + "/Prog_fr-FR.strings";
  WriteFile(path, "1\tun\n");
  constexpr int kThreads = 4;
  // One slot for each thread, so the writes need no lock. The slots are read only after the joins.
  Platform::ResourceModuleHandle loaded[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value, because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      int32_t error = 0;
      loaded[i] = Platform::LoadSatellite(path, &error);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    ASSERT_NE(loaded[i], nullptr);
    EXPECT_EQ(loaded[i], loaded[0]);
  }
  // Four loads must have counted four uses. A lost count would make one of these frees fail, and a
  // surplus one would leave the module findable below.
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(Platform::FreeSatellite(loaded[0]));
  EXPECT_EQ(Platform::FindLoadedModule(path), nullptr);
}

TEST_F(TempFolder, LoadFailuresReportWin32Numbers) {
  int32_t error = 0;
  EXPECT_EQ(Platform::LoadSatellite(m_folder + "/missing.strings", &error), nullptr);
  EXPECT_EQ(error, Platform::kErrorFileNotFound);
  // The line has no tab, so the file opens but does not parse. That gives a different number from
  // a missing file.
  WriteFile(m_folder + "/bad.strings", "garbage\n");
  EXPECT_EQ(Platform::LoadSatellite(m_folder + "/bad.strings", &error), nullptr);
  EXPECT_EQ(error, Platform::kErrorInvalidData);
  EXPECT_EQ(Platform::LoadSatellite(m_folder, &error), nullptr);  // a folder is no table
  EXPECT_EQ(error, Platform::kErrorInvalidData);
  // Nor is a FIFO, and loading one never waits for a writer.
  ASSERT_EQ(mkfifo((m_folder + "/fifo.strings").c_str(), 0600), 0);
  // No writer ever opens this FIFO, so a plain blocking open for reading would hang the test here.
  EXPECT_EQ(Platform::LoadSatellite(m_folder + "/fifo.strings", &error), nullptr);
  EXPECT_EQ(error, Platform::kErrorInvalidData);
}

}  // namespace
