/*
 * Checks the text form of matrices and point lists in both directions. Two tables drive the
 * parsers and compare the return value, the resulting shape and values and the state of the
 * stream, because a failed parse also leaves a defined matrix behind. Further tests probe the size
 * limits of the parser. The printing tests fix the layout, including the switch to writing by
 * columns, and parse printed text again to show that both directions agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

using matrix_test::SameMatrix;
using matrix_test::Storage;

constexpr auto kGood = std::ios_base::goodbit;
constexpr auto kFail = std::ios_base::failbit;
constexpr auto kEof = std::ios_base::eofbit;

// One input with everything Parse leaves behind. The shape, values and state are expected after
// failures too, not only after success.
struct ParseRow {
  const char* name;
  std::string text;
  bool result;
  int32_t rows;
  int32_t cols;
  // In storage order, so column by column: [1, 2; 3, 4] is listed as 1, 3, 2, 4.
  std::vector<double> storage;
  std::ios_base::iostate state;
  // The text Parse has not consumed, which a caller could go on reading.
  std::string rest;
};

// The rows fix these rules. Failure within the first row gives 0 x 0; later failure keeps the
// complete rows before it. A quote after the bracket transposes, except after empty brackets,
// where it stays in the stream. Blanks after the matrix are consumed when no quote follows. Input
// that ends inside a later row returns false but leaves the stream good, so the return value has
// to be checked as well as the stream.
const ParseRow kParseRows[] = {
    {"TwoByTwo", "[1, 2; 3, 4]", true, 2, 2, {1, 3, 2, 4}, kGood, ""},
    {"TwoByTwoTransposed", "[1, 2; 3, 4]'", true, 2, 2, {1, 2, 3, 4}, kGood, ""},
    {"OneRow", "[1, 2, 3]", true, 1, 3, {1, 2, 3}, kGood, ""},
    {"OneRowTransposed", "[1, 2, 3]'", true, 3, 1, {1, 2, 3}, kGood, ""},
    {"OneColumn", "[1; 2; 3]", true, 3, 1, {1, 2, 3}, kGood, ""},
    {"ThreeByTwoTransposed", "[1, 2; 3, 4; 5, 6] ' x", true, 2, 3, {1, 2, 3, 4, 5, 6}, kGood, " x"},
    {"RowEndsEarly", "[1, 2; 3]", false, 1, 2, {1, 2}, kFail, ""},
    {"RowRunsOn", "[1, 2; 3, 4, 5]", false, 1, 2, {1, 2}, kFail, " 5]"},
    {"CompleteRowsKept", "[1, 2; 3, 4; 5 6]", false, 2, 2, {1, 3, 2, 4}, kFail, "]"},
    {"FailureAtEndOfInputResetsTheStream", "[1, 2; 3, 4", false, 1, 2, {1, 2}, kGood, ""},
    {"Empty", "[]", true, 0, 0, {}, kGood, ""},
    {"EmptyLeavesTheQuote", " [ /* none */ ]'", true, 0, 0, {}, kGood, "'"},
    {"CommentsAndLineBreaks", "// m\n[ 1 /* a */ ,\r\n 2 // b\n ;\t3 ,4\n]\n", true, 2, 2, {1, 3, 2, 4}, kGood, ""},
    {"CtrlZBetweenValues", "[1\x1a,\x1a 2]", true, 1, 2, {1, 2}, kGood, ""},
    {"FollowedByText", "[1] next", true, 1, 1, {1}, kGood, "next"},
    {"SignsAndExponents", "[-1.5e2, +.25, 1E-1]", true, 1, 3, {-150, 0.25, 0.1}, kGood, ""},
    {"HexIsNotANumber", "[0x10]", false, 0, 0, {}, kFail, "10]"},
    {"NegativeZero", "[-0]", true, 1, 1, {-0.0}, kGood, ""},
    {"NoOpeningBracket", " 1, 2]", false, 0, 0, {}, kFail, "1, 2]"},
    {"FirstRowCut", "[1, 2", false, 0, 0, {}, kFail | kEof, ""},
    {"NotANumber", "[1, a]", false, 0, 0, {}, kFail, "a]"},
    {"DoubleSeparator", "[1,, 2]", false, 0, 0, {}, kFail, ", 2]"},
    {"WrongSeparator", "[1: 2]", false, 0, 0, {}, kFail, " 2]"},
    {"OutOfRange", "[1e999]", false, 0, 0, {}, kFail, "]"},
    {"UnterminatedCommentAfter", "[1] /* x", true, 1, 1, {1}, kFail, "/* x"},
};

class ParseTable : public ::testing::TestWithParam<ParseRow> {};

TEST_P(ParseTable, ReadsMatrixText) {
  const ParseRow& row = GetParam();
  std::istringstream in(row.text);
  // Starts with a shape that no row expects, so a parse that fails without touching the matrix
  // would be noticed.
  FltMatrix m(3, 3);
  EXPECT_EQ(FltMatrix::Parse(m, in), row.result);
  EXPECT_EQ(m.Rows(), row.rows);
  EXPECT_EQ(m.Cols(), row.cols);
  EXPECT_EQ(Storage(m), row.storage);
  // The comparison above treats -0.0 and 0.0 as equal, so the signs are compared separately.
  for (std::size_t i = 0; i < row.storage.size(); ++i) EXPECT_EQ(std::signbit(m.Data()[i]), std::signbit(row.storage[i]));
  EXPECT_EQ(in.rdstate(), row.state);
  // The state has to be read before this call, and the call has to come before getline, which
  // extracts nothing from a stream whose fail or end bit is set.
  in.clear();
  std::string rest;
  // With a null character as the delimiter, line breaks count as ordinary text and the whole
  // remainder is taken.
  std::getline(in, rest, '\0');
  EXPECT_EQ(rest, row.rest);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParseTable, ::testing::ValuesIn(kParseRows),
                         [](const ::testing::TestParamInfo<ParseRow>& info) { return std::string(info.param.name); });

// The text itself is valid, but the end bit is already set. Parse must return false before it
// touches the matrix, and it must not add the fail bit.
TEST(FltMatrixParse, StreamNotGoodLeavesMatrixAlone) {
  const FltMatrix before = matrix_test::Rows(1, 2, {5, 6});
  FltMatrix m = before;
  std::istringstream in("[1]");
  in.setstate(kEof);
  EXPECT_FALSE(FltMatrix::Parse(m, in));
  EXPECT_TRUE(SameMatrix(before, m));
  EXPECT_EQ(in.rdstate(), kEof);
}

// A comma as separator makes one row of zeros, a semicolon one column. The text is 2 * count + 1
// characters long, for example [0,0,0] with 7 for three values, so the reserved length suffices.
std::string ZerosText(std::size_t count, char separator) {
  std::string text = "[";
  text.reserve(2 * count + 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += separator;
    text += '0';
  }
  return text + "]";
}

TEST(FltMatrixParse, FirstRowHoldsAtMost1048448Values) {
  for (const std::size_t count : {std::size_t{1048448}, std::size_t{1048449}}) {
    SCOPED_TRACE(count);
    std::istringstream in(ZerosText(count, ','));
    FltMatrix m;
    const bool fits = count == 1048448;
    EXPECT_EQ(FltMatrix::Parse(m, in), fits);
    // One value too many means that the first row is never completed, so nothing of it is kept.
    EXPECT_EQ(m.Cols(), fits ? 1048448 : 0);
    EXPECT_EQ(in.fail(), !fits);
  }
}

// Whole rows go into at most 14 blocks from (128 / cols + 1) * cols values on: with
// one column that is 129 * 16383 rows.
TEST(FltMatrixParse, RowsFillAtMostFourteenBlocks) {
  for (const std::size_t count : {std::size_t{2113407}, std::size_t{2113408}}) {
    SCOPED_TRACE(count);
    std::istringstream in(ZerosText(count, ';'));
    FltMatrix m;
    const bool fits = count == 2113407;
    EXPECT_EQ(FltMatrix::Parse(m, in), fits);
    // 129 * 16383 = 2113407. Unlike an overlong first row, one row too many leaves the rows
    // already read in place, so the shape is the same in both cases and only the result and the
    // fail bit differ.
    EXPECT_EQ(m.Rows(), 2113407);
    EXPECT_EQ(m.Cols(), 1);
    EXPECT_EQ(in.fail(), !fits);
  }
}

// Like ParseRow, but for point lists and without the unread rest.
struct VectorArrayRow {
  const char* name;
  std::string text;
  bool result;
  int32_t rows;
  int32_t cols;
  std::vector<double> storage;  // empty: not checked
  std::ios_base::iostate state;
};

// Points are the columns of a matrix with four rows. Text with four columns and another number of
// rows is taken as one point per row and transposed, as 5 x 4 shows; 4 x 4 is left as written, and
// 3 x 4 is refused. The fourth value of a point must be 0 or 1, and -0 counts as 0. A refused list
// keeps the shape that was read.
const VectorArrayRow kVectorArrayRows[] = {
    {"EmptyIsFourByZero", "[]", false, 4, 0, {}, kGood},
    {"OnePoint", "[1; 2; 3; 1]", true, 4, 1, {1, 2, 3, 1}, kGood},
    {"OnePointPerRowWhenMoreThanFour",
     "[1, 2, 3, 1; 4, 5, 6, 1; 7, 8, 9, 1; 10, 11, 12, 1; 13, 14, 15, 1]",
     true, 4, 5, {1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1, 10, 11, 12, 1, 13, 14, 15, 1}, kGood},
    {"FourByFourIsNotTransposed", "[1, 2, 3, 4; 5, 6, 7, 8; 9, 10, 11, 12; 1, 0, 1, 0]", true, 4, 4,
     {1, 5, 9, 1, 2, 6, 10, 0, 3, 7, 11, 1, 4, 8, 12, 0}, kGood},
    {"PointsByColumnsWithQuote", "[1, 2, 3, 1; 4, 5, 6, 0]'", true, 4, 2, {1, 2, 3, 1, 4, 5, 6, 0}, kGood},
    {"NegativeZeroIsADirection", "[1; 2; 3; -0]", true, 4, 1, {}, kGood},
    {"ThreeByFourFails", "[1, 2, 3, 1; 4, 5, 6, 1; 7, 8, 9, 1]", false, 3, 4, {}, kFail},
    {"HalfWFails", "[1; 2; 3; 0.5]", false, 4, 1, {}, kFail},
    {"NaNWCannotBeRead", "[1; 2; 3; nan]", false, 3, 1, {1, 2, 3}, kFail},
    {"FailedMatrixTextAtEndOfInput", "[1; 2; 3", false, 2, 1, {1, 2}, kGood},
    {"TrailingOpenComment", "[1; 2; 3; 1] /*", false, 4, 1, {}, kFail},
};

class VectorArrayParseTable : public ::testing::TestWithParam<VectorArrayRow> {};

TEST_P(VectorArrayParseTable, ReadsPoints) {
  const VectorArrayRow& row = GetParam();
  std::istringstream in(row.text);
  VectorArray a;
  EXPECT_EQ(VectorArray::Parse(a, in), row.result);
  EXPECT_EQ(a.Rows(), row.rows);
  EXPECT_EQ(a.Cols(), row.cols);
  // The values are skipped for rows that leave them out, so those rows vouch for shape, result and
  // state only.
  if (!row.storage.empty()) {
    EXPECT_EQ(Storage(a), row.storage);
  }
  EXPECT_EQ(in.rdstate(), row.state);
}

INSTANTIATE_TEST_SUITE_P(Rows, VectorArrayParseTable, ::testing::ValuesIn(kVectorArrayRows),
                         [](const ::testing::TestParamInfo<VectorArrayRow>& info) { return std::string(info.param.name); });

// The list starts with three points, so their storage has to go although the result keeps four
// rows.
TEST(VectorArrayParse, EmptyBracketsHoldNoStorage) {
  std::istringstream in("[]");
  VectorArray a(3, 1.0);
  EXPECT_FALSE(VectorArray::Parse(a, in));
  EXPECT_EQ(a.Data(), nullptr);
}

// A matrix whose values are their positions: value (r, c) = r * 100 + c.
FltMatrix Counting(int32_t rows, int32_t cols) {
  // Values stay distinct up to 100 columns. The largest one printed in these tests has four
  // digits, so the default precision of six loses nothing when the text is read back.
  FltMatrix m(rows, cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) m(r, c) = r * 100 + c;
  return m;
}

// The width is set on the stream beforehand, as a caller would do with setw; 0 means no padding.
std::string Printed(const FltMatrix& m, std::streamsize width = 0) {
  std::ostringstream out;
  out.width(width);
  FltMatrix::Print(m, out);
  return out.str();
}

// Print ends without a line break, so there is one line more than there are breaks.
std::size_t Lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1; }

bool EndsWith(const std::string& text, const std::string& end) {
  // The size is compared first because the unsigned subtraction would wrap around for a text
  // shorter than the ending.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each further row starts with a blank, which lines it up behind the opening bracket. Numbers take
// the stream's default format, hence 1e+20.
TEST(FltMatrixPrint, WritesRowsWithSeparators) {
  EXPECT_EQ(Printed(matrix_test::Rows(2, 2, {1, 2, 3, 4})), "[1, 2;\n 3, 4]");
  EXPECT_EQ(Printed(matrix_test::Rows(2, 2, {1.5, -2, 0.25, 1e20})), "[1.5, -2;\n 0.25, 1e+20]");
}

// 4 x 0 and 0 x 0 print alike, so the four rows cannot be recovered from the text. A width adds no
// padding, as there is no value to pad.
TEST(FltMatrixPrint, EmptyMatrixIsEmptyBrackets) {
  EXPECT_EQ(Printed(FltMatrix()), "[]");
  std::istringstream in("[]");
  VectorArray fourByZero;
  (void)VectorArray::Parse(fourByZero, in);
  EXPECT_EQ(Printed(fourByZero), "[]");
  EXPECT_EQ(Printed(FltMatrix(), 9), "[]");
}

struct FormRow {
  int32_t rows;
  int32_t cols;
  std::streamsize width;
  // Written by columns, the text has one line per column and ends in a quote, which makes the
  // parser transpose it back.
  bool byColumns;
};

// The switch to writing by columns: cols * (width + 1) at least 78 with
// rows * (width + 1) below 78.
TEST(FltMatrixPrint, WideMatricesAreWrittenByColumns) {
  // The rows sit on both sides of each bound. Without a width, 77 columns stay below 78 and 78
  // columns reach it. With width 9 a value counts as 10: 7 columns make 70 and 8 make 80. For 78 x
  // 78 and 8 x 8 the rows are as long as the columns, so nothing is gained and the usual form
  // stays.
  const FormRow rows[] = {
      {1, 77, 0, false}, {1, 78, 0, true},  {2, 80, 0, true},  {77, 78, 0, true}, {78, 78, 0, false},
      {1, 7, 9, false},  {1, 8, 9, true},   {7, 8, 9, true},   {8, 8, 9, false},  {3, 3, 9, false},
  };
  for (const FormRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.rows << " x " << row.cols << " width " << row.width);
    const FltMatrix m = Counting(row.rows, row.cols);
    const std::string text = Printed(m, row.width);
    EXPECT_EQ(Lines(text), static_cast<std::size_t>(row.byColumns ? row.cols : row.rows));
    EXPECT_EQ(EndsWith(text, "]'"), row.byColumns);
    std::istringstream in(text);
    FltMatrix back;
    EXPECT_TRUE(FltMatrix::Parse(back, in));
    EXPECT_TRUE(SameMatrix(m, back));
  }
}

// Each line holds the two values of one column, c and 100 + c. The first 14 characters end within
// the 101 of the second line.
TEST(FltMatrixPrint, TwoByEightyIsEightyLinesOfTwoValues) {
  const std::string text = Printed(Counting(2, 80));
  EXPECT_EQ(Lines(text), 80u);
  EXPECT_EQ(text.substr(0, 14), "[0, 100;\n 1, 1");
  EXPECT_TRUE(EndsWith(text, ";\n 79, 179]'"));
}

// Every formatted output resets a stream's width to 0, so a width set once would reach only the
// first item. Print has to apply it to each value while leaving brackets and separators unpadded,
// and the caller finds the width at 0 afterwards.
TEST(FltMatrixPrint, WidthPadsValuesOnly) {
  std::ostringstream out;
  out.width(4);
  out.fill('.');
  FltMatrix::Print(matrix_test::Rows(2, 2, {1, 2, 3, 45}), out);
  EXPECT_EQ(out.str(), "[...1, ...2;\n ...3, ..45]");
  EXPECT_EQ(out.width(), 0);
}

TEST(FltMatrixPrint, UsesTheStreamsPrecisionAndFlags) {
  std::ostringstream out;
  out.precision(3);
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  FltMatrix::Print(matrix_test::Rows(1, 2, {1.0 / 3.0, 2}), out);
  EXPECT_EQ(out.str(), "[0.333, 2.000]");
}

// Seventeen significant digits identify every double. The 1 x 90 shape is written by columns, so
// that form is covered too.
TEST(FltMatrixPrint, PrecisionSeventeenReadsBackTheSameValues) {
  std::mt19937_64 random(22);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-300, 300);
  for (const auto& [rows, cols] : {std::pair{3, 4}, std::pair{1, 90}, std::pair{4, 4}}) {
    FltMatrix m(rows, cols);
    for (int32_t i = 0; i < rows * cols; ++i) m.Data()[i] = std::ldexp(mantissa(random), exponent(random));
    // The first three values are replaced by edge cases: the sign of zero, the smallest subnormal,
    // which must not be refused as out of range, and the largest finite value.
    m.Data()[0] = -0.0;
    m.Data()[1] = std::numeric_limits<double>::denorm_min();
    m.Data()[2] = std::numeric_limits<double>::max();
    std::stringstream text;
    text.precision(17);
    FltMatrix::Print(m, text);
    FltMatrix back;
    EXPECT_TRUE(FltMatrix::Parse(back, text)) << text.str();
    EXPECT_TRUE(SameMatrix(m, back));
  }
}

// Numbers are read and written with a decimal point whatever the process locale says.
TEST(FltMatrixText, IgnoresTheProcessLocale) {
  std::locale german;
  try {
    // The constructor throws when the system lacks the locale; the test is then skipped, not
    // failed.
    german = std::locale("de_DE.UTF-8");
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup generates it)";
  }
  // Streams take over the global locale when they are constructed, so it has to be changed before
  // the two streams below exist. German number format would give 1.000,25 for the second value,
  // with both the comma and the grouping dot.
  const std::locale previous = std::locale::global(german);
  std::istringstream in("[1.5, 1000.25]");
  FltMatrix m;
  const bool parsed = FltMatrix::Parse(m, in);
  std::ostringstream out;
  out.precision(10);
  FltMatrix::Print(m, out);
  // Restored before anything is asserted: ASSERT_TRUE leaves the function on failure, and the
  // German locale would then stay in force for the tests that follow.
  std::locale::global(previous);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(SameMatrix(matrix_test::Rows(1, 2, {1.5, 1000.25}), m));
  EXPECT_EQ(out.str(), "[1.5, 1000.25]");
}

}  // namespace
