/*
 * Checks how keyword matching, searching and the skipping of blanks and comments leave an input
 * stream. The table rows share one test body, which compares the result, the exact state bits and
 * the text still unread; separate tests cover streams that are not good, chained extraction and
 * calls that start in mid-text. A missed Match or Find sets failbit, so a test has to clear the
 * stream before it can read on from the restored position.
 */
#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <string>

#include "ObjectLib/Text/KStreamToken.h"

namespace {

constexpr auto kGood = std::ios_base::goodbit;
constexpr auto kFail = std::ios_base::failbit;
constexpr auto kEof = std::ios_base::eofbit;
constexpr int kEnd = std::char_traits<char>::eof();

enum class Op { Match, MatchAnyCase, Find, Peek, Skip };

struct Row {
  const char* name;
  Op op;
  std::string text;
  const char* keyword;
  bool result;  // Peek's answer; for Skip, whether a character (not the end) came back
  // Compared bit for bit: for Match, a mismatch in mid-text gives failbit alone, while running out
  // of input before the keyword starts adds eofbit.
  std::ios_base::iostate state;
  std::string rest;  // what the stream still holds
  int next = kEnd;   // Skip's answer when result is true
};

// Asks the buffer for the position, since tellg answers -1 on a stream whose failbit is set.
std::string Rest(std::istringstream& in, const std::string& text) {
  const auto at = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
  return text.substr(static_cast<std::size_t>(at));
}

// In SlashTakenSoItCannotMatch, the skipping takes the slash to look for a comment and does not
// put it back, so the keyword's slash is compared with x and fails, leaving x. A comment without
// its end is handled the other way: the skip returns to the opening slash. A blank in a keyword
// stands for any run of blanks and comments, even an empty one, so "end of" matches endof. Byte
// 0xe9 comes back as 233 and not as a negative number, so it stays distinct from kEnd.
const Row kRows[] = {
    {"MatchAfterBlanksAndLineComment", Op::Match, "  // note\nvalue = 3;", "value", true, kGood, " = 3;"},
    {"MatchTakesStartOfLongerWord", Op::Match, "valueMax", "value", true, kGood, "Max"},
    {"MatchIsCaseSensitive", Op::Match, "vAlue", "value", false, kFail, "vAlue"},
    {"MatchWithFlagZeroIgnoresCase", Op::MatchAnyCase, "vAlue", "value", true, kGood, ""},
    {"MismatchGoesBackAfterTheSkipping", Op::Match, " /* c */ other", "value", false, kFail, "other"},
    {"KeywordBlankMatchesOneBlank", Op::Match, "end of", "end of", true, kGood, ""},
    {"KeywordBlankMatchesNothing", Op::Match, "endof", "end of", true, kGood, ""},
    {"KeywordBlankMatchesComment", Op::Match, "end /* x */ of", "end of", true, kGood, ""},
    {"KeywordBlankMatchesLineBreaksAndCtrlZ", Op::Match, "end\r\n\x1a\tof;", "end of", true, kGood, ";"},
    {"KeywordCutByEndOfInput", Op::Match, "end", "end of", false, kFail, "end"},
    {"KeywordAtEndOfInputIsTaken", Op::Match, "  value", "value", true, kGood, ""},
    {"NothingLeftToMatch", Op::Match, "   ", "value", false, kFail | kEof, ""},
    {"CtrlZSkippedLikeABlank", Op::Match, "\x1a\x1a value", "value", true, kGood, ""},
    {"SlashWithoutCommentStaysTaken", Op::Match, "/x", "x", true, kGood, ""},
    {"SlashTakenSoItCannotMatch", Op::Match, "/x", "/x", false, kFail, "x"},
    {"UnterminatedCommentFailsTheMatch", Op::Match, "  /* open", "value", false, kFail, "/* open"},
    {"FindTakesUpToTheKeyword", Op::Find, "x y z = 1", "=", true, kGood, " 1"},
    {"FindPassesOverComments", Op::Find, "a /* = */ // =\n = 2", "=", true, kGood, " 2"},
    {"FindMatchesWordsInsideText", Op::Find, "xxvalue;", "value", true, kGood, ";"},
    {"FindWithoutKeywordGoesBack", Op::Find, "x y z", "=", false, kFail, "x y z"},
    {"FindIntoUnterminatedCommentGoesBack", Op::Find, "x /* a = b", "=", false, kFail, "x /* a = b"},
    {"PeekPresentTakesNothing", Op::Peek, "  value", "value", true, kGood, "  value"},
    {"PeekAbsentTakesNothing", Op::Peek, "  other", "value", false, kGood, "  other"},
    {"PeekAtEndOfInputStaysGood", Op::Peek, "  ", "value", false, kGood, "  "},
    {"PeekOfCutKeywordStaysGood", Op::Peek, "val", "value", false, kGood, "val"},
    {"SkipReturnsNextWithoutTakingIt", Op::Skip, " \t\r\n\v\f\x1a x", nullptr, true, kGood, "x", 'x'},
    {"SkipLineCommentToEndOfInput", Op::Skip, " // c", nullptr, false, kEof, ""},
    {"SkipBlockCommentWithStars", Op::Skip, "/* a **/x", nullptr, true, kGood, "x", 'x'},
    {"SkipBlockCommentsDoNotNest", Op::Skip, "/* /* */ x */", nullptr, true, kGood, "x */", 'x'},
    {"SkipSlashLeavesItTaken", Op::Skip, "/x", nullptr, true, kGood, "x", 'x'},
    {"SkipSlashAtEnd", Op::Skip, " /", nullptr, false, kEof, ""},
    {"SkipUnterminatedBlockComment", Op::Skip, "  /* x *", nullptr, false, kFail, "/* x *"},
    {"SkipSlashStarSlashIsNoComment", Op::Skip, "/*/ x", nullptr, false, kFail, "/*/ x"},
    {"SkipStopsAtBytesAbove127", Op::Skip, " \xe9", nullptr, true, kGood, "\xe9", 0xe9},
};

class KStreamTokenTable : public ::testing::TestWithParam<Row> {};

TEST_P(KStreamTokenTable, LeavesStreamAsExpected) {
  const Row& row = GetParam();
  std::istringstream in(row.text);
  bool result = false;
  switch (row.op) {
    case Op::Match:
    case Op::MatchAnyCase:
      KStreamToken(row.keyword, row.op == Op::Match ? 1 : 0).Match(in);
      // Success is read from the stream state; a keyword that ends exactly at the end of input
      // still leaves it good.
      result = in.good();
      break;
    case Op::Find:
      KStreamToken(row.keyword, 1).Find(in);
      result = in.good();
      break;
    case Op::Peek:
      result = KStreamToken(row.keyword, 1).Peek(in);
      break;
    case Op::Skip: {
      const int next = SkipWhiteSpaceAndComments(in);
      result = next != kEnd;
      if (result) {
        EXPECT_EQ(next, row.next);
      }
      break;
    }
  }
  EXPECT_EQ(result, row.result);
  EXPECT_EQ(in.rdstate(), row.state);
  EXPECT_EQ(Rest(in, row.text), row.rest);
}

// GoogleTest puts these names into the test names, so each must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Rows, KStreamTokenTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// A stream that is not good is left alone; Peek answers false and keeps failbit.
TEST(KStreamToken, StreamNotGoodIsLeftAlone) {
  const KStreamToken token("value", 1);
  for (const auto state : {kFail, kEof, kFail | kEof, std::ios_base::badbit}) {
    SCOPED_TRACE(state);
    std::istringstream in("  value");
    in.setstate(state);
    token.Match(in);
    EXPECT_EQ(in.rdstate(), state);
    token.Find(in);
    EXPECT_EQ(in.rdstate(), state);
    in >> token;
    EXPECT_EQ(in.rdstate(), state);
    EXPECT_EQ(SkipWhiteSpaceAndComments(in), kEnd);
    SkipWhiteSpace(in);
    EXPECT_EQ(in.rdstate(), state);
    EXPECT_FALSE(token.Peek(in));
    // Only Peek changes the state: it adds failbit, so eofbit alone becomes eofbit and failbit.
    EXPECT_EQ(in.rdstate(), state | kFail);
    in.clear();
    // The first blank is still there, so none of the calls took a character.
    EXPECT_EQ(in.get(), ' ');
  }
}

// Find searches from where the stream stands and goes back there, not to the start.
TEST(KStreamToken, FindGoesBackToWhereItBegan) {
  std::istringstream in("a = 1; b");
  KStreamToken("=", 1).Find(in);
  ASSERT_TRUE(in.good());
  // Starts behind the first =, at " 1; b", finds no second one and goes back to that blank.
  KStreamToken("=", 1).Find(in);
  EXPECT_EQ(in.rdstate(), kFail);
  in.clear();
  EXPECT_EQ(in.get(), ' ');
  EXPECT_EQ(in.get(), '1');
}

TEST(KStreamToken, ExtractionChainsAndStopsAtTheFirstMiss) {
  std::istringstream in("name = 'x'");
  in >> KStreamToken("name", 1) >> KStreamToken("=", 1) >> KStreamToken("'", 1);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), 'x');

  std::istringstream miss("name : 'x'");
  // The miss at = leaves failbit set, so the last token does nothing although a colon is next in
  // the stream.
  miss >> KStreamToken("name", 1) >> KStreamToken("=", 1) >> KStreamToken(":", 1);
  EXPECT_EQ(miss.rdstate(), kFail);
  miss.clear();
  EXPECT_EQ(miss.get(), ':');
}

TEST(KStreamToken, SkipWhiteSpaceLeavesComments) {
  std::istringstream in(" \x1a\t// c\nx");
  SkipWhiteSpace(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), '/');

  std::istringstream blanks("  \n");
  SkipWhiteSpace(blanks);
  // Running out of input while skipping blanks sets eofbit only, not failbit.
  EXPECT_EQ(blanks.rdstate(), kEof);
}

TEST(KStreamToken, SkipBlockCommentFromJustAfterItsOpening) {
  std::istringstream in("x /* a */y");
  // Takes x, the blank and the two characters of the opening, as SkipBlockComment expects to start
  // right behind them.
  in.ignore(4);
  SkipBlockComment(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), 'y');

  std::istringstream open("x /* a * /");
  open.ignore(4);
  SkipBlockComment(open);
  EXPECT_EQ(open.rdstate(), kFail);
  open.clear();
  // On failure the stream goes back to two characters before the starting point, to the opening
  // itself.
  EXPECT_EQ(open.get(), '/');
  EXPECT_EQ(open.get(), '*');
}

TEST(KStreamToken, EmptyKeywordIsFoundAtOnce) {
  std::istringstream in("  x");
  KStreamToken("", 1).Find(in);
  EXPECT_TRUE(in.good());
  EXPECT_EQ(in.get(), 'x');
}

TEST(KStreamToken, KeepsItsOwnCopyOfTheKeyword) {
  std::string keyword = "abc";
  const KStreamToken token(keyword.c_str(), 0);
  // A token that held only the pointer could now see the changed text.
  keyword = "zzz";
  EXPECT_EQ(token.Keyword(), "abc");
  EXPECT_EQ(token.CaseSensitive(), 0);
  std::istringstream in("ABC");
  EXPECT_TRUE(token.Peek(in));
}

}  // namespace
