// Value texts of the XML archive, both ways, in the C locale whatever the process
// locale says.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

#include "tests/ObjectLib/ArchiveXml/XmlArchiveFixture.h"

namespace xml_test {
namespace {

// The one element's text after a named write of the value.
template <class T>
std::string Written(T value) {
  // A new archive for each call leaves the element just written as the only V in the text.
  KArchiveXML archive("", "");
  archive.SetContents("", false);
  EXPECT_EQ(archive.Write("V", value), 0);
  const std::string text = archive.GetContents();
  const size_t open = text.find("<V>");
  const size_t close = text.find("</V>");
  // The marker cannot be mistaken for a written text, because a "<" inside a value is escaped to
  // "&lt;".
  if (open == std::string::npos || close == std::string::npos) return "<empty element>";
  // Three is the length of "<V>". For "<V>-5</V>" the tags are found at 0 and 5, so two characters
  // from position 3 are taken: "-5".
  return text.substr(open + 3, close - open - 3);
}

// The value a named read gives for an element holding `xml` (escaped as in a file).
template <class T>
T ReadFrom(const std::string& xml, T start = T()) {
  KArchiveXML archive("", "");
  EXPECT_EQ(archive.SetContents("<R><V>" + xml + "</V></R>", true), 0);
  // Callers pass a start value that differs from the expected result where a read might leave the
  // target alone: "abc" read over 5 must give 0, not 5.
  T value = start;
  EXPECT_EQ(archive.Read("V", &value), 0);
  return value;
}

// The check is a stored callable, so rows for different value types fit in one table and run again
// under another locale.
struct TextRow {
  const char* name;
  std::function<void()> check;
};

// Numbers too large for a narrow type are cut to its low bits: 300 - 256 gives 44 for a uint8_t,
// and 70000 - 65536 gives 4464 for a uint16_t. Whole numbers are read up to the first character
// that does not belong, and a text without digits gives 0.
const TextRow kTextRows[] = {
    {"float 0.1", [] { EXPECT_EQ(Written(0.1f), "0.1"); }},
    {"float 1234567", [] {
       // A float is written with six significant digits, so 1234567 becomes 1.23457e+06 and comes
       // back as 1234570. Larger floats do not survive a round trip exactly.
       EXPECT_EQ(Written(1234567.0f), "1.23457e+06");
       EXPECT_EQ(ReadFrom<float>("1.23457e+06"), 1234570.0f);
     }},
    {"double third", [] { EXPECT_EQ(Written(1.0 / 3.0), "0.333333333333333"); }},
    {"double 1e20", [] { EXPECT_EQ(Written(1e20), "1e+20"); }},
    {"double reads with a point", [] { EXPECT_EQ(ReadFrom<double>("2.5"), 2.5); }},
    {"char -5", [] { EXPECT_EQ(Written(int8_t{-5}), "-5"); }},
    {"uchar 200", [] { EXPECT_EQ(Written(uint8_t{200}), "200"); }},
    {"uchar 300 keeps low bits", [] { EXPECT_EQ(ReadFrom<uint8_t>("300"), 44); }},
    {"ushort 70000 keeps low bits", [] { EXPECT_EQ(ReadFrom<uint16_t>("70000"), 4464); }},
    {"int stops at a letter", [] { EXPECT_EQ(ReadFrom<int32_t>("12abc", 5), 12); }},
    {"int without digits", [] { EXPECT_EQ(ReadFrom<int32_t>("abc", 5), 0); }},
    {"int empty", [] { EXPECT_EQ(ReadFrom<int32_t>("", 5), 0); }},
    {"int sign and blanks", [] { EXPECT_EQ(ReadFrom<int32_t>(" \t-42x", 5), -42); }},
    {"long", [] {
       EXPECT_EQ(Written(KLong{-7}), "-7");
       EXPECT_EQ(ReadFrom<KLong>("-7"), KLong{-7});
     }},
    {"uint whole range", [] {
       EXPECT_EQ(Written(uint32_t{4294967295u}), "4294967295");
       EXPECT_EQ(ReadFrom<uint32_t>("4294967295"), 4294967295u);
     }},
    {"ulong whole range", [] {
       EXPECT_EQ(Written(KULong{4294967295u}), "4294967295");
       EXPECT_EQ(ReadFrom<KULong>("4294967295"), KULong{4294967295u});
     }},
    {"bool written", [] {
       EXPECT_EQ(Written(true), "true");
       EXPECT_EQ(Written(false), "false");
     }},
    {"bool true texts", [] {
       // Starting from false means the true result has to come from the text. A number counts by
       // its value, so a leading blank or plus sign before 1 does no harm.
       for (const char* text : {"true", "True", "TRUE", "t", "1", " 1", "+1"})
         EXPECT_TRUE(ReadFrom<bool>(text, false)) << text;
     }},
    {"bool false texts", [] {
       // Starting from true shows that unknown words, an empty element and numbers other than 1,
       // such as 2, are stored as false and do not leave the old value.
       for (const char* text : {"2", "yes", "false", "", "0"}) EXPECT_FALSE(ReadFrom<bool>(text, true)) << text;
     }},
    {"text escapes", [] {
       EXPECT_EQ(Written(std::string("<&>")), "&lt;&amp;&gt;");
       EXPECT_EQ(ReadFrom<std::string>("&lt;&amp;&gt;"), "<&>");
     }},
    {"text keeps CR LF and blanks", [] {
       // The written form goes straight back in, as it is already escaped. XML parsers turn a
       // plain CR LF into LF, so the carriage return survives only if the writer or reader takes
       // care of it.
       for (const std::string text : {"a\r\nb", "  x  ", "\r\n", " "}) EXPECT_EQ(ReadFrom<std::string>(Written(text)), text);
     }},
    {"text empty is an empty element", [] {
       // An empty text leaves no <V>...</V> pair to find, yet reading an empty element still
       // replaces the old "x" by "".
       EXPECT_EQ(Written(std::string()), "<empty element>");
       EXPECT_EQ(ReadFrom<std::string>("", "x"), "");
     }},
    {"element with children reads empty", [] { EXPECT_EQ(ReadFrom<std::string>("a<B>1</B>b", "x"), ""); }},
};

void RunTextRows() {
  for (const TextRow& row : kTextRows) {
    SCOPED_TRACE(row.name);
    row.check();
  }
}

TEST(XmlArchiveValues, TextsOfEveryType) { RunTextRows(); }

TEST(XmlArchiveValues, TextsOfEveryTypeUnderACommaLocale) {
  // The name is copied into a string because the next setlocale call may overwrite the buffer that
  // the pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restoring.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  // This locale has a decimal comma. Conversions that followed it would write 0.1 as "0,1" and
  // stop reading "2.5" at the point.
  RunTextRows();
  // The locale belongs to the whole process, so later tests would inherit it. The rows use only
  // EXPECT checks, so a failed row does not keep this line from running.
  std::setlocale(LC_ALL, previous.c_str());
}

// Each type written and read back unnamed keeps its value and its own tag.
TEST_F(XmlArchiveTest, EveryTypeRoundTripsUnnamed) {
  // With no name given, the tag comes from the value's type. Each value is different, so a read
  // that reaches another type's element shows up below.
  ASSERT_EQ(archive.Write("", KULong{1}), 0);
  ASSERT_EQ(archive.Write("", uint32_t{2}), 0);
  ASSERT_EQ(archive.Write("", uint16_t{3}), 0);
  ASSERT_EQ(archive.Write("", uint8_t{4}), 0);
  ASSERT_EQ(archive.Write("", std::string("five")), 0);
  ASSERT_EQ(archive.Write("", true), 0);
  ASSERT_EQ(archive.Write("", 7.25), 0);
  ASSERT_EQ(archive.Write("", 8.5f), 0);
  ASSERT_EQ(archive.Write("", KLong{-9}), 0);
  ASSERT_EQ(archive.Write("", int32_t{-10}), 0);
  ASSERT_EQ(archive.Write("", int16_t{-11}), 0);
  ASSERT_EQ(archive.Write("", int8_t{-12}), 0);
  const std::string text = archive.GetContents();
  // The "<" in front matters: without it "LONG" would be found inside "ULONG" and "INT" inside
  // "UINT".
  for (const char* word : {"ULONG", "UINT", "USHORT", "UCHAR", "TEXT", "BOOL", "DOUBLE", "FLOAT", "LONG", "INT",
                           "SHORT", "CHAR"})
    EXPECT_NE(text.find(std::string("<") + word + " ref="), std::string::npos) << word;
  KULong a{};
  uint32_t b = 0;
  uint16_t c = 0;
  uint8_t d = 0;
  std::string e;
  bool f = false;
  double g = 0;
  float h = 0;
  KLong i{};
  int32_t j = 0;
  int16_t k = 0;
  int8_t l = 0;
  EXPECT_EQ(archive.Read("", &l) + archive.Read("", &k) + archive.Read("", &j) + archive.Read("", &i) +
                archive.Read("", &h) + archive.Read("", &g) + archive.Read("", &f) + archive.Read("", &e) +
                archive.Read("", &d) + archive.Read("", &c) + archive.Read("", &b) + archive.Read("", &a),
            0);
  EXPECT_EQ(a, KULong{1});
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(d, 4);
  EXPECT_EQ(e, "five");
  EXPECT_TRUE(f);
  // 7.25 and 8.5 are exact in binary, so plain equality holds after the trip through text.
  EXPECT_EQ(g, 7.25);
  EXPECT_EQ(h, 8.5f);
  EXPECT_EQ(i, KLong{-9});
  EXPECT_EQ(j, -10);
  EXPECT_EQ(k, -11);
  EXPECT_EQ(l, -12);
}

}  // namespace
}  // namespace xml_test
