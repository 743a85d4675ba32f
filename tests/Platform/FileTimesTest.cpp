// A file's modification time as text, renaming a file, and names that stay one path
// component.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <clocale>
#include <ctime>
#include <filesystem>
#include <string>

#include "Platform/Files/FileIo.h"
#include "Platform/Text/PlainName.h"
#include "tests/support/Files.h"
#include "tests/support/TempRoot.h"

namespace {

using test_support::TempFolderTest;

class FileTimes : public TempFolderTest {};

TEST_F(FileTimes, ModificationTimeIsLocalTimeInTheCLocale) {
  const std::string path = (Folder() / "probe_tip.tip").string();
  test_support::WriteFile(path, "tip");
  struct tm when{};
  when.tm_year = 2026 - 1900;
  // Months count from 0 and years from 1900, so 11 is December and the date reads 12/03/26 below.
  when.tm_mon = 11;
  when.tm_mday = 3;
  when.tm_hour = 14;
  when.tm_min = 5;
  when.tm_sec = 9;
  // A negative value lets mktime work out whether daylight saving applies, so the hour stays 14 in
  // whatever time zone the test runs.
  when.tm_isdst = -1;
  const time_t stamp = mktime(&when);
  const struct utimbuf times{stamp, stamp};
  ASSERT_EQ(utime(path.c_str(), &times), 0);

  // The process locale must not matter.
  const char* previous = std::setlocale(LC_TIME, nullptr);
  // Copied before the locale changes, since a later setlocale call may overwrite the string that
  // the pointer refers to.
  const std::string saved = previous != nullptr ? previous : "C";
  (void)std::setlocale(LC_TIME, "de_DE.UTF-8");
  std::string text;
  ASSERT_TRUE(Platform::FormatFileModificationTime(path, "%x %X", 500, text));
  (void)std::setlocale(LC_TIME, saved.c_str());
  EXPECT_EQ(text, "12/03/26 14:05:09");

  // The text takes 17 characters, 8 for the date, a space and 8 for the time, so a limit of 4
  // cannot hold it.
  EXPECT_FALSE(Platform::FormatFileModificationTime(path, "%x %X", 4, text)) << "a text longer than allowed is none";
  EXPECT_FALSE(Platform::FormatFileModificationTime(path + ".missing", "%x", 500, text));
}

TEST_F(FileTimes, RenameReplacesTheTarget) {
  const std::string from = (Folder() / "a").string();
  const std::string to = (Folder() / "b").string();
  test_support::WriteFile(from, "new");
  test_support::WriteFile(to, "old");
  EXPECT_EQ(Platform::RenameFile(from, to), 0);
  EXPECT_EQ(test_support::ReadFile(to), "new");
  EXPECT_FALSE(std::filesystem::exists(from));
  // The first rename took the source name away, so repeating it reports ENOENT as the return
  // value.
  EXPECT_EQ(Platform::RenameFile(from, to), ENOENT);
}

TEST(SinglePathComponent, KeepsANameInsideItsFolder) {
  EXPECT_TRUE(Platform::IsSinglePathComponent(u"Multi-Sided Probe_Tip 3.tip"));
  // Two leading dots are fine as part of a longer name; only the whole name ".." is refused.
  EXPECT_TRUE(Platform::IsSinglePathComponent(u"..tip"));
  for (const char16_t* name : {u"", u".", u"..", u"../x", u"a/b", u"/abs"})
    EXPECT_FALSE(Platform::IsSinglePathComponent(name)) << std::filesystem::path(std::u16string(name)).string();
  // The explicit length of 3 keeps the embedded null in the view; without it the name would end
  // after "a".
  EXPECT_FALSE(Platform::IsSinglePathComponent(std::u16string_view(u"a\0b", 3)));
}

}  // namespace
