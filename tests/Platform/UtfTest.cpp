/*
 * Checks the conversions between UTF-16 and UTF-8 with tables of named cases, one for well-formed
 * text in both directions and one for ill-formed input in each. Ill-formed input is not refused:
 * the conversion puts U+FFFD in its place and keeps the text around it. A caller that has to
 * refuse such input asks IsWellFormedUtf8 instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Text/Utf.h"

namespace {

struct RoundTrip {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class UtfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(UtfRoundTrip, ConvertsBothWays) {
  const RoundTrip& c = GetParam();
  EXPECT_EQ(Platform::Utf16ToUtf8(c.utf16), c.utf8);
  EXPECT_EQ(Platform::Utf8ToUtf16(c.utf8), c.utf16);
}

// Some literals are split because a hex escape takes in every hex digit that follows, so a "b"
// written directly after \x80 would become part of it. The case with a NUL inside gives its
// length, 3, since a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Utf, UtfRoundTrip,
    ::testing::Values(RoundTrip{"empty", u"", ""},
                      RoundTrip{"ascii", u"abc/def", "abc/def"},
                      RoundTrip{"twoByte", u"caf\u00e9", "caf\xc3\xa9"},
                      RoundTrip{"threeByte", u"\u20ac1", "\xe2\x82\xac" "1"},
                      RoundTrip{"lastBmp", u"\uffff", "\xef\xbf\xbf"},
                      RoundTrip{"surrogatePair", u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
                      RoundTrip{"highestCodePoint", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
                      RoundTrip{"embeddedNul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

struct IllFormed16 {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class UtfIllFormed16 : public ::testing::TestWithParam<IllFormed16> {};

TEST_P(UtfIllFormed16, LoneSurrogatesBecomeReplacement) {
  EXPECT_EQ(Platform::Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

const char* const kFffd = "\xef\xbf\xbd";

// Each lone surrogate gives one replacement, so the swapped pair gives two. The unit after a lone
// high surrogate is kept: D83D followed by x becomes U+FFFD and x.
INSTANTIATE_TEST_SUITE_P(
    Utf, UtfIllFormed16,
    ::testing::Values(
        IllFormed16{"highAtEnd", std::u16string{u'a', char16_t(0xD800)}, std::string("a") + kFffd},
        IllFormed16{"highThenAscii", std::u16string{char16_t(0xD83D), u'x'}, std::string(kFffd) + "x"},
        IllFormed16{"loneLow", std::u16string{char16_t(0xDC00), u'x'}, std::string(kFffd) + "x"},
        IllFormed16{"swappedPair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)},
                    std::string(kFffd) + kFffd}),
    [](const ::testing::TestParamInfo<IllFormed16>& info) { return std::string(info.param.name); });

struct IllFormed8 {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class UtfIllFormed8 : public ::testing::TestWithParam<IllFormed8> {};

TEST_P(UtfIllFormed8, InvalidSequencesBecomeReplacement) {
  EXPECT_EQ(Platform::Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
  EXPECT_FALSE(Platform::IsWellFormedUtf8(GetParam().utf8));
}

TEST(Utf, WellFormedTextIsTold) {
  for (const char* text : {"", "plain", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(Platform::IsWellFormedUtf8(text)) << text;
}

// One replacement stands for a whole bad sequence and not for each byte: E2 82 before z gives a
// single U+FFFD and then z. The last case would encode 110000, one past the highest code point
// 10FFFF.
INSTANTIATE_TEST_SUITE_P(
    Utf, UtfIllFormed8,
    ::testing::Values(IllFormed8{"badLead", "a\xff" "b", u"a\ufffdb"},
                      IllFormed8{"strayContinuation", "\x80z", u"\ufffdz"},
                      IllFormed8{"truncatedAtEnd", "a\xe2\x82", u"a\ufffd"},
                      IllFormed8{"truncatedBeforeAscii", "\xe2\x82z", u"\ufffdz"},
                      IllFormed8{"leadThenAscii", "\xc3z", u"\ufffdz"},
                      // An overlong '/' must never come out as a path separator.
                      IllFormed8{"overlongSlash", "\xc0\xaf", u"\ufffd"},
                      IllFormed8{"encodedSurrogate", "\xed\xa0\x80", u"\ufffd"},
                      IllFormed8{"beyondUnicode", "\xf4\x90\x80\x80", u"\ufffd"}),
    [](const ::testing::TestParamInfo<IllFormed8>& info) { return std::string(info.param.name); });

}  // namespace
