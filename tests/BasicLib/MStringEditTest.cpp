// Equality with wide text, splitting at a separator, replacing and removing a character,
// and erasing a character from a wide standard string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BasicLib/MString.h"
#include "BasicLib/MTypedPtrArray.h"
#include "BasicLib/MWideStringErase.h"
#include "tests/BasicLib/MStringPrinter.h"

namespace {

// Copies the texts out into a plain vector, so a test can compare a whole array in one EXPECT_EQ
// and a failure prints both lists.
std::vector<std::u16string> Pieces(MTypedPtrArray<MString>& parts) {
  std::vector<std::u16string> pieces;
  for (int32_t i = 0; i < parts.GetCount(); ++i) pieces.push_back(parts.ElementAt(i).Str());
  return pieces;
}

TEST(MStringEquality, WideTextMatchesOnlyExactlyTheSameUnits) {
  // Held in a typed variable, so the comparison is with wide text that is null, which counts as
  // equal to an empty string.
  const char16_t* null = nullptr;
  EXPECT_TRUE(MString() == null);
  EXPECT_TRUE(MString(u"") == u"");
  EXPECT_FALSE(MString(u"a") == null);
  EXPECT_TRUE(MString(u"Tauro") == u"Tauro");
  EXPECT_FALSE(MString(u"Tauro") == u"tauro");
  EXPECT_FALSE(MString(u"Tauro") == u"Taur");
  EXPECT_FALSE(MString(u"Taur") == u"Tauro");
  // An embedded terminator is part of the string, not of the text.
  EXPECT_FALSE(MString(std::u16string(u"ab\0c", 4)) == u"ab");
  EXPECT_TRUE(u"Tauro" == MString(u"Tauro"));
  EXPECT_TRUE(MString(u"x") != u"y");
}

// The count and the pieces can differ: count is what Split returns, pieces is what it appends.
// "1..2" without keepEmpty returns 3 but appends only "1" and "2", as the dropped empty piece is
// still counted.
struct SplitCase {
  const char* name;
  const char16_t* text;
  bool keepEmpty;
  int32_t count;
  std::vector<std::u16string> pieces;
};

class MStringSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(MStringSplit, AppendsPiecesAndCountsEveryPieceFound) {
  const SplitCase& c = GetParam();
  MTypedPtrArray<MString> parts;
  // An element already in the array shows that Split appends behind it and leaves it out of the
  // returned count.
  parts.Add(MString(u"before"));
  EXPECT_EQ(MString(c.text).Split(parts, u'.', c.keepEmpty), c.count);
  std::vector<std::u16string> expected{u"before"};
  expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
  EXPECT_EQ(Pieces(parts), expected);
}

// A separator at the very end opens no further piece, even with keepEmpty: "1.2." gives 2 and ".."
// gives 2 empty pieces, not 3. A leading separator does count the empty piece before it, so ".1"
// returns 2. Empty text has no pieces at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, MStringSplit,
    testing::Values(SplitCase{"FourParts", u"1.2.3.4", false, 4, {u"1", u"2", u"3", u"4"}},
                    SplitCase{"EmptyPieceDropped", u"1..2", false, 3, {u"1", u"2"}},
                    SplitCase{"EmptyPieceKept", u"1..2", true, 3, {u"1", u"", u"2"}},
                    SplitCase{"TrailingSeparator", u"1.2.", false, 2, {u"1", u"2"}},
                    SplitCase{"TrailingSeparatorKept", u"1.2.", true, 2, {u"1", u"2"}},
                    SplitCase{"LeadingSeparator", u".1", false, 2, {u"1"}},
                    SplitCase{"NoSeparator", u"1234", false, 1, {u"1234"}},
                    SplitCase{"Empty", u"", true, 0, {}},
                    SplitCase{"OnlySeparators", u"..", true, 2, {u"", u""}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(MStringReplaceChar, EachOccurrenceBecomesTheWholeReplacement) {
  MString text(u"A_B_C");
  text.ReplaceChar(u'_', MString(u"\r\n"));
  EXPECT_EQ(text, MString(u"A\r\nB\r\nC"));

  MString ends(u"_x_");
  ends.ReplaceChar(u'_', MString(u"[]"));
  EXPECT_EQ(ends, MString(u"[]x[]"));

  MString none(u"abc");
  none.ReplaceChar(u'_', MString(u"long replacement"));
  EXPECT_EQ(none, MString(u"abc"));
}

TEST(MStringReplaceChar, EmptyReplacementRemovesAndItselfChangesNothing) {
  MString removed(u"_a__b_");
  removed.ReplaceChar(u'_', MString());
  EXPECT_EQ(removed, MString(u"ab"));

  MString self(u"a_b");
  // The string is its own replacement here. Plain substitution would give "aa_bb", but the rule is
  // that the text stays as it was.
  self.ReplaceChar(u'_', self);
  EXPECT_EQ(self, MString(u"a_b"));

  // The single-character form is still there.
  MString units(u"a_b");
  units.ReplaceChar(u'_', u'-');
  EXPECT_EQ(units, MString(u"a-b"));
}

TEST(MStringRemoveChar, RemovesEveryOccurrenceKeepingTheOrder) {
  // Covers the character at both ends and twice in a row, where a loop that steps on after a
  // removal would miss the second one.
  MString text(u"\r1\r2\r\r3\r");
  text.RemoveChar(u'\r');
  EXPECT_EQ(text, MString(u"123"));
  MString untouched(u"123");
  untouched.RemoveChar(u'x');
  EXPECT_EQ(untouched, MString(u"123"));
}

TEST(EraseAllOf, ReturnsHowManyWereRemoved) {
  // One carriage return in front and two behind make the count of 3. The second call finds nothing
  // left and returns 0.
  std::u16string line = u"\rPose 1\r\r";
  EXPECT_EQ(EraseAllOf(line, u'\r'), 3);
  EXPECT_EQ(line, u"Pose 1");
  EXPECT_EQ(EraseAllOf(line, u'\r'), 0);
  std::u16string empty;
  EXPECT_EQ(EraseAllOf(empty, u'x'), 0);
}

}  // namespace
