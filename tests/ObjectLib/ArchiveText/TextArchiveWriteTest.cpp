// The text archive's writing side: the statement format, number forms, the shared name
// space and the failures with their chains.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/ArchiveText/TextArchiveFixture.h"

namespace {

using WriteMTest = TextArchiveTest;

TEST_F(WriteMTest, ListsAndMatricesInTheirLineForms) {
  StartWriting();
  const double m[] = {1, 2, 3, 4, 5, 6};
  // The arguments are the columns and then the total size, so six values in columns of 3 make two
  // rows.
  ASSERT_EQ(archive.WriteMatrix("m", m, 3, 6), 0);
  const int32_t a[] = {1, 2, 3};
  ASSERT_EQ(archive.WriteArray("a", a, 3), 0);
  // The shorter text is padded with blanks to the length of the longest, so 'a  ' stands beside
  // 'abc'. A list of numbers closes with a transposition mark, a list of texts without one.
  const std::string texts[] = {"a", "abc"};
  ASSERT_EQ(archive.WriteArray("t", texts, 2), 0);
  EXPECT_EQ(Written(),
            "m = [ \n1.0000 2.0000 3.0000 ;\n4.0000 5.0000 6.0000 ;\n];\n"
            "a = [ \n1\n2\n3\n]';\n"
            "t = [ \n'a  '\n'abc'\n];\n");
  EXPECT_EQ(test_support::ErrorCodes(), Codes{424242});
}

TEST_F(WriteMTest, AFltMatrixIsWrittenByRows) {
  StartWriting();
  FltMatrix matrix(2, 3);
  // Elements are numbered by row, r * 3 + c + 1, so a text that runs from 1 to 6 proves output by
  // rows. The storage runs by columns and would give 1 4 2 5 3 6 if it were copied as it lies.
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) matrix(r, c) = r * 3 + c + 1;
  ASSERT_EQ(archive.WriteObject("m", &matrix), 0);
  EXPECT_EQ(Written(), "m = [ \n1.0000 2.0000 3.0000 ;\n4.0000 5.0000 6.0000 ;\n];\n");
}

// A std::function lets each row call another overload, so the argument type, which decides the
// written form, belongs to the row.
struct NumberRow {
  const char* what;
  std::function<int32_t(KArchiveM&)> write;
  const char* text;
};

TEST_F(WriteMTest, WrittenFormsOfNumbersAndTexts) {
  const NumberRow rows[] = {
      {"LONG -1 fills a field of 10", [](KArchiveM& a) { return a.Write("v", KLong{-1}); }, "v =         -1;\n"},
      {"ULONG max fills it exactly", [](KArchiveM& a) { return a.Write("v", KULong{4294967295u}); },
       "v = 4294967295;\n"},
      {"LONG min", [](KArchiveM& a) { return a.Write("v", KLong{INT32_MIN}); }, "v = -2147483648;\n"},
      {"DOUBLE 0.00004", [](KArchiveM& a) { return a.Write("v", 0.00004); }, "v = 0.0000;\n"},
      {"DOUBLE 2.5", [](KArchiveM& a) { return a.Write("v", 2.5); }, "v = 2.5000;\n"},
      {"DOUBLE rounds to 4 decimals", [](KArchiveM& a) { return a.Write("v", 1.23456); }, "v = 1.2346;\n"},
      {"FLOAT 0.1", [](KArchiveM& a) { return a.Write("v", 0.1f); }, "v = 0.1000;\n"},
      {"CHAR -1 is a number", [](KArchiveM& a) { return a.Write("v", int8_t{-1}); }, "v = -1;\n"},
      {"UCHAR 255 is a number", [](KArchiveM& a) { return a.Write("v", uint8_t{255}); }, "v = 255;\n"},
      {"SHORT", [](KArchiveM& a) { return a.Write("v", int16_t{-32768}); }, "v = -32768;\n"},
      {"USHORT", [](KArchiveM& a) { return a.Write("v", uint16_t{65535}); }, "v = 65535;\n"},
      {"UINT", [](KArchiveM& a) { return a.Write("v", uint32_t{4294967295u}); }, "v = 4294967295;\n"},
      {"infinity", [](KArchiveM& a) { return a.Write("v", -HUGE_VAL); }, "v = -inf;\n"},
      {"NaN", [](KArchiveM& a) { return a.Write("v", std::numeric_limits<double>::quiet_NaN()); }, "v = nan;\n"},
      {"TEXT unescaped", [](KArchiveM& a) { return a.Write("v", std::string("it's")); }, "v = 'it's';\n"},
      {"empty names give bare forms",
       [](KArchiveM& a) {
         // An empty name leaves out the name, the = and the semicolon, so the four values stand
         // back to back: 1, then 2.5000, then 'x', then 7 in its field of 10. The answers are
         // added up, so one failing call makes the sum non-zero.
         return a.Write("", 1) + a.Write("", 2.5) + a.Write("", std::string("x")) + a.Write("", KLong{7});
       },
       "12.5000'x'         7"},
      {"a list of count 0", [](KArchiveM& a) { return a.WriteArray("v", static_cast<const int32_t*>(nullptr), 0); },
       "v = [ \n]';\n"},
      {"a list of CHAR and of LONG elements",
       [](KArchiveM& a) {
         const int8_t c[] = {-1, 127};
         // KLong elements keep the field of 10 that a scalar has, so -1 comes after eight blanks.
         const KLong l[] = {KLong{-1}};
         return a.WriteArray("c", c, 2) + a.WriteArray("l", l, 1);
       },
       "c = [ \n-1\n127\n]';\nl = [ \n        -1\n]';\n"},
      {"a matrix of UCHAR", [](KArchiveM& a) {
         // One column and a size of 2 give two rows of one value.
         const uint8_t m[] = {255, 0};
         return a.WriteMatrix("m", m, 1, 2);
       },
       "m = [ \n255 ;\n0 ;\n];\n"},
      {"a matrix of size 0", [](KArchiveM& a) { return a.WriteMatrix("m", static_cast<const float*>(nullptr), 3, 0); },
       "m = [ \n];\n"},
      {"x and X are two names", [](KArchiveM& a) { return a.Write("x", 1) + a.Write("X", 2); }, "x = 1;\nX = 2;\n"},
  };
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(row.what);
    // Many rows write v again with another type. Selecting the stream anew forgets the names;
    // without it such a row would fail with 1000122.
    StartWriting();
    EXPECT_EQ(row.write(archive), 0);
    EXPECT_EQ(Written(), row.text);
  }
  EXPECT_EQ(test_support::ErrorCodes(), Codes{424242});
}

// Fixed-point texts of several hundred digits do not fit the usual buffer; they are
// written whole and read back to the same double.
TEST_F(WriteMTest, HugeValuesAreWrittenWhole) {
  for (const double value : {1e300, -DBL_MAX, DBL_MAX}) {
    SCOPED_TRACE(value);
    StartWriting();
    ASSERT_EQ(archive.Write("v", value), 0);
    const std::string text = Written();
    // Cuts the four characters of "v = " in front and the semicolon and line feed at the end, 4 +
    // 2 = 6 in all.
    const std::string number = text.substr(4, text.size() - 6);
    EXPECT_EQ(text.substr(text.size() - 7), ".0000;\n");
    EXPECT_EQ(std::strtod(number.c_str(), nullptr), value);
    StartReading(text);
    double read = 0.0;
    ASSERT_EQ(archive.Read("v", &read), 0);
    EXPECT_EQ(read, value);
  }
  StartWriting();
  ASSERT_EQ(archive.Write("v", 1e300), 0);
  // 1e300 has 301 digits before the point and ".0000" adds 5, which makes 306; "v = " and the two
  // closing characters come on top.
  EXPECT_EQ(Written().size(), 4 + 306 + 2u);
  StartWriting();
  ASSERT_EQ(archive.Write("f", std::numeric_limits<float>::max()), 0);
  EXPECT_EQ(Written(), "f = 340282346638528859811704183484516925440.0000;\n");
}

struct FailureRow {
  const char* what;
  std::function<int32_t(KArchiveM&)> before;  // on the same output selection
  std::function<int32_t(KArchiveM&)> write;
  int32_t code;
};

// The code tells which kind of write met the taken name: 1000122 for a scalar or a FltMatrix,
// 1000123 for a list, 1000124 for a matrix. The checks of a matrix size and of a text list's
// lengths come before that of the name, so those rows expect 1000101 and 1000133 although x is
// taken.
TEST_F(WriteMTest, FailuresWriteNothingAndRestartTheChain) {
  auto none = [](KArchiveM&) { return 0; };
  // Takes the name x as an int32_t; this statement stays in the output while the tested write
  // fails.
  auto intX = [](KArchiveM& a) { return a.Write("x", 1); };
  const double six[] = {1, 2, 3, 4, 5, 6};
  const std::string noTexts[] = {"", ""};
  const FailureRow rows[] = {
      {"x as INT, then as DOUBLE", intX, [](KArchiveM& a) { return a.Write("x", 2.0); }, 1000122},
      {"x as INT, then as a list", intX,
       [](KArchiveM& a) {
         const int32_t v[] = {1};
         return a.WriteArray("x", v, 1);
       },
       1000123},
      {"x as INT, then as a matrix", intX, [&](KArchiveM& a) { return a.WriteMatrix("x", six, 3, 6); }, 1000124},
      {"x as INT, then as a FltMatrix", intX,
       [](KArchiveM& a) {
         const FltMatrix m(1, 1);
         return a.WriteObject("x", &m);
       },
       1000122},
      {"size 6 in columns of 4", none, [&](KArchiveM& a) { return a.WriteMatrix("m", six, 4, 6); }, 1000101},
      {"columns 0", none, [&](KArchiveM& a) { return a.WriteMatrix("m", six, 0, 6); }, 1000101},
      {"columns -1", none, [&](KArchiveM& a) { return a.WriteMatrix("m", six, -1, 0); }, 1000101},
      {"the size is checked before the name", intX, [&](KArchiveM& a) { return a.WriteMatrix("x", six, 4, 6); },
       1000101},
      {"an empty TEXT list", none, [](KArchiveM& a) { return a.WriteArray("t", static_cast<const std::string*>(nullptr), 0); },
       1000133},
      {"a TEXT list of empty texts, before the name", intX, [&](KArchiveM& a) { return a.WriteArray("x", noTexts, 2); },
       1000133},
      {"BOOL", none, [](KArchiveM& a) { return a.Write("b", true); }, 1},
      {"a TEXT matrix", none, [&](KArchiveM& a) { return a.WriteMatrix("t", noTexts, 1, 2); }, 1},
      {"a polymorphic object", none, [](KArchiveM& a) { return a.WritePolymorfObject("o", nullptr); }, 1},
  };
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.what);
    StartWriting();
    ASSERT_EQ(row.before(archive), 0);
    // Taken after the setup call, because the statement that intX writes belongs to the output and
    // must still be there afterwards.
    const std::string before = Written();
    // Seeded last, so that a single code in the chain shows that the failure replaced what was
    // there.
    test_support::SeedErrorChain();
    EXPECT_EQ(row.write(archive), row.code);
    EXPECT_EQ(Written(), before);
    EXPECT_EQ(test_support::ErrorCodes(), Codes{row.code});
  }
}

TEST_F(WriteMTest, WithoutAnOutputStreamEveryWriteFails) {
  const std::string texts[] = {"a"};
  const FltMatrix matrix(1, 1);
  // Held as callables, so that the same five writes run in both passes. The matrix of size 0 has
  // no values to write and still needs a stream.
  const std::function<int32_t()> writes[] = {
      [&] { return archive.Write("x", 1); },
      [&] { return archive.Write("x", std::string("t")); },
      [&] { return archive.WriteArray("x", texts, 1); },
      [&] { return archive.WriteMatrix("x", static_cast<const double*>(nullptr), 0, 0); },
      [&] { return archive.WriteObject("x", &matrix); },
  };
  for (int pass = 0; pass < 2; ++pass) {
    // First never selected, then a null stream selected.
    if (pass == 1) archive.SelectOutputStream(nullptr);
    for (const auto& write : writes) {
      test_support::SeedErrorChain();
      EXPECT_EQ(write(), 1000125);
      EXPECT_EQ(test_support::ErrorCodes(), Codes{1000125});
    }
  }
}

TEST_F(WriteMTest, SelectingTheOutputAgainForgetsTheNames) {
  StartWriting();
  ASSERT_EQ(archive.Write("x", 1), 0);
  // The name x was taken by an int32_t, so a double under the same name is refused.
  ASSERT_EQ(archive.Write("x", 2.0), 1000122);
  std::istringstream in("x = 1;\n");
  archive.SelectInputStream(&in);  // reading does not touch the names
  ASSERT_EQ(archive.Write("x", 2.0), 1000122);
  StartWriting();
  // StartWriting empties and selects the same stream object, so it is the act of selecting that
  // frees the name, not a different stream.
  EXPECT_EQ(archive.Write("x", 2.0), 0);
  EXPECT_EQ(Written(), "x = 2.0000;\n");
}

TEST_F(WriteMTest, TheRegisteredTextGoesWithTheCode) {
  StartWriting();
  const double six[] = {1, 2, 3, 4, 5, 6};
  // 6 % 4 = 2, so the columns do not divide the size and the write is refused.
  ASSERT_EQ(archive.WriteMatrix("m", six, 4, 6), 1000101);
  EXPECT_EQ(test_support::ErrorChain(),
            (test_support::ErrorEntries{{1000101, "KArchiveM::WriteMatrix(size,columns) Error \n\t size%columns != 0 "
                                                  "\n\t (KARCHIVEM_WRITEMATRIX_INVALID_SIZE)"}}));
  EXPECT_EQ(archive.GetTypeName(), "M");
}

}  // namespace
