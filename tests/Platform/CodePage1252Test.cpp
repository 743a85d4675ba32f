/*
 * Checks the conversion of Windows-1252 bytes to UTF-16 against a table of texts, and finds the
 * unassigned bytes by asking about all 256 values.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Text/CodePage1252.h"

namespace {

TEST(CodePage1252, EachByteGivesOneUnit) {
  struct Case {
    std::string narrow;
    std::u16string wide;
  };
  // The case with an inner NUL states its length on both sides, since a bare literal would end at
  // the NUL.
  const Case cases[] = {
      {"", u""},
      {"No camera", u"No camera"},
      {"96914\xA7" "x", u"96914\u00A7x"},                  // the chain separator
      {"\x80\x85\x8A\x99\x9F", u"\u20AC\u2026\u0160\u2122\u0178"},  // the code page's own signs
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // unassigned: kept
      {"\xA0\xE9\xFF", u"\u00A0\u00E9\u00FF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.narrow);
    EXPECT_EQ(Platform::Windows1252ToUtf16(c.narrow), c.wide);
  }
}

TEST(CodePage1252, TellsTheFiveUnassignedBytes) {
  std::string unassigned;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte)
    if (Platform::IsUnassigned1252(static_cast<unsigned char>(byte))) unassigned += static_cast<char>(byte);
  EXPECT_EQ(unassigned, "\x81\x8D\x8F\x90\x9D");
}

}  // namespace
