// Matrices in the XML archive: typed matrices as rows of 20-character fields, how a row
// text is cut back into values, and FltMatrix as its matrix text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"
#include "tests/support/ErrorChain.h"

namespace xml_test {
namespace {

using test_support::ErrorCodes;

// Writes matrices into an XML archive held in memory, then checks the document text, the values
// read back and the error codes. Typed matrices pass through WriteMatrix and ReadMatrix, whose
// last two arguments are the columns and the total number of values, so rows are their quotient.
// FltMatrix goes through WriteObject and ReadObject instead and becomes one text without row
// elements. Expected code lists run from the innermost cause to the code the call returned.
// Buffers are often preset to odd values, so that an element the read left alone can be told from
// one it set.
const int32_t kOneToSix[] = {1, 2, 3, 4, 5, 6};

// Right-aligns the form in 20 characters: "0.1" gets 17 blanks in front. The form may have at most
// 20 characters, because the subtraction is unsigned and would wrap.
std::string Field(const std::string& form) { return std::string(20 - form.size(), ' ') + form; }

// The text of the one element `tag` in the document.
std::string ElementText(KArchiveXML& archive, const std::string& tag) {
  const std::string text = archive.GetContents();
  // Matches only a start tag without attributes, so an element carrying ref or classID counts as
  // not found.
  const size_t open = text.find("<" + tag + ">");
  const size_t close = text.find("</" + tag + ">");
  if (open == std::string::npos || close == std::string::npos) return "<no element " + tag + ">";
  // The 2 stands for the "<" and ">" of the start tag. In "<M>ab</M>" open is 0 and close is 5, so
  // the text starts at 3 and has 5 - 0 - 1 - 2 = 2 characters.
  return text.substr(open + tag.size() + 2, close - open - tag.size() - 2);
}

// A matrix "M" of one row holding `row`, read with `columns` into `buffer`.
template <class T>
int32_t ReadRow(const std::string& row, T* buffer, int32_t columns) {
  KArchiveXML archive("", "");
  // EXPECT rather than ASSERT, since a gtest ASSERT can only be used in a function returning void.
  // The row is pasted in as markup, so it must not contain "<" or "&".
  EXPECT_EQ(archive.SetContents("<R><M><row0>" + row + "</row0></M></R>", true), 0);
  // The size equals the columns, which makes exactly one row, row0.
  return archive.ReadMatrix("M", buffer, columns, columns);
}

TEST_F(XmlArchiveTest, MatrixIsAnElementOfRowTexts) {
  ASSERT_EQ(archive.WriteMatrix("", kOneToSix, 3, 6), 0);
  const std::string row0 = Field("1") + "; " + Field("2") + "; " + Field("3");
  const std::string row1 = Field("4") + "; " + Field("5") + "; " + Field("6");
  // Six values in three columns give two rows, numbered from 0. Each row text is 3 * 20 + 2 * 2 =
  // 64 characters long.
  EXPECT_EQ(archive.GetContents(),
            Document({"<MATRIX ref=\"1\"><row0>" + row0 + "</row0>\r\n<row1>" + row1 + "</row1>\r\n</MATRIX>"}));
}

TEST_F(XmlArchiveTest, MatrixReadsWithTheCallersShape) {
  ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 6), 0);
  int32_t whole[6] = {};
  ASSERT_EQ(archive.ReadMatrix("M", whole, 3, 6), 0);
  EXPECT_EQ(std::vector<int32_t>(whole, whole + 6), std::vector<int32_t>(kOneToSix, kOneToSix + 6));

  // Two columns make three rows, and there is no row2.
  int32_t narrow[6] = {};
  EXPECT_EQ(archive.ReadMatrix("M", narrow, 2, 6), 1135);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1135}));
  // Each stored row gives its first two values and its third is dropped. Rows read before the
  // missing one stay in the caller's buffer despite the error.
  EXPECT_EQ(std::vector<int32_t>(narrow, narrow + 4), (std::vector<int32_t>{1, 2, 4, 5}));

  // The 9 is a guard behind the three values asked for: size 3 in 3 columns reads row0 only and
  // must not touch it.
  int32_t firstRow[4] = {0, 0, 0, 9};
  ASSERT_EQ(archive.ReadMatrix("M", firstRow, 3, 3), 0);
  EXPECT_EQ(std::vector<int32_t>(firstRow, firstRow + 4), (std::vector<int32_t>{1, 2, 3, 9}));
}

TEST_F(XmlArchiveTest, MissingRowLeavesTheArchiveWhereItWas) {
  ASSERT_EQ(archive.SetContents("<R><M><row0>1;2</row0></M><Next>5</Next></R>", true), 0);
  int32_t buffer[4] = {};
  EXPECT_EQ(archive.ReadMatrix("M", buffer, 2, 4), 1135);
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1113, 1135}));
  int32_t next = 0;
  // Next is a child of R, so it is found only if the failed read has stepped back out of M.
  EXPECT_EQ(archive.Read("Next", &next), 0);
  EXPECT_EQ(next, 5);
}

TEST_F(XmlArchiveTest, ShapeIsCheckedBeforeAnythingHappens) {
  // Sizes that are no multiple of the columns, columns that are zero or negative even when the
  // size is 0, and a negative size that does divide evenly. The smallest int32_t is written as a
  // subtraction because 2147483648 does not fit an int.
  const struct {
    int32_t columns, size;
  } rows[] = {{2, 7}, {0, 6}, {0, 0}, {-1, 6}, {-2147483647 - 1, -1}, {3, -3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.columns << " columns, size " << row.size);
    ASSERT_EQ(archive.SetContents("", false), 0);
    EXPECT_EQ(archive.WriteMatrix("M", kOneToSix, row.columns, row.size), 1119);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1119});
    EXPECT_EQ(archive.GetContents(), kEmptyDocument);

    // Puts a valid M in place, so that the refusal of the read below can only come from the shape.
    ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 6), 0);
    int32_t buffer[6] = {};
    // Neither the absent name (otherwise 1138) nor the null buffer (otherwise 1137) is reported,
    // which shows that the shape is checked first.
    EXPECT_EQ(archive.ReadMatrix("Missing", static_cast<int32_t*>(nullptr), row.columns, row.size), 1136);
    EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1136});
    EXPECT_EQ(archive.ReadMatrix("M", buffer, row.columns, row.size), 1136);
    EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 6), std::vector<int32_t>(6, 0));
  }
}

TEST_F(XmlArchiveTest, EmptyMatrixHasNoRows) {
  ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 0), 0);
  EXPECT_EQ(archive.GetContents(), Document({"<M/>"}));
  int32_t buffer[1] = {9};
  // Zero rows are a valid shape as long as the columns are positive, so the read succeeds and
  // leaves the buffer alone.
  EXPECT_EQ(archive.ReadMatrix("M", buffer, 3, 0), 0);
  EXPECT_EQ(buffer[0], 9);
}

TEST_F(XmlArchiveTest, UnnamedMatrixCountsItsRows) {
  ASSERT_EQ(archive.WriteMatrix("", kOneToSix, 3, 6), 0);
  ASSERT_EQ(archive.Write("", int32_t{9}), 0);
  // The matrix took number 1 and its two rows 2 and 3, so the next unnamed value is number 4.
  EXPECT_NE(archive.GetContents().find("<INT ref=\"4\">9</INT>"), std::string::npos);

  ASSERT_EQ(archive.WriteMatrix("", kOneToSix, 6, 6), 0);
  int32_t first[6] = {};
  int32_t second[6] = {};
  ASSERT_EQ(archive.ReadMatrix("", first, 3, 6), 0);
  ASSERT_EQ(archive.ReadMatrix("", second, 6, 6), 0);
  // Also proves that the second matrix was read: the first one's row0, read with six columns,
  // would start over and give 1, 2, 3, 1, 2, 3.
  EXPECT_EQ(std::vector<int32_t>(second, second + 6), std::vector<int32_t>(kOneToSix, kOneToSix + 6));
  // Both unnamed matrices are used up, and an unnamed read does not begin again at the first.
  EXPECT_EQ(archive.ReadMatrix("", first, 3, 6), 1138);
}

TEST_F(XmlArchiveTest, RewrittenMatrixLeavesNoStaleRow) {
  ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 6), 0);
  ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 3), 0);
  // A row1 left from the first write would let a later read of size 6 mix new and old values.
  EXPECT_EQ(archive.GetContents().find("row1"), std::string::npos);
}

TEST_F(XmlArchiveTest, FloatingFieldsAndTheirReadBack) {
  const double doubles[] = {1.0 / 3.0, 0.1};
  ASSERT_EQ(archive.WriteMatrix("D", doubles, 2, 2), 0);
  // Doubles get up to 16 significant digits without trailing zeros. The 16 threes still name the
  // same double as 1.0 / 3.0.
  EXPECT_EQ(ElementText(archive, "row0"), Field("0.3333333333333333") + "; " + Field("0.1"));
  double backDoubles[2] = {};
  ASSERT_EQ(archive.ReadMatrix("D", backDoubles, 2, 2), 0);
  EXPECT_EQ(backDoubles[0], 0.3333333333333333);
  EXPECT_EQ(backDoubles[1], 0.1);

  const float floats[] = {1234567.0f};
  ASSERT_EQ(archive.SetContents("", false), 0);
  ASSERT_EQ(archive.WriteMatrix("F", floats, 1, 1), 0);
  EXPECT_EQ(ElementText(archive, "row0"), Field("1.23457e+06"));
  float backFloat = 0;
  ASSERT_EQ(archive.ReadMatrix("F", &backFloat, 1, 1), 0);
  // Floats keep six significant digits, so 1234567 comes back as 1234570.
  EXPECT_EQ(backFloat, 1234570.0f);
}

TEST_F(XmlArchiveTest, CharFieldsAreTheBytesThemselves) {
  const int8_t letters[] = {65, 66};
  ASSERT_EQ(archive.WriteMatrix("C", letters, 2, 2), 0);
  EXPECT_EQ(ElementText(archive, "row0"), Field("A") + "; " + Field("B"));
  int8_t back[2] = {};
  ASSERT_EQ(archive.ReadMatrix("C", back, 2, 2), 0);
  EXPECT_EQ(back[0], 65);
  EXPECT_EQ(back[1], 66);

  // A blank is all padding and reads as nothing; a ";" is taken for a separator.
  const int8_t awkward[] = {32, 59, 67};
  ASSERT_EQ(archive.WriteMatrix("W", awkward, 3, 3), 0);
  int8_t read[3] = {1, 1, 1};
  ASSERT_EQ(archive.ReadMatrix("W", read, 3, 3), 0);
  // The row holds 20 blanks, "; ", 19 blanks with ";", "; " and 19 blanks with "C". Cutting at
  // each ";" gives four tokens: blank, blank, empty and "C". The first three fill the columns with
  // nothing, and "C" lies beyond them, so all three elements keep their 1.
  EXPECT_EQ(read[0], 1);
  EXPECT_EQ(read[1], 1);
  EXPECT_EQ(read[2], 1);
}

TEST_F(XmlArchiveTest, ZeroByteKeepsTheRestOfItsRow) {
  // Mend: the zero byte is a blank field instead of the end of the row text.
  const int8_t values[] = {0, 66, 67};
  ASSERT_EQ(archive.WriteMatrix("Z", values, 3, 3), 0);
  EXPECT_EQ(ElementText(archive, "row0"), Field("") + "; " + Field("B") + "; " + Field("C"));
  int8_t back[3] = {9, 9, 9};
  ASSERT_EQ(archive.ReadMatrix("Z", back, 3, 3), 0);
  // The blank field reads as nothing, so the element keeps the caller's 9 and does not become 0.
  EXPECT_EQ(back[0], 9);
  EXPECT_EQ(back[1], 66);
  EXPECT_EQ(back[2], 67);
}

TEST(XmlMatrixRowTest, RowTextsAreCutAtSemicolons) {
  const struct {
    const char* row;
    int32_t columns;
    std::vector<int32_t> expected;
  } rows[] = {
      {"1;;3", 3, {1, 0, 3}},        // an empty token leaves its element
      {"7;8;9", 2, {7, 8}},          // values beyond the columns are ignored
      {"7", 3, {7, 7, 7}},           // a short row starts over
      {"1;2", 4, {1, 2, 1, 2}},
      {" 1 2 ; -3", 2, {12, -3}},    // every blank goes before the conversion
      {"x;5", 2, {0, 5}},            // no digits: 0
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    // Zero-filled, so the element that the empty token in "1;;3" skips shows up as 0.
    std::vector<int32_t> buffer(static_cast<size_t>(row.columns), 0);
    ASSERT_EQ(ReadRow(row.row, buffer.data(), row.columns), 0);
    EXPECT_EQ(buffer, row.expected);
  }
}

TEST(XmlMatrixRowTest, TextTokensLoseOnlyTheirLeadingBlanks) {
  std::string texts[3] = {"old", "old", "old"};
  ASSERT_EQ(ReadRow("  a b;  x ;", texts, 3), 0);
  EXPECT_EQ(texts[0], "a b");
  EXPECT_EQ(texts[1], "x ");
  // The empty token after the last ";" counts as a token and sets the text to "", whereas an empty
  // token in a number row leaves its element unchanged.
  EXPECT_EQ(texts[2], "");
}

TEST_F(XmlArchiveTest, TextMatrixReadsBackWithoutLeadingBlanks) {
  const std::string texts[] = {"a b", "  x"};
  ASSERT_EQ(archive.WriteMatrix("T", texts, 2, 2), 0);
  std::string back[2];
  ASSERT_EQ(archive.ReadMatrix("T", back, 2, 2), 0);
  EXPECT_EQ(back[0], "a b");
  // The field's padding and the text's own leading blanks look the same once written, so both are
  // dropped.
  EXPECT_EQ(back[1], "x");
}

TEST_F(XmlArchiveTest, NullBufferIsReportedAfterTheSearch) {
  ASSERT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 6), 0);
  EXPECT_EQ(archive.ReadMatrix("M", static_cast<int32_t*>(nullptr), 3, 6), 1137);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1137});
  // With the same null buffer a missing element gives 1138, not 1137: the buffer is looked at only
  // after the element is found.
  EXPECT_EQ(archive.ReadMatrix("N", static_cast<int32_t*>(nullptr), 3, 6), 1138);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1138});
}

TEST_F(XmlArchiveTest, ReadOnlyArchivePlacesTheMatrixButNoRow) {
  ASSERT_EQ(archive.SetContents("<R><M><row0>old</row0></M></R>", true), 0);
  EXPECT_EQ(archive.WriteMatrix("M", kOneToSix, 3, 3), 1118);
  // 1115 is the refusal of a write to a read-only archive. It comes from the row, after M itself
  // has been placed and emptied.
  EXPECT_EQ(ErrorCodes(), (std::vector<int32_t>{1115, 1118, 1118}));
  EXPECT_EQ(archive.GetContents(), "<R><M/></R>");
}

TEST_F(XmlArchiveTest, MatrixNameMustBeATag) {
  EXPECT_EQ(archive.WriteMatrix("two words", kOneToSix, 3, 6), 1144);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1144});
  EXPECT_EQ(archive.GetContents(), kEmptyDocument);
}

TEST_F(XmlArchiveTest, UnnamedMatrixRewrittenInPlaceStillReadsBack) {
  ASSERT_EQ(archive.WriteMatrix("", kOneToSix, 3, 3), 0);
  ASSERT_EQ(archive.SetContents(archive.GetContents(), false), 0);
  // Starts at the 4 of the shared values, so that old and new contents differ.
  ASSERT_EQ(archive.WriteMatrix("", kOneToSix + 3, 3, 3), 0);
  KArchiveXML reopened("", "");
  ASSERT_EQ(reopened.SetContents(archive.GetContents(), true), 0);
  int32_t buffer[3] = {};
  ASSERT_EQ(reopened.ReadMatrix("", buffer, 3, 3), 0);
  // Had the old matrix stayed in front of the new one, this first unnamed read would return 1, 2,
  // 3.
  EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 3), (std::vector<int32_t>{4, 5, 6}));
}

// Four different values, so that swapped rows and columns would show: (1, 0) is 3 while (0, 1) is
// 2.
FltMatrix TwoByTwo() {
  FltMatrix matrix(2, 2);
  matrix(0, 0) = 1;
  matrix(0, 1) = 2;
  matrix(1, 0) = 3;
  matrix(1, 1) = 4;
  return matrix;
}

TEST_F(XmlArchiveTest, FltMatrixIsItsMatrixText) {
  const FltMatrix matrix = TwoByTwo();
  ASSERT_EQ(archive.WriteObject("M", &matrix), 0);
  EXPECT_EQ(ElementText(archive, "M"), "[1, 2;\n 3, 4]");
  FltMatrix back;
  ASSERT_EQ(archive.ReadObject("M", &back), 0);
  // The default-constructed matrix takes its shape from the text.
  ASSERT_EQ(back.Rows(), 2);
  ASSERT_EQ(back.Cols(), 2);
  EXPECT_EQ(back(1, 0), 3);
}

TEST_F(XmlArchiveTest, FltMatrixKeepsFifteenDigits) {
  FltMatrix matrix(1, 2);
  matrix(0, 0) = 1.0 / 3.0;
  matrix(0, 1) = -123456.789012345;
  ASSERT_EQ(archive.WriteObject("", &matrix), 0);
  FltMatrix back;
  ASSERT_EQ(archive.ReadObject("", &back), 0);
  // Fifteen digits are one fewer than a double gets in a typed matrix, and here 1/3 comes back as
  // a slightly different double. The second value has exactly 15 digits and survives unchanged.
  EXPECT_EQ(back(0, 0), 0.333333333333333);
  EXPECT_EQ(back(0, 1), -123456.789012345);
}

TEST_F(XmlArchiveTest, FltMatrixReadFailures) {
  const FltMatrix original = TwoByTwo();
  FltMatrix matrix = TwoByTwo();
  // A missing FltMatrix gives 1113 and leaves the caller's matrix as it was; objects stored with a
  // class give 1104 instead.
  EXPECT_EQ(archive.ReadObject("M", &matrix), 1113);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1113});
  EXPECT_EQ(matrix(1, 1), 4);

  ASSERT_EQ(archive.Write("M", std::string("abc")), 0);
  // The element exists, but its text is no matrix text, which has a code of its own.
  EXPECT_EQ(archive.ReadObject("M", &matrix), 1146);
  EXPECT_EQ(ErrorCodes(), std::vector<int32_t>{1146});

  ASSERT_EQ(archive.SetContents("", true), 0);
  EXPECT_EQ(archive.WriteObject("M", &original), 1115);
  ASSERT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(archive.WriteObject("two words", &original), 1144);
}

}  // namespace
}  // namespace xml_test
