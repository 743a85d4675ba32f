/*
 * Checks MString from construction through comparison, search and extraction to printf-style
 * formatting, and then the number parser StringToDouble. Most rules sit in tables: a struct holds
 * one row, a parameterised test applies it, and the instantiation lists the rows. Formatting goes
 * through Fmt, and its numeric output is also compared with what snprintf gives for the same
 * arguments. Parsing takes an explicit locale handle, and the tests clear errno before they check
 * it. The last fixture switches the locale of the whole process and must put it back, because
 * later tests share it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "BasicLib/MString.h"
#include "Platform/Text/Utf.h"
#include "tests/support/Utf8.h"

namespace {

using test_support::Utf8;

// For ASCII only: each char is converted by value, so where char is signed a byte from 0x80 up
// would turn into a unit such as 0xFFE9.
std::u16string WidenAscii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The string starts with other contents, so a row that expects an empty result also proves that
// FormatV replaced the old text and did not merely leave the string alone. Arguments undergo the
// usual variadic promotions: a char16_t arrives as an int.
MString Fmt(const char16_t* format, ...) {
  MString s(u"previous contents");
  va_list args;
  va_start(args, format);
  s.FormatV(format, args);
  va_end(args);
  return s;
}

// --- construction and access -----------------------------------------------------

TEST(MStringConstruction, NullAndEmptySourcesGiveEmptyStrings) {
  // Typed null pointers pick the wide and the narrow constructor; a bare nullptr would not say
  // which one is meant.
  const char16_t* nullWide = nullptr;
  const char* nullNarrow = nullptr;
  for (const MString& s : {MString(), MString(nullWide), MString(std::string()), MString(""),
                           MString(nullNarrow)}) {
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetLength(), 0);
    ASSERT_NE(s.GetString(), nullptr);
    EXPECT_EQ(s.GetString()[0], u'\0');
  }
  // One shared empty text.
  EXPECT_EQ(MString().GetString(), MString(u"").GetString());
}

TEST(MStringConstruction, NarrowTextIsWidenedByteForByte) {
  EXPECT_EQ(MString("\xE9").Str(), u"\u00e9");
  EXPECT_EQ(MString(std::string("a\xFF\x80z")).Str(), u"a\u00ff\u0080z");
  std::u16string all;
  std::string bytes;
  // Starts at 1 because a zero byte would end the text. The upper half matters most: byte 0xE9
  // must become unit 0x00E9, without sign extension and without a code page.
  for (int b = 1; b < 256; ++b) {
    bytes.push_back(static_cast<char>(b));
    all.push_back(static_cast<char16_t>(b));
  }
  EXPECT_EQ(MString(bytes).Str(), all);
  EXPECT_EQ(MString(bytes.c_str()).Str(), all);
  // The converted text ends at its first NUL.
  EXPECT_EQ(MString(std::string("ab\0cd", 5)).Str(), u"ab");
}

TEST(MStringConstruction, CopyMoveAndAssignment) {
  MString a(u"abc");
  MString b(a);
  EXPECT_EQ(b.Str(), u"abc");
  // A moved-from MString is empty, not merely unspecified. The checks on a and c after their moves
  // hold it to that.
  MString c(std::move(a));
  EXPECT_EQ(c.Str(), u"abc");
  EXPECT_TRUE(a.IsEmpty());  // NOLINT(bugprone-use-after-move)
  MString d;
  d = std::move(c);
  EXPECT_EQ(d.Str(), u"abc");
  EXPECT_TRUE(c.IsEmpty());  // NOLINT(bugprone-use-after-move)
  // Assigning a string to itself must keep its text. An assignment that gave up the old text
  // before copying would lose it.
  MString& self = d;
  d = self;
  EXPECT_EQ(d.Str(), u"abc");
  // The cast selects assignment from wide text; a null text empties the string.
  d = static_cast<const char16_t*>(nullptr);
  EXPECT_TRUE(d.IsEmpty());
  MString e(u"hello");
  e = e.GetString() + 1;  // assigning a text that lives inside the string
  EXPECT_EQ(e.Str(), u"ello");
}

TEST(MStringAccess, GetAtChecksBoundsWithTheRuntimeText) {
  const MString s(u"ab");
  EXPECT_EQ(s.GetAt(0), u'a');
  EXPECT_EQ(s.GetAt(1), u'b');
  // Index 2 equals the length, so GetAt refuses even the position of the terminator. The most
  // negative value catches a check that looks only at the upper bound.
  for (int32_t index : {-1, 2, 1000, std::numeric_limits<int32_t>::min()}) {
    try {
      (void)s.GetAt(index);
      // Reached only when GetAt returns. An exception of another type passes the handler below and
      // fails the test as well.
      ADD_FAILURE() << "no exception at " << index;
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid string position");
    }
  }
  EXPECT_THROW((void)MString().GetAt(0), std::out_of_range);
}

TEST(MStringAccess, CharPtrAtWritesInPlace) {
  MString s(u"abc");
  *s.CharPtrAt(1) = u'X';
  EXPECT_EQ(s.Str(), u"aXc");
  // Unlike GetAt, CharPtrAt accepts the index equal to the length and points at the terminator
  // there.
  EXPECT_EQ(*s.CharPtrAt(3), u'\0');
}

// --- concatenation and comparison ------------------------------------------------

TEST(MStringConcatenation, NullSidesAddNothing) {
  const MString s(u"abc");
  const char16_t* nullWide = nullptr;
  EXPECT_TRUE(nullWide + s == s);
  EXPECT_TRUE(s + nullWide == s);
  EXPECT_EQ((u"x" + s).Str(), u"xabc");
  EXPECT_EQ((s + u"y").Str(), u"abcy");
  EXPECT_EQ((s + MString(u"z")).Str(), u"abcz");
  MString t(u"a");
  t += nullWide;
  t += MString(u"b");
  t += u"c";
  t += u'\u00e9';
  EXPECT_EQ(t.Str(), u"abc\u00e9");
  // The source is the string being grown, so its text and length must survive any reallocation:
  // four units become exactly eight.
  t += t;  // appending to itself
  EXPECT_EQ(t.Str(), u"abc\u00e9abc\u00e9");
}

// The expected value is compared exactly, so Compare must return -1, 0 or 1 and not just a number
// of the right sign.
struct CompareCase {
  const char16_t* left;
  const char16_t* right;
  int expected;
};

class MStringCompareTable : public ::testing::TestWithParam<CompareCase> {};

// Runs one pair through the member function with raw text and with an MString, then through the
// free function, and requires operator== to agree with a result of 0. Null and empty text compare
// as equal on either side.
TEST_P(MStringCompareTable, OrdinalByUnsignedUnit) {
  const CompareCase& c = GetParam();
  const MString left(c.left);
  EXPECT_EQ(left.Compare(c.right), c.expected);
  EXPECT_EQ(left.Compare(MString(c.right)), c.expected);
  EXPECT_EQ(MStringCompare(c.left, MString(c.right)), c.expected);
  EXPECT_EQ(left == MString(c.right), c.expected == 0);
}

// Order follows unit values, not the alphabet: 'B' is 0x42 and 'a' is 0x61, so "B" comes first. A
// text that is a prefix of the other is the smaller one.
INSTANTIATE_TEST_SUITE_P(
    MString, MStringCompareTable,
    ::testing::Values(CompareCase{u"", nullptr, 0}, CompareCase{nullptr, u"", 0},
                      CompareCase{nullptr, nullptr, 0}, CompareCase{u"a", nullptr, 1},
                      CompareCase{nullptr, u"a", -1}, CompareCase{u"abc", u"abc", 0},
                      CompareCase{u"ab", u"abc", -1}, CompareCase{u"abc", u"ab", 1},
                      CompareCase{u"abd", u"abc", 1}, CompareCase{u"B", u"a", -1},
                      // Units above 0x7FFF must not compare as negative.
                      CompareCase{u"\uffff", u"a", 1}, CompareCase{u"\u00e9", u"z", 1}));

TEST(MStringCompareNoCase, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(MString(u"Hello WORLD").CompareNoCase(u"hELLO world"), 0);
  // These two differ only in case but lie outside ASCII, so they must stay unequal.
  EXPECT_NE(MString(u"\u00e9").CompareNoCase(u"\u00c9"), 0);
  EXPECT_LT(MString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_GT(MString(u"ABD").CompareNoCase(u"abc"), 0);
  // Once the common part matches without regard to case, the shorter text is the smaller one.
  EXPECT_LT(MString(u"ab").CompareNoCase(u"ABC"), 0);
  EXPECT_GT(MString(u"abc").CompareNoCase(nullptr), 0);
  EXPECT_EQ(MString().CompareNoCase(nullptr), 0);
  // Letters fold to lower case: '_' lies between 'Z' and 'a'.
  EXPECT_LT(MString(u"_").CompareNoCase(u"A"), 0);
  EXPECT_GT(MString(u"a").CompareNoCase(u"_"), 0);
}

// --- search and extraction -------------------------------------------------------

struct FindCase {
  const char16_t* text;
  const char16_t* needle;
  int32_t start;
  int32_t expected;
};

class MStringFindTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(MStringFindTable, FindsNeedle) {
  const FindCase& c = GetParam();
  EXPECT_EQ(MString(c.text).Find(MString(c.needle), c.start), c.expected);
}

// The unit at start takes part in the search: "bc" in "abcabc" is found at 1 from start 1, and at
// 4 from start 2. An empty needle is never found, not even in an empty text, and a start that is
// negative or at the end gives -1.
INSTANTIATE_TEST_SUITE_P(
    MString, MStringFindTable,
    ::testing::Values(FindCase{u"", u"", 0, -1}, FindCase{u"abc", u"", 0, -1},
                      FindCase{u"abcabc", u"bc", 0, 1}, FindCase{u"abcabc", u"bc", 1, 1},
                      FindCase{u"abcabc", u"bc", 2, 4}, FindCase{u"abcabc", u"bc", 5, -1},
                      FindCase{u"abc", u"a", -1, -1}, FindCase{u"abc", u"c", 3, -1},
                      FindCase{u"abc", u"x", 0, -1}, FindCase{u"abc", u"abcd", 0, -1},
                      FindCase{u"abc", u"abc", 0, 0}));

// One start value serves both directions: Find looks from it towards the end, ReverseFind from it
// towards the beginning, and both include the unit at start itself.
struct CharFindCase {
  const char16_t* text;
  char16_t ch;
  int32_t start;
  int32_t find;
  int32_t reverseFind;
};

class MStringCharFindTable : public ::testing::TestWithParam<CharFindCase> {};

TEST_P(MStringCharFindTable, FindsCharacterBothWays) {
  const CharFindCase& c = GetParam();
  const MString s(c.text);
  EXPECT_EQ(s.Find(c.ch, c.start), c.find);
  EXPECT_EQ(s.ReverseFind(c.ch, c.start), c.reverseFind);
}

// A start of -1 finds nothing going forward but means "from the last unit" for ReverseFind, hence
// 3 for 'a' in "abcabc". A start past the end, such as 100, is treated by ReverseFind as the end,
// so 'c' is found at 5. From start 1, 'c' is found forward at 2 and not at all backward.
INSTANTIATE_TEST_SUITE_P(
    MString, MStringCharFindTable,
    ::testing::Values(CharFindCase{u"abcabc", u'a', -1, -1, 3},
                      CharFindCase{u"abcabc", u'a', 0, 0, 0},
                      CharFindCase{u"abcabc", u'a', 1, 3, 0},
                      CharFindCase{u"abcabc", u'a', 2, 3, 0},
                      CharFindCase{u"abcabc", u'a', 3, 3, 3},
                      CharFindCase{u"abcabc", u'c', 6, -1, 5},
                      CharFindCase{u"abcabc", u'c', 100, -1, 5},
                      CharFindCase{u"abcabc", u'c', 1, 2, -1},
                      CharFindCase{u"abcabc", u'x', 0, -1, -1},
                      CharFindCase{u"", u'a', -1, -1, -1}, CharFindCase{u"", u'a', 0, -1, -1}));

struct ExtractCase {
  int32_t start;  // ignored for Left
  int32_t count;
  const char16_t* mid;
  const char16_t* left;
};

class MStringExtractTable : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(MStringExtractTable, MidAndLeftClamp) {
  const ExtractCase& c = GetParam();
  const MString s(u"abcdef");
  EXPECT_EQ(s.Mid(c.start, c.count).Str(), c.mid);
  EXPECT_EQ(s.Left(c.count).Str(), c.left);
}

// A negative start is moved to 0 without shortening the count: start -5 with count 3 gives "abc",
// not an empty text. A count past the end is cut, so 4 and 10 give "ef", and a negative count
// gives nothing. The rows with the limits of int32_t catch a start plus count that overflows.
INSTANTIATE_TEST_SUITE_P(
    MString, MStringExtractTable,
    ::testing::Values(ExtractCase{-5, 3, u"abc", u"abc"}, ExtractCase{4, 10, u"ef", u"abcdef"},
                      ExtractCase{6, 1, u"", u"a"}, ExtractCase{0, 0, u"", u""},
                      ExtractCase{0, -1, u"", u""}, ExtractCase{2, 2, u"cd", u"ab"},
                      ExtractCase{0, 100, u"abcdef", u"abcdef"},
                      ExtractCase{std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max(), u"abcdef", u"abcdef"},
                      ExtractCase{5, std::numeric_limits<int32_t>::min(), u"", u""}));

TEST(MStringExtract, LeftOfShortString) {
  EXPECT_EQ(MString(u"abc").Left(100).Str(), u"abc");
  EXPECT_TRUE(MString().Left(3).IsEmpty());
  EXPECT_TRUE(MString().Mid(0, 3).IsEmpty());
}

TEST(MStringReplaceChar, ReplacesEveryOccurrence) {
  MString s(u"a\\b\\c");
  s.ReplaceChar(u'\\', u'/');
  EXPECT_EQ(s.Str(), u"a/b/c");
  // A character that does not occur leaves the text as it is.
  s.ReplaceChar(u'x', u'y');
  EXPECT_EQ(s.Str(), u"a/b/c");
}

// --- Format ----------------------------------------------------------------------

struct FormatCase {
  // The row holds the finished result, not the arguments, since argument lists of differing types
  // do not fit one field. Formatting therefore happens while the parameter list is built, and the
  // test body only compares.
  const char* name;
  MString result;
  std::u16string expected;
};

class MStringFormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MStringFormatTable, Formats) {
  // The UTF-8 comparison gives a readable failure message; the next line compares the UTF-16 units
  // themselves.
  EXPECT_EQ(Utf8(GetParam().result), Platform::Utf16ToUtf8(GetParam().expected));
  EXPECT_EQ(GetParam().result.Str(), GetParam().expected);
}

// Short conversions keep only the low bits: 70000 with %hu gives 70000 - 65536 = 4464. A negative
// star width aligns left, and a negative star precision counts as none, so %f falls back to six
// digits. A zero passed to %c ends the result, so "ab%ccd" gives "ab". A conversion that is not
// understood empties the whole result, including the text before it.
INSTANTIATE_TEST_SUITE_P(
    MString, MStringFormatTable,
    ::testing::Values(
        FormatCase{"dateTime", Fmt(u"%.2d-%.2d-%.4d at %.2d:%.2d:%.2d", 7, 3, 2024, 9, 5, 0),
                   u"07-03-2024 at 09:05:00"},
        FormatCase{"fileStamp", Fmt(u"%04d%02d%02d_%02d%02d%02d", 2024, 1, 2, 3, 4, 5),
                   u"20240102_030405"},
        FormatCase{"float8", Fmt(u"%.8e", static_cast<double>(1.5f)), u"1.50000000e+00"},
        FormatCase{"double15", Fmt(u"%.15e", 0.1), u"1.000000000000000e-01"},
        FormatCase{"registryDouble", Fmt(u"%.14le", -123.456), u"-1.23456000000000e+02"},
        FormatCase{"registryFloat", Fmt(u"%e", 2.5), u"2.500000e+00"},
        FormatCase{"millimetres", Fmt(u"%0.1f mm", 12.25), u"12.2 mm"},
        FormatCase{"longDoubleIgnored", Fmt(u"%Lf", 1.0), u"1.000000"},
        FormatCase{"secondsAndMicros", Fmt(u"%s%I64d.%06I64d", u"t=", int64_t{12}, int64_t{345}),
                   u"t=12.000345"},
        FormatCase{"i64Min", Fmt(u"%I64d", std::numeric_limits<int64_t>::min()),
                   u"-9223372036854775808"},
        FormatCase{"i64UnsignedMax", Fmt(u"%I64u", std::numeric_limits<uint64_t>::max()),
                   u"18446744073709551615"},
        FormatCase{"llAndHex", Fmt(u"%lld %llx %#X", -5LL, 255ULL, 255u), u"-5 ff 0XFF"},
        FormatCase{"shortAndChar", Fmt(u"%hd %hhu %hu", 65537, 257, 70000), u"1 1 4464"},
        FormatCase{"unsignedOfNegative", Fmt(u"%u", -1), u"4294967295"},
        FormatCase{"wideText", Fmt(u"<%s>", u"caf\u00e9 \U0001F600"), u"<caf\u00e9 \U0001F600>"},
        FormatCase{"nullText", Fmt(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        FormatCase{"textWidthPrecision", Fmt(u"[%5s|%-5s|%.2s|%*.*s]", u"ab", u"ab", u"abc", 4, 1, u"xyz"),
                   u"[   ab|ab   |ab|   x]"},
        FormatCase{"negativeStarWidth", Fmt(u"[%*d]", -4, 7), u"[7   ]"},
        FormatCase{"negativeStarPrecision", Fmt(u"[%.*f]", -1, 0.5), u"[0.500000]"},
        FormatCase{"narrowText", Fmt(u"%hs|%S", "\xE9t\xE9", "x"), u"\u00e9t\u00e9|x"},
        FormatCase{"wideChar", Fmt(u"%c%c%3c", u'\u00e9', u'\u20ac', u'z'), u"\u00e9\u20ac  z"},
        FormatCase{"percent", Fmt(u"100%% %d%%", 5), u"100% 5%"},
        FormatCase{"infinityAndNaN", Fmt(u"%f %e", HUGE_VAL, -HUGE_VAL), u"inf -inf"},
        FormatCase{"longOutput", Fmt(u"%600d|%.300f", 1, 1e10),
                   std::u16string(599, u' ') + u"1|10000000000." + std::u16string(300, u'0')},
        FormatCase{"emptyOutput", Fmt(u""), u""},
        FormatCase{"emptyArgument", Fmt(u"%s", u""), u""},
        FormatCase{"stopsAtNul", Fmt(u"ab%ccd", 0), u"ab"},
        FormatCase{"nulOnly", Fmt(u"%c", 0), u""},
        FormatCase{"unknownConversion", Fmt(u"abc %y", 1), u""},
        FormatCase{"writeBackRefused", Fmt(u"abc%n", nullptr), u""},
        FormatCase{"trailingPercent", Fmt(u"abc %"), u""},
        FormatCase{"nullFormat", Fmt(nullptr), u""}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// A width or precision no result can hold is a conversion not understood, not an
// allocation of gigabytes; a result up to the limit is still made.
TEST(MStringFormat, ResultsBeyondTheLimitAreNotMade) {
  constexpr int kLimit = MString::kMaxFormatLength;
  // The limit is spliced into the format strings as digits, so the rows follow kMaxFormatLength if
  // it changes.
  const std::u16string limit = WidenAscii(std::to_string(kLimit));
  const std::u16string beyond = WidenAscii(std::to_string(kLimit + 1));
  struct Case {
    const char* name;
    MString result;
    size_t length;  // 0: empty
  };
  // The limit applies to the whole result, not to one conversion. A width equal to the limit just
  // fits, but with "x" in front the result is one unit too long, and %f with that precision adds
  // "1." and is two too long. The smallest int as star width is special because its negation does
  // not fit an int.
  const Case cases[] = {
      {"hugeWidth", Fmt(u"%999999999d", 1), 0},
      {"hugePrecision", Fmt(u"%.999999999d", 1), 0},
      {"hugeFloatPrecision", Fmt(u"%.999999999f", 1.0), 0},
      {"hugeTextPrecision", Fmt(u"%.999999999s", u"short"), 0},
      {"hugeStarWidth", Fmt(u"%*d", 999999999, 1), 0},
      {"smallestStarWidth", Fmt(u"%*d", std::numeric_limits<int>::min(), 1), 0},
      {"hugeStarPrecision", Fmt(u"%.*f", std::numeric_limits<int>::max(), 1.0), 0},
      {"widthAtTheLimit", Fmt((u"%" + limit + u"d").c_str(), 7), static_cast<size_t>(kLimit)},
      {"widthBeyondTheLimit", Fmt((u"%" + beyond + u"d").c_str(), 7), 0},
      {"precisionAtTheLimit", Fmt((u"%." + limit + u"d").c_str(), 7), static_cast<size_t>(kLimit)},
      {"textBeyondTheLimit", Fmt((u"x%" + limit + u"d").c_str(), 7), 0},
      {"floatBeyondTheLimit", Fmt((u"%." + limit + u"f").c_str(), 1.0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.Str().size(), c.length);
  }
}

TEST(MStringFormat, ArgumentMayBeTheStringItself) {
  MString s(u"abc");
  // Both arguments point into the text of s, so Format has to finish reading them before it
  // replaces or releases that text.
  s.Format(u"[%s|%s]", s.GetString(), s.GetString());
  EXPECT_EQ(s.Str(), u"[abc|abc]");
}

TEST(MStringFormat, PointerMatchesC) {
  int x = 0;
  char expected[64];
  // How %p looks is up to the C library, so the expected text is taken from snprintf instead of
  // being written out.
  std::snprintf(expected, sizeof(expected), "%p|%20p", static_cast<void*>(&x), static_cast<void*>(&x));
  EXPECT_EQ(Utf8(Fmt(u"%p|%20p", static_cast<void*>(&x), static_cast<void*>(&x))), expected);
}

// Every combination of flags, width and precision gives what C printf gives.
TEST(MStringFormat, NumbersMatchCPrintf) {
  const char* const flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-+", "+ ", "-#0"};
  const char* const widths[] = {"", "1", "6", "12", "*"};
  const char* const precisions[] = {"", ".", ".0", ".1", ".3", ".10", ".*"};
  const int intValues[] = {0, 1, -1, 42, -42, 123456, std::numeric_limits<int>::max(),
                           std::numeric_limits<int>::min()};
  const long long llValues[] = {0, -7, std::numeric_limits<long long>::min(),
                                std::numeric_limits<long long>::max()};
  const double doubleValues[] = {0.0, -0.0, 1.0, -1.5, 0.1, 123.456, 1e-5, 6.02214076e23,
                                 1e300, HUGE_VAL, std::numeric_limits<double>::quiet_NaN()};
  int checked = 0;
  int failures = 0;
  // The lambda below captures these two by reference, so they must describe the current width and
  // precision before each call. If they did not, the number of arguments would not match the stars
  // in the format.
  bool starW = false;
  bool starP = false;
  // A generic lambda, so that the value reaches both variadic calls with its own type. The caller
  // must pair it with a fitting conversion, for example "ll" with long long.
  auto check = [&](const std::string& spec, auto value) {
    // Large enough for the longest case: 1e300 with %.10f has 301 digits, a point and 10 decimals,
    // plus a sign and the two brackets.
    char expected[512];
    MString actual;
    const std::u16string wide = WidenAscii(spec);
    if (starW && starP) {
      // With both stars the width is -9, which also covers left alignment through an argument; the
      // branch with only a star width uses 9.
      std::snprintf(expected, sizeof(expected), spec.c_str(), -9, 2, value);
      actual.Format(wide.c_str(), -9, 2, value);
    } else if (starW) {
      std::snprintf(expected, sizeof(expected), spec.c_str(), 9, value);
      actual.Format(wide.c_str(), 9, value);
    } else if (starP) {
      std::snprintf(expected, sizeof(expected), spec.c_str(), 4, value);
      actual.Format(wide.c_str(), 4, value);
    } else {
      std::snprintf(expected, sizeof(expected), spec.c_str(), value);
      actual.Format(wide.c_str(), value);
    }
    ++checked;
    // The counter rises only on a mismatch, because && skips the rest otherwise. Reports stop
    // after 20, but counting goes on for the final check.
    if (Utf8(actual) != expected && ++failures <= 20) {
      ADD_FAILURE() << "format \"" << spec << "\": got \"" << Utf8(actual) << "\", C gives \""
                    << expected << "\"";
    }
  };
  for (const char* flags : flagSets) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        // The angle brackets make padding visible on both sides of the number.
        const std::string head = std::string("<%") + flags + width + precision;
        starW = width[0] == '*';
        starP = precision[0] == '.' && precision[1] == '*';
        for (const char* conv : {"d", "i"}) {
          for (int v : intValues) check(head + conv + ">", v);
          for (long long v : llValues) check(head + "ll" + conv + ">", v);
        }
        for (const char* conv : {"u", "x", "X", "o"}) {
          // The cast turns negative values into large unsigned ones, so -1 is tested as 4294967295
          // where int has 32 bits.
          for (int v : intValues) check(head + conv + ">", static_cast<unsigned>(v));
          for (long long v : llValues) check(head + "ll" + conv + ">", static_cast<unsigned long long>(v));
        }
        for (const char* conv : {"e", "E", "f", "F", "g", "G"}) {
          for (double v : doubleValues) check(head + conv + ">", v);
        }
      }
    }
  }
  // Guards against loops that check nothing. There are 13 * 5 * 7 = 455 combinations of flags,
  // width and precision with 24 signed, 48 unsigned and 66 floating-point checks each, 62790 in
  // all.
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(failures, 0);
}

// --- StringToDouble --------------------------------------------------------------

locale_t CLocale() {
  // Created on the first call and shared by later ones for the rest of the process, so callers
  // must not free it.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Infinities and NaN have kinds of their own, because NaN never compares equal to anything, itself
// included. The value in a row counts only for Kind::Value.
enum class Kind { Value, PlusInf, MinusInf, NaN };

// The end is the number of units read from the start of the text, leading blanks and sign
// included: "  -12.5e3xyz" gives 2 + 7 = 9. It is 0 when no number was found, even after blanks.
struct ParseCase {
  const char* name;
  std::u16string text;
  Kind kind;
  double value;
  ptrdiff_t end;
};

class StringToDoubleTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StringToDoubleTable, ParsesWithEndPosition) {
  const ParseCase& c = GetParam();
  const char16_t* end = nullptr;
  // Cleared first because library calls do not reset errno on success, and an old value would fail
  // the check below.
  errno = 0;
  const double v = StringToDouble(c.text.c_str(), &end, CLocale());
  EXPECT_EQ(end - c.text.c_str(), c.end);
  EXPECT_EQ(errno, 0);
  switch (c.kind) {
    case Kind::Value: EXPECT_EQ(v, c.value); break;
    case Kind::PlusInf: EXPECT_EQ(v, HUGE_VAL); break;
    case Kind::MinusInf: EXPECT_EQ(v, -HUGE_VAL); break;
    case Kind::NaN: EXPECT_TRUE(std::isnan(v)) << v; break;
  }
  // Without an end pointer the value is the same.
  const double again = StringToDouble(c.text.c_str(), nullptr, CLocale());
  EXPECT_TRUE(again == v || (std::isnan(again) && std::isnan(v)));
}

// Zeros after a printed special value belong to it, so "1.#INF00" ends at 8, while "1.#INF5" ends
// at 6. The printed names count only in upper case and after "1."; otherwise just the ordinary
// number is read. The plain words need one case throughout: "INFinity" yields the first three
// letters and "Inf" nothing. Hexadecimal is not read, so "0x1p3" ends after the 0.
INSTANTIATE_TEST_SUITE_P(
    StringToDouble, StringToDoubleTable,
    ::testing::Values(
        ParseCase{"plain", u"1.5", Kind::Value, 1.5, 3},
        ParseCase{"exponentThenJunk", u"  -12.5e3xyz", Kind::Value, -12500.0, 9},
        ParseCase{"printedInf", u"1.#INF00", Kind::PlusInf, 0, 8},
        ParseCase{"printedMinusInf", u"-1.#INF00", Kind::MinusInf, 0, 9},
        ParseCase{"printedInfBare", u"1.#INF", Kind::PlusInf, 0, 6},
        ParseCase{"printedInfNonZeroTail", u"1.#INF5", Kind::PlusInf, 0, 6},
        ParseCase{"printedInd", u"-1.#IND", Kind::NaN, 0, 7},
        ParseCase{"printedIndZeros", u"-1.#IND00", Kind::NaN, 0, 9},
        ParseCase{"printedNan", u"1.#NAN", Kind::NaN, 0, 6},
        ParseCase{"printedQnan", u"1.#QNAN", Kind::NaN, 0, 7},
        ParseCase{"printedSnan0", u"1.#SNAN0", Kind::NaN, 0, 8},
        ParseCase{"printedLowerCase", u"1.#inf", Kind::Value, 1.0, 2},
        ParseCase{"hashAfterOtherValue", u"2.#INF", Kind::Value, 2.0, 2},
        ParseCase{"hashAfterOneFive", u"1.5#", Kind::Value, 1.5, 3},
        ParseCase{"hashUnknown", u"1.#XYZ", Kind::Value, 1.0, 2},
        ParseCase{"infinityLower", u"  -infinity", Kind::MinusInf, 0, 11},
        ParseCase{"infinityUpper", u"INFINITY", Kind::PlusInf, 0, 8},
        ParseCase{"infOnly", u"+inf", Kind::PlusInf, 0, 4},
        ParseCase{"infMixedTail", u"INFinity", Kind::PlusInf, 0, 3},
        ParseCase{"infMixedCase", u"Inf", Kind::Value, 0.0, 0},
        ParseCase{"infinityMixedCase", u"Infinity", Kind::Value, 0.0, 0},
        ParseCase{"nanLower", u"nan", Kind::NaN, 0, 3},
        ParseCase{"nanUpper", u"-NAN", Kind::NaN, 0, 4},
        ParseCase{"nanPayload", u"nan(12)", Kind::NaN, 0, 3},
        ParseCase{"nanMixedCase", u"NaN", Kind::Value, 0.0, 0},
        ParseCase{"hexIsNotRead", u"0x1p3", Kind::Value, 0.0, 1},
        ParseCase{"empty", u"", Kind::Value, 0.0, 0},
        ParseCase{"blanks", u"   ", Kind::Value, 0.0, 0},
        ParseCase{"word", u"abc", Kind::Value, 0.0, 0},
        ParseCase{"signOnly", u"-", Kind::Value, 0.0, 0},
        ParseCase{"nonAsciiEndsNumber", u"1.5\u00e92", Kind::Value, 1.5, 3},
        ParseCase{"superscriptIsNoDigit", u"2\u00b2", Kind::Value, 2.0, 1},
        ParseCase{"arabicDigitIsNoDigit", u"\u0661", Kind::Value, 0.0, 0},
        ParseCase{"commaInCLocale", u"1,5", Kind::Value, 1.0, 1}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(StringToDouble, OverflowSetsErangeButTailOfSpecialValueDoesNot) {
  const char16_t* end = nullptr;
  errno = 0;
  EXPECT_EQ(StringToDouble(u"1e999", &end, CLocale()), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  // Read as a number of its own, the "1e999" behind the special value would overflow. It must
  // neither be consumed, hence the end at 6, nor leave ERANGE behind.
  const std::u16string text = u"1.#INF1e999";
  EXPECT_EQ(StringToDouble(text.c_str(), &end, CLocale()), HUGE_VAL);
  EXPECT_EQ(end - text.c_str(), 6);
  EXPECT_EQ(errno, 0);
}

TEST(StringToDouble, NullTextReadsNothing) {
  // Starts as a non-null pointer, so the check shows that the call really stores null.
  const char16_t* end = u"sentinel";
  EXPECT_EQ(StringToDouble(nullptr, &end, CLocale()), 0.0);
  EXPECT_EQ(end, nullptr);
}

TEST(StringToDouble, LongLeadingBlanks) {
  // The end counts the skipped blanks too: 300 + 3 = 303.
  const std::u16string text = std::u16string(300, u' ') + u"2.5";
  const char16_t* end = nullptr;
  EXPECT_EQ(StringToDouble(text.c_str(), &end, CLocale()), 2.5);
  EXPECT_EQ(end - text.c_str(), 303);
}

// --- a process locale other than "C" ---------------------------------------------

class GermanProcessLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null locale name only queries. The returned text belongs to the C library and a later
    // setlocale may overwrite it, so it is copied before the locale is changed.
    m_saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
      // Skipping here keeps the test body from running. TearDown still runs, and m_saved is
      // already set by then.
      GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup generates it)";
    }
  }
  // The locale belongs to the process, so leaving it German would change how later tests print and
  // parse.
  void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

 private:
  std::string m_saved;
};

TEST_F(GermanProcessLocale, NumbersStayInTheCLocale) {
  // Proves that the C library itself now writes a comma. Without this, the checks below could pass
  // simply because the locale had not changed.
  char probe[16];
  std::snprintf(probe, sizeof(probe), "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the process locale did not take effect";

  EXPECT_EQ(Fmt(u"%.8e", 1.5).Str(), u"1.50000000e+00");
  EXPECT_EQ(Fmt(u"%0.1f mm|%g", 2.5, 0.25).Str(), u"2.5 mm|0.25");

  const char16_t* end = nullptr;
  const std::u16string text = u"1.5";
  EXPECT_EQ(StringToDouble(text.c_str(), &end, CLocale()), 1.5);
  EXPECT_EQ(end - text.c_str(), 3);

  // Widening stays byte for byte, whatever the runtime's multibyte encoding.
  EXPECT_EQ(MString("\xE9").Str(), u"\u00e9");
}

TEST_F(GermanProcessLocale, TheHandleDecidesTheSeparator) {
  // A handle of its own for German, passed explicitly. Together with the previous test, where
  // CLocale() reads "1.5" under the same process locale, it shows that only the handle matters.
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(german, static_cast<locale_t>(nullptr));
  const char16_t* end = nullptr;
  const std::u16string comma = u"1,5";
  EXPECT_EQ(StringToDouble(comma.c_str(), &end, german), 1.5);
  EXPECT_EQ(end - comma.c_str(), 3);
  const std::u16string point = u"1.5";
  // With the German handle the point is not a separator, so reading stops after the 1.
  EXPECT_EQ(StringToDouble(point.c_str(), &end, german), 1.0);
  EXPECT_EQ(end - point.c_str(), 1);
  // The printed special values follow the separator of the handle as well: "-1,#INF00" is read in
  // full, all 9 units.
  const std::u16string printed = u"-1,#INF00";
  EXPECT_EQ(StringToDouble(printed.c_str(), &end, german), -HUGE_VAL);
  EXPECT_EQ(end - printed.c_str(), 9);
  // This handle belongs to the test, unlike the shared one from CLocale(). The EXPECT checks above
  // do not return early, so a failed one still gets here.
  freelocale(german);
}

}  // namespace
