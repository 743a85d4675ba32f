// The tray client's wide-text helpers: file names from paths, clamped substrings,
// byte-for-byte conversion and formatting with its length bound.
#include <gtest/gtest.h>

#include <string>

#include "Tooltray/ToolTrayClient/WideStringHelpers.h"

namespace {

using namespace ToolTrayClient;

TEST(WideStringHelpersTest, FileNameAndTitleFromPathsWithEitherSeparator) {
  const struct {
    const char16_t* path;
    const char16_t* name;
    const char16_t* title;
  } kRows[] = {
      {u"D:\\tools\\tray.exe", u"tray.exe", u"tray"},
      {u"bin/tray/ndtooltray.exe", u"ndtooltray.exe", u"ndtooltray"},
      {u"C:\\ndigital/bin\\x.y.exe", u"x.y.exe", u"x.y"},
      {u"tray", u"tray", u"tray"},
      {u"tray.exe", u"tray.exe", u"tray"},
      {u"folder\\", u"", u""},
      {u"folder.d\\tray", u"tray", u"tray"},
      {u"", u"", u""},
  };
  // The title loses only what follows the last dot of the file name, so x.y.exe gives x.y, and the
  // dot in folder.d is ignored because it stands before the separator.
  for (const auto& row : kRows) {
    EXPECT_EQ(FileName(row.path), row.name) << "path index " << (&row - kRows);
    EXPECT_EQ(FileTitleFromPath(row.path), row.title) << "path index " << (&row - kRows);
  }
}

TEST(WideStringHelpersTest, MidLeftAndFindLastOfClampToTheText) {
  EXPECT_EQ(Mid(u"abcdef", 2, 3), u"cde");
  // A negative start moves to 0 and the count stays whole: -4 with 2 gives two characters, not
  // none.
  EXPECT_EQ(Mid(u"abcdef", -4, 2), u"ab");
  EXPECT_EQ(Mid(u"abcdef", 4, 100), u"ef");
  // A start past the end gives an empty text, where std::u16string::substr would throw.
  EXPECT_EQ(Mid(u"abcdef", 9, 1), u"");
  EXPECT_EQ(Mid(u"abcdef", 1, -1), u"");
  EXPECT_EQ(Left(u"abcdef", 2), u"ab");
  EXPECT_EQ(Left(u"abcdef", 60), u"abcdef");
  EXPECT_EQ(Left(u"abcdef", -2), u"");
  EXPECT_EQ(FindLastOf(u"a.b.c", u'.'), 3);
  EXPECT_EQ(FindLastOf(u"abc", u'.'), -1);
  EXPECT_EQ(FindLastOf(u"", u'.'), -1);
}

TEST(WideStringHelpersTest, AssignmentFromInsideTheTargetCopiesFirst) {
  std::u16string text = u"prefix:value";
  // The source points into the target's own buffer, 7 units in, just past "prefix:", so it must be
  // copied before the target is overwritten.
  Assign(text, text.c_str() + 7);
  EXPECT_EQ(text, u"value");
  Assign(text, nullptr);
  EXPECT_EQ(text, u"");
}

TEST(WideStringHelpersTest, ConversionIsByteForByte) {
  // Bytes from 0x80 up must widen unsigned; sign extension would turn 0xE9 into 0xFFE9.
  const std::string bytes("A\xE9\x7F\x80\xFF", 5);
  const std::u16string wide = WideFromBytes(bytes);
  EXPECT_EQ(wide, (std::u16string{u'A', u'\u00E9', u'\u007F', u'\u0080', u'\u00FF'}));
  EXPECT_EQ(BytesFromWide(wide), bytes);
  // U+03A9 does not fit in one byte and becomes a question mark.
  EXPECT_EQ(BytesFromWide(u"\u03a9x"), "?x");
  // The explicit length 3 carries the embedded null through.
  EXPECT_EQ(WideFromBytes(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(WideStringHelpersTest, FormatKeepsLongTextsUpToTheBound) {
  EXPECT_EQ(Format(u"%s=%d", u"Port", 6776), u"Port=6776");
  const std::u16string medium(3000, u'm');
  EXPECT_EQ(Format(u"%s", medium.c_str()), medium);
  const std::u16string bound(kMaximumFormattedLength, u'b');
  EXPECT_EQ(Format(u"%s", bound.c_str()), bound);
  // 50000 units are cut to 43008. The literal pins the bound, while the check above follows the
  // constant.
  const std::u16string longer(50000, u'l');
  EXPECT_EQ(Format(u"%s", longer.c_str()), std::u16string(43008, u'l'));
}

}  // namespace
