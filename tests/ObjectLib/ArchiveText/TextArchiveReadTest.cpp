// The text archive's reading side: finding a statement, taking its value text apart,
// the conversions, and the failures with their chains.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/ArchiveText/TextArchiveFixture.h"

namespace {

using ReadMTest = TextArchiveTest;

TEST_F(ReadMTest, TheWritersTextReadsBackInAnyOrder) {
  StartWriting();
  ASSERT_EQ(archive.Write("value", 1.23456), 0);
  ASSERT_EQ(archive.Write("quality", 0.25), 0);
  ASSERT_EQ(archive.Write("status", 7), 0);
  ASSERT_EQ(archive.Write("timestamp", KLong{-1}), 0);
  ASSERT_EQ(archive.Write("name", std::string("a b")), 0);
  StartReading(Written());
  int32_t status = 0;
  double quality = 0.0;
  double value = 0.0;
  KLong timestamp{};
  std::string name;
  EXPECT_EQ(archive.Read("status", &status), 0);
  // The name statement was written last, and quality, read next, stands before it, so a lookup
  // must be able to go back in the text and not just on from the previous one.
  EXPECT_EQ(archive.Read("name", &name), 0);
  EXPECT_EQ(archive.Read("quality", &quality), 0);
  EXPECT_EQ(archive.Read("value", &value), 0);
  EXPECT_EQ(archive.Read("timestamp", &timestamp), 0);
  EXPECT_EQ(archive.Read("status", &status), 0);  // again
  EXPECT_EQ(status, 7);
  EXPECT_EQ(quality, 0.25);
  // The writer kept four decimals, so 1.23456 went out as 1.2346 and that is what comes back.
  EXPECT_EQ(value, 1.2346);
  EXPECT_EQ(timestamp, KLong{-1});
  EXPECT_EQ(name, "a b");
  EXPECT_EQ(test_support::ErrorCodes(), Codes{424242});
}

struct LookupRow {
  const char* what;
  const char* text;
  int32_t result;
  int32_t value;  // when found
  Codes chain;    // when not found
};

// A chain lists the inner cause first and the code that Read answers last: 1000107 when no line
// begins with the name, 1000106 when the name is there but no = follows, 1000111 when the value
// text is no number. A bracket, or an apostrophe anywhere in the rest of the line, gives 1000109
// alone.
TEST_F(ReadMTest, AStatementIsFoundOnlyWhereItsNameBeginsALine) {
  const LookupRow rows[] = {
      {"after other statements, blank lines and comments",
       "a = 1;\n\n// value = 5;\n/* value = 6;\n*/\n   \t value = 3;\n", 0, 3, {}},
      {"after a block comment on its own line", "/* c */ value = 4;\n", 0, 4, {}},
      {"a second statement on a line", "a = 1; value = 3;\n", 1000108, 0, {1000107, 1000108}},
      {"missing", "a = 1;\n", 1000108, 0, {1000107, 1000108}},
      {"empty input", "", 1000108, 0, {1000107, 1000108}},
      {"the name as a prefix", "valueMax = 3;\nvalue = 4;\n", 0, 3, {}},
      {"no = on the name's line takes a later one", "value\nother = 7;\n", 0, 7, {}},
      {"no = at all", "value 3;\n", 1000108, 0, {1000106, 1000108}},
      {"the value on the next line", "value =\n  5;\n", 0, 5, {}},
      {"the last line without a line feed", "value = 8;", 0, 8, {}},
      {"a comment between = and the value", "value = /* c */ 3;\n", 1000110, 0, {1000111, 1000110}},
      {"' in a trailing comment", "value = 3; // it's\n", 1000109, 0, {1000109}},
      {"a bracketed value", "value = [3];\n", 1000109, 0, {1000109}},
      {"an unclosed block comment before it", "/* open\nvalue = 3;\n", 0, 3, {}},
      {"case matters", "Value = 3;\n", 1000108, 0, {1000107, 1000108}},
  };
  for (const LookupRow& row : rows) {
    SCOPED_TRACE(row.what);
    StartReading(row.text);
    test_support::SeedErrorChain();
    // No row expects -99, so it tells an untouched variable from one that was set.
    int32_t value = -99;
    EXPECT_EQ(archive.Read("value", &value), row.result);
    if (row.result == 0) {
      EXPECT_EQ(value, row.value);
      EXPECT_EQ(test_support::ErrorCodes(), Codes{424242});
    } else {
      EXPECT_EQ(value, -99);
      EXPECT_EQ(test_support::ErrorCodes(), row.chain);
    }
  }
}

TEST_F(ReadMTest, ConversionsByType) {
  StartReading(
      "i = abc;\nd = abc;\nl =         -1;\nc = 300;\nu = -1;\nh = 70000;\nf = 2.5e1x;\nbig = 99999999999;\n"
      "ul = 4294967296;\nnul = -1;\nt = 'a b';\ne = '';\ndn = -nan;\ndi = inf;\n");
  int32_t i = 5;
  // Text that does not begin with a number fails for an int32_t and keeps the variable, whereas
  // the double read below takes the same text as 0.0 and succeeds.
  EXPECT_EQ(archive.Read("i", &i), 1000110);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000111, 1000110}));
  double d = 5;
  EXPECT_EQ(archive.Read("d", &d), 0);
  EXPECT_EQ(d, 0.0);
  KLong l{};
  EXPECT_EQ(archive.Read("l", &l), 0);
  EXPECT_EQ(l, KLong{-1});
  int8_t c = 0;
  // 300 does not fit in eight bits and keeps its low byte, 300 - 256 = 44. No range error is
  // reported.
  EXPECT_EQ(archive.Read("c", &c), 0);
  EXPECT_EQ(c, 44);
  uint8_t u = 0;
  EXPECT_EQ(archive.Read("u", &u), 0);
  EXPECT_EQ(u, 255);
  int16_t h = 0;
  EXPECT_EQ(archive.Read("h", &h), 0);
  EXPECT_EQ(h, static_cast<int16_t>(70000));
  float f = 0;
  // Conversion stops at the x, so 2.5e1 gives 25 and the rest is ignored.
  EXPECT_EQ(archive.Read("f", &f), 0);
  EXPECT_EQ(f, 25.0f);
  KLong big{};
  // Unlike the narrow types, KLong is clamped: 99999999999 lies above INT32_MAX and becomes
  // INT32_MAX.
  EXPECT_EQ(archive.Read("big", &big), 0);
  EXPECT_EQ(big, KLong{INT32_MAX});
  KULong ul{};
  EXPECT_EQ(archive.Read("ul", &ul), 0);
  EXPECT_EQ(ul, KULong{UINT32_MAX});
  EXPECT_EQ(archive.Read("nul", &ul), 0);
  EXPECT_EQ(ul, KULong{UINT32_MAX});
  std::string t = "old";
  EXPECT_EQ(archive.Read("t", &t), 0);
  EXPECT_EQ(t, "a b");
  EXPECT_EQ(archive.Read("e", &t), 0);
  EXPECT_EQ(t, "");
  t = "old";
  // The value of c is an unquoted 300 and a text read wants a quoted one, so the old text stays.
  EXPECT_EQ(archive.Read("c", &t), 1000109);
  EXPECT_EQ(t, "old");
  EXPECT_EQ(archive.Read("dn", &d), 0);
  EXPECT_TRUE(std::isnan(d));
  EXPECT_EQ(archive.Read("di", &d), 0);
  EXPECT_EQ(d, HUGE_VAL);
}

TEST_F(ReadMTest, FixedArrays) {
  StartReading("a = [1 2 3];\nb = [ \n1\n2\n]';\nc = [1, 2; 3]'';\nbad = [a 2];\nlate = [1 b];\np = 3;\n");
  int32_t three[3] = {};
  EXPECT_EQ(archive.ReadFixedArray("a", three, 3), 0);
  EXPECT_EQ(std::vector<int32_t>(three, three + 3), (std::vector<int32_t>{1, 2, 3}));
  int32_t four[4] = {};
  EXPECT_EQ(archive.ReadFixedArray("a", four, 4), 1000115);
  EXPECT_EQ(test_support::ErrorCodes(), Codes{1000115});
  uint8_t two[2] = {};
  EXPECT_EQ(archive.ReadFixedArray("b", two, 2), 0);
  EXPECT_EQ(two[1], 2);
  // Commas and semicolons separate elements just as blanks do, so rows play no part here and c
  // counts as three values.
  EXPECT_EQ(archive.ReadFixedArray("c", three, 3), 0);
  int32_t pair[2] = {7, 7};
  // A first element that is no number answers 1000116, a later one 1000110, both after the inner
  // 1000111.
  EXPECT_EQ(archive.ReadFixedArray("bad", pair, 2), 1000116);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000111, 1000116}));
  EXPECT_EQ(archive.ReadFixedArray("late", pair, 2), 1000110);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000111, 1000110}));
  // Elements are stored as they are converted: the 1 was already in place when the b failed, so a
  // failed read can leave the array partly filled.
  EXPECT_EQ(pair[0], 1);
  EXPECT_EQ(archive.ReadFixedArray("p", pair, 1), 1000114);
  EXPECT_EQ(test_support::ErrorCodes(), Codes{1000114});
  EXPECT_EQ(archive.ReadFixedArray("none", pair, 1), 1000113);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000107, 1000113}));
}

TEST_F(ReadMTest, ABracketOnTheLastLineNeedsItsLineFeed) {
  StartReading("a = [1 2 3]");
  int32_t three[3] = {};
  // The bracket is closed, yet the read fails for want of a line feed after it. A plain value on
  // the last line, such as "value = 8;" in the lookup rows, needs none.
  EXPECT_EQ(archive.ReadFixedArray("a", three, 3), 1000113);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000128, 1000104, 1000113}));
  EXPECT_TRUE(Input().eof());  // until the next lookup
  StartReading("a = [1 2\n3");
  EXPECT_EQ(archive.ReadFixedArray("a", three, 3), 1000113);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000128, 1000104, 1000113}));
}

TEST_F(ReadMTest, MatricesByRowsColumnsAndMarks) {
  StartWriting();
  const int32_t list[] = {1, 2, 3};
  ASSERT_EQ(archive.WriteArray("list", list, 3), 0);
  const double m[] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(archive.WriteMatrix("m", m, 3, 6), 0);
  StartReading(Written() + "t = [1 2 3; 4 5 6]';\nmarks = [1 2 3]'';\ncrlf = [ \r\n1 2 ;\r\n3 4 ;\r\n];\r\n" +
               "empty = [];\nbad = [1 x 3];\n");

  int32_t column[3] = {};
  EXPECT_EQ(archive.ReadMatrix("list", column, 1, 3), 0);
  EXPECT_EQ(std::vector<int32_t>(column, column + 3), (std::vector<int32_t>{1, 2, 3}));
  // The size 3 matches but the list is one column wide, so 1000121 reports the columns.
  EXPECT_EQ(archive.ReadMatrix("list", column, 3, 3), 1000121);
  EXPECT_EQ(test_support::ErrorCodes(), Codes{1000121});

  double six[6] = {};
  EXPECT_EQ(archive.ReadMatrix("m", six, 3, 6), 0);
  EXPECT_EQ(std::vector<double>(six, six + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(archive.ReadMatrix("m", six, 2, 6), 1000121);
  EXPECT_EQ(archive.ReadMatrix("m", six, 3, 5), 1000119);
  EXPECT_EQ(test_support::ErrorCodes(), Codes{1000119});

  KLong t[6] = {};
  EXPECT_EQ(archive.ReadMatrix("t", t, 2, 6), 0);
  // Transposing the rows 1 2 3 and 4 5 6 gives the rows 1 4, 2 5 and 3 6, and the values arrive
  // row by row.
  const std::vector<KLong> transposed{KLong{1}, KLong{4}, KLong{2}, KLong{5}, KLong{3}, KLong{6}};
  EXPECT_EQ(std::vector<KLong>(t, t + 6), transposed);

  float marks[3] = {};
  EXPECT_EQ(archive.ReadMatrix("marks", marks, 3, 3), 0);  // an even count is no mark

  uint16_t crlf[4] = {};
  // Carriage returns pass as blanks, and the semicolon before the closing bracket starts no extra
  // row.
  EXPECT_EQ(archive.ReadMatrix("crlf", crlf, 2, 4), 0);
  EXPECT_EQ(crlf[3], 4);

  uint8_t none[1] = {};
  // A size of 0 is refused even though the stored matrix is empty too; reading the same kind of
  // value into a FltMatrix succeeds and gives 0 by 0.
  EXPECT_EQ(archive.ReadMatrix("empty", none, 0, 0), 1000120);
  EXPECT_EQ(test_support::ErrorCodes(), Codes{1000120});
  EXPECT_EQ(archive.ReadMatrix("empty", none, 1, 1), 1000119);

  int16_t bad[3] = {};
  EXPECT_EQ(archive.ReadMatrix("bad", bad, 3, 3), 1000110);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000111, 1000110}));
  // Both the size and the columns are wrong here; 1000119 shows that the size is checked first.
  EXPECT_EQ(archive.ReadMatrix("m", bad, 1, 1), 1000119);
}

TEST_F(ReadMTest, FltMatrixFromEachKindOfValue) {
  StartWriting();
  const int32_t list[] = {1, 2, 3};
  ASSERT_EQ(archive.WriteArray("list", list, 3), 0);
  FltMatrix frame(4, 4);
  // Data() runs column by column, so element (1, 2) is index 2 * 4 + 1 = 9. It holds 9.123456 and
  // is read back below as 9.1235.
  for (int32_t i = 0; i < 16; ++i) frame.Data()[i] = i + 0.123456;
  ASSERT_EQ(archive.WriteObject("frame", &frame), 0);
  StartReading(Written() + "s = 3.5;\ne = [];\nragged = [1 2 3; 4 5];\nq = 'x';\nt = [1 2 3; 4 5 6]';\n");

  FltMatrix m(2, 2);
  // The matrix takes its shape from the value: the 2 by 2 it had gives way to 1 by 1.
  EXPECT_EQ(archive.ReadObject("s", &m), 0);
  EXPECT_EQ(m.Rows(), 1);
  EXPECT_EQ(m.Cols(), 1);
  EXPECT_EQ(m(0, 0), 3.5);
  EXPECT_EQ(archive.ReadObject("e", &m), 0);
  EXPECT_EQ(m.Rows(), 0);
  EXPECT_EQ(m.Cols(), 0);
  EXPECT_EQ(archive.ReadObject("list", &m), 0);
  EXPECT_EQ(m.Rows(), 3);
  EXPECT_EQ(m.Cols(), 1);
  EXPECT_EQ(m(2, 0), 3.0);
  EXPECT_EQ(archive.ReadObject("frame", &m), 0);
  ASSERT_EQ(m.Rows(), 4);
  ASSERT_EQ(m.Cols(), 4);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), frame(r, c), 0.00005);
  EXPECT_EQ(m(1, 2), 9.1235);
  EXPECT_EQ(archive.ReadObject("t", &m), 0);
  ASSERT_EQ(m.Rows(), 3);
  EXPECT_EQ(m(2, 1), 6.0);
  EXPECT_EQ(m(0, 1), 4.0);

  // Rows of 3 and 2 values make no matrix, and m keeps the shape it got from t.
  EXPECT_EQ(archive.ReadObject("ragged", &m), 1000110);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000112, 1000110}));
  EXPECT_EQ(m.Rows(), 3);  // unchanged
  EXPECT_EQ(archive.ReadObject("q", &m), 1000109);
  EXPECT_EQ(archive.ReadObject("none", &m), 1000108);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000107, 1000108}));
}

TEST_F(ReadMTest, WithoutAnInputStream) {
  int32_t value = 0;
  EXPECT_EQ(archive.Read("x", &value), 1000108);
  EXPECT_EQ(test_support::ErrorCodes(), (Codes{1000126, 1000108}));
  std::string text;
  int32_t kind = 0;
  // GetValueString answers the inner code itself, where Read adds its own 1000108 after it.
  EXPECT_EQ(archive.GetValueString("x", text, kind), 1000126);
}

TEST_F(ReadMTest, ValueTextsAndTheirKinds) {
  StartReading("p = 1 2 ; // c\nq = 'a' ;\nb = [ 1\n 2 ]'' x\nc = [1]''' ;\n");
  std::string text;
  int32_t kind = -1;
  ASSERT_EQ(archive.GetValueString("p", text, kind), 0);
  // The text runs to the end of the line with the semicolon and the comment still in it, which is
  // why an apostrophe in a trailing comment makes a numeric read fail.
  EXPECT_EQ(text, "1 2 ; // c");
  EXPECT_EQ(kind, KArchiveM::kPlain);
  ASSERT_EQ(archive.GetValueString("q", text, kind), 0);
  EXPECT_EQ(kind, KArchiveM::kQuoted);
  ASSERT_EQ(archive.GetValueString("b", text, kind), 0);
  // The line feed becomes a blank, the two marks cancel out and what follows them is dropped. Of
  // the three marks after c one is left.
  EXPECT_EQ(text, "[ 1  2 ]");
  EXPECT_EQ(kind, KArchiveM::kBracketed);
  ASSERT_EQ(archive.GetValueString("c", text, kind), 0);
  EXPECT_EQ(text, "[1]'");
  EXPECT_TRUE(KArchiveM::IsBlankText(""));
  EXPECT_TRUE(KArchiveM::IsBlankText(" \t\r\n"));
  EXPECT_FALSE(KArchiveM::IsBlankText(nullptr));
  EXPECT_FALSE(KArchiveM::IsBlankText(" x "));
}

TEST_F(ReadMTest, UnsupportedReads) {
  StartReading("x = 1;\n");
  bool flag = false;
  EXPECT_EQ(archive.Read("x", &flag), 1);
  int32_t* array = nullptr;
  int32_t count = 0;
  EXPECT_EQ(archive.ReadArray("x", array, &count), 1);
  std::string texts[1];
  EXPECT_EQ(archive.ReadFixedArray("x", texts, 1), 1);
  EXPECT_EQ(archive.ReadMatrix("x", texts, 1, 1), 1);
  KAnyObject* object = nullptr;
  EXPECT_EQ(archive.ReadObject("x", object), 1);
  // These forms answer 0 although the pointer is null, so a 0 from them does not mean that objects
  // were read.
  EXPECT_EQ(archive.ReadObject("x", static_cast<KAnyObject**>(nullptr), 3), 0);
  EXPECT_EQ(archive.ReadObject("x", static_cast<KAnyObject*>(nullptr), 3, 8), 0);
}

}  // namespace
