// Four-part version texts: parsing, and whether an actual version satisfies a required
// one.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Catalogues/Versioning/QVVersionsInfoSettings.h"
#include "tests/support/DebugLog.h"
#include "tests/support/Exceptions.h"

namespace {

struct ParseCase {
  const char16_t* text;
  bool bad;
  std::array<uint32_t, 4> numbers;  // when good
};

TEST(VersionStringsTest, TextsAreSplitAtFullStopsOrUnderscoresIntoFourNumbers) {
  // Empty pieces are skipped, so 4..2.0.31 and outer full stops still give four numbers. A piece
  // that does not start with a number counts as 0, as x does, and text after the digits is
  // ignored: 7b gives 7. One kind of separator applies per text: 4.2_0.31 does not reach four
  // parts and is bad.
  const ParseCase kRows[] = {
      {u"4.2.0.31", false, {4, 2, 0, 31}},
      {u"4_2_0_31", false, {4, 2, 0, 31}},
      {u"4..2.0.31", false, {4, 2, 0, 31}},
      {u"4.2.x.31", false, {4, 2, 0, 31}},
      {u" 4.+2. 7b.4294967295", false, {4, 2, 7, 4294967295u}},
      {u".4.2.0.31.", false, {4, 2, 0, 31}},
      {u"4.2.0", true, {}},
      {u"4.2.0.31.7", true, {}},
      {u"4.2_0.31", true, {}},
      {u"", true, {}},
      {u"____", true, {}},
  };
  for (const ParseCase& row : kRows) {
    SCOPED_TRACE(std::u16string(row.text).size());
    // The start values 91 to 94 reveal a write to the numbers for a bad text, and bad starts as
    // the opposite of what is expected, so it has to be set.
    std::array<uint32_t, 4> numbers{91, 92, 93, 94};
    bool bad = !row.bad;
    QVVersionsInfoSettings::GetNumericalVersion(row.text, numbers[0], numbers[1], numbers[2], numbers[3], bad);
    EXPECT_EQ(bad, row.bad);
    if (row.bad)
      EXPECT_EQ(numbers, (std::array<uint32_t, 4>{91, 92, 93, 94})) << "numbers written for a bad text";
    else
      EXPECT_EQ(numbers, row.numbers);
  }
}

TEST(VersionStringsTest, PartsBeyondThirtyTwoBitsOrNegativeRaise) {
  // 4294967296 is 2^32, one more than the largest part that fits. Unlike a wrong number of parts,
  // such a part raises, and bad is still true afterwards.
  for (const char16_t* text : {u"4.2.4294967296.1", u"4.2.-1.1", u"4.2.99999999999999999999999.1", u"-4_2_0_1"}) {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    bool bad = false;
    const MException raised =
        test_support::CaughtFrom([&] { QVVersionsInfoSettings::GetNumericalVersion(text, a, b, c, d, bad); });
    EXPECT_EQ(test_support::RootCode(raised), u"QVVersionsInfoSettings.GetNumericalVersion:BadVersionStringFormat");
    EXPECT_TRUE(bad);
  }
}

TEST(VersionStringsTest, PartsAreWrittenToTheDebugOutput) {
  test_support::CapturedDebugOutput debug;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  bool bad = true;
  QVVersionsInfoSettings::GetNumericalVersion(u"4_2_0_31", a, b, c, d, bad);
  EXPECT_NE(debug.Text().find("\t4 2 0 31\r\n"), std::string::npos) << debug.Text();
}

TEST(VersionStringsTest, ActualSatisfiesRequiredWithinTheSameFirstNumber) {
  const struct {
    const char16_t* actual;
    const char16_t* required;
    bool ok;
  } kRows[] = {
      {u"5.0.0.0", u"4.9.9.9", false},   {u"3.9.9.9", u"4.0.0.0", false},  {u"4.3.0.0", u"4.2.9.9", true},
      {u"4.2.0.30", u"4.2.0.31", false}, {u"4.2.0.31", u"4.2.0.31", true}, {u"4.2.1.0", u"4.2.0.99", true},
      {u"4_2_0_31", u"4.2.0.31", true},  {u"4.1.9.9", u"4.2.0.0", false},  {u"4.2.0", u"4.2.0.0", false},
      {u"4.2.0.0", u"4.2.0", false},
  };
  for (const auto& row : kRows) {
    bool ok = !row.ok;
    // The required text goes first, the reverse of the order in the rows.
    QVVersionsInfoSettings::CheckVersionStrings(row.required, row.actual, ok);
    EXPECT_EQ(ok, row.ok) << "actual index " << (&row - kRows);
  }
}

TEST(VersionStringsTest, RaisedParseErrorsNameTheVersionTheyCameFrom) {
  const struct {
    const char16_t* actual;
    const char16_t* required;
    const char16_t* last;
  } kRows[] = {
      {u"4.2.4294967296.1", u"4.2.0.0", u"QVVersionsInfoSettings.CheckVersionStrings:Actual version"},
      {u"4.2.0.0", u"4.2.4294967296.1", u"QVVersionsInfoSettings.CheckVersionStrings:Required version"},
  };
  for (const auto& row : kRows) {
    bool ok = true;
    const MException raised =
        test_support::CaughtFrom([&] { QVVersionsInfoSettings::CheckVersionStrings(row.required, row.actual, ok); });
    // The parse error is the root, and the check adds a second one that says which of the two
    // texts failed.
    ASSERT_EQ(raised.GetErrorCount(), 2);
    EXPECT_EQ(test_support::RootCode(raised), u"QVVersionsInfoSettings.GetNumericalVersion:BadVersionStringFormat");
    EXPECT_EQ(test_support::LastCode(raised), row.last);
    EXPECT_FALSE(ok);
  }
}

TEST(VersionStringsTest, BadActualVersionLeavesTheRequiredOneUnparsed) {
  // Starts true, so the false must come from the three-part actual text.
  bool ok = true;
  // The required text would raise if it were looked at.
  EXPECT_NO_THROW(QVVersionsInfoSettings::CheckVersionStrings(u"4.2.4294967296.1", u"4.2.0", ok));
  EXPECT_FALSE(ok);
}

}  // namespace
