// Reading the fields of tray lines: the leading-number conversions, the NDI split, the
// error pattern, the pose pattern and status bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Tooltray/ToolTrayClient/TrayLineScan.h"

namespace ToolTrayClient {
namespace {

// Feeds the tray line readers fixed texts and compares what they return, from single numbers up to
// whole lines. The number readers report a value together with the characters consumed, and a
// length of 0 means that nothing converted. The line readers fill output arguments and return
// either a match flag or a count of the fields read. Outputs are therefore compared mainly where
// the result says they were filled.
TEST(TrayLineScan, LeadingNumbersReadAsTheCLibraryDoes) {
  struct Case {
    const char* text;
    double value;
    size_t length;
  };
  // The length includes leading blanks and the sign: "  -2.25x" gives 7, two blanks plus the five
  // characters of -2.25, and stops at the x.
  const Case reals[] = {
      {"1.5", 1.5, 3},        {"  -2.25x", -2.25, 7}, {"+3", 3.0, 2},     {"+-3", 0.0, 0},   {"", 0.0, 0},
      {"x1", 0.0, 0},         {".5)", 0.5, 2},        {"1e3 ", 1000.0, 3}, {"0x10", 16.0, 4}, {"-0x1p1", -2.0, 6},
      {"1e400", HUGE_VAL, 5}, {"\t7", 7.0, 2},
  };
  for (const Case& c : reals) {
    const LeadingReal real = ReadLeadingReal(c.text);
    EXPECT_EQ(real.value, c.value) << c.text;
    EXPECT_EQ(real.length, c.length) << c.text;
  }
  // NaN compares unequal even to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(ReadLeadingReal("nan").value));

  const struct {
    const char* text;
    int64_t value;
    size_t length;
  } integers[] = {
      {"42", 42, 2}, {" -7 8", -7, 3}, {"+5", 5, 2}, {"-", 0, 0}, {"x", 0, 0}, {"99999999999999999999", INT64_MAX, 20},
      {"-99999999999999999999", INT64_MIN, 21}, {"-9223372036854775808", INT64_MIN, 20},
  };
  // Values beyond 64 bits are clamped, yet all their digits count as consumed: twenty nines give
  // INT64_MAX with length 20.
  for (const auto& c : integers) {
    const LeadingInteger integer = ReadLeadingInteger(c.text);
    EXPECT_EQ(integer.value, c.value) << c.text;
    EXPECT_EQ(integer.length, c.length) << c.text;
  }
  // Clamped to the 32-bit range, not cut to the low 32 bits, which would turn 5000000000 into
  // 705032704.
  EXPECT_EQ(LeadingInt32("5000000000"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LeadingInt32("-5000000000"), std::numeric_limits<int32_t>::min());
}

TEST(TrayLineScan, NdiLinesSplitIntoCodeAndPayload) {
  const struct {
    const char* line;
    bool ndi;
    int32_t code;
    const char* payload;
  } cases[] = {
      {"NDI 7002 (Probe A)", true, 7002, "Probe A"},
      {"NDI 7010", true, 7010, ""},
      {"NDI 7010 ", true, 7010, ""},
      {"NDI", true, 0, ""},
      {"NDI 12", true, 12, ""},
      {"NDI 7100  ((x) ) ", true, 7100, "x"},
      {"XNDI 7000 1", false, 0, ""},
      {"E 2", false, 0, ""},
  };
  for (const auto& c : cases) {
    NdiLine parts;
    EXPECT_EQ(SplitNdiLine(c.line, parts), c.ndi) << c.line;
    // For a line that is not NDI only the return value is checked; code and payload carry no
    // expectation.
    if (!c.ndi) continue;
    EXPECT_EQ(parts.code, c.code) << c.line;
    EXPECT_EQ(std::string(parts.payload), c.payload) << c.line;
  }
}

TEST(TrayLineScan, ErrorLinesAndTwoIntegers) {
  int32_t number = 0;
  EXPECT_TRUE(MatchErrorLine("E 2", number));
  EXPECT_EQ(number, 2);
  // A tab separates as well as a blank, and text after the number is ignored.
  EXPECT_TRUE(MatchErrorLine("E\t-8 x", number));
  EXPECT_EQ(number, -8);
  EXPECT_FALSE(MatchErrorLine("E x", number));
  EXPECT_FALSE(MatchErrorLine("e 2", number));
  EXPECT_FALSE(MatchErrorLine("", number));

  int32_t first = 0, second = 0;
  EXPECT_EQ(ScanTwoIntegers("3 2", first, second), 2);
  EXPECT_EQ(first, 3);
  EXPECT_EQ(second, 2);
  // The result counts the integers read, so after a 1 only the first output is compared.
  EXPECT_EQ(ScanTwoIntegers("9", first, second), 1);
  EXPECT_EQ(first, 9);
  EXPECT_EQ(ScanTwoIntegers("", first, second), 0);
}

TEST(TrayLineScan, APoseNeedsAllSixteenFields) {
  PoseFields fields;
  // The sixteen fields are the frame, seven numbers and eight status characters; values[6] is the
  // last number, 4.5 here.
  ASSERT_EQ(ScanPose("17 1.0 2.0 3.0 0.1 0.2 0.3 4.5 1 0 0 0 0 0 0 0", fields), kPoseFieldCount);
  EXPECT_EQ(fields.frame, 17);
  EXPECT_EQ(fields.values[6], 4.5);
  EXPECT_EQ(std::string(fields.status, 8), "10000000");
  // The characters need no blanks between them, any character counts.
  ASSERT_EQ(ScanPose("1 1 2 3 4 5 6 7 10x00000", fields), kPoseFieldCount);
  // The explicit length takes exactly eight characters, so the comparison needs no terminator
  // after them.
  EXPECT_EQ(std::string(fields.status, 8), "10x00000");

  // How far a short or broken line gets: the fields before the first that is missing
  // or does not convert.
  const struct {
    const char* payload;
    int read;
  } shortLines[] = {
      {"", 0},
      {"17", 1},
      {"17 1 2 3 4 5 6 7", 8},
      {"17 1 2 3 4 5 6 7 1 0 0 0 0 0 0", 15},
      {"x 1 2 3 4 5 6 7 1 0 0 0 0 0 0 0", 0},
      {"17 x 2 3 4 5 6 7 1 0 0 0 0 0 0 0", 1},
      {"17 1 2 y 4 5 6 7 1 0 0 0 0 0 0 0", 3},
      {"3000000000 1 2 3 4 5 6 7 1 0 0 0 0 0 0 0", 0},
  };
  // In "17 1 2 y ..." the frame and two numbers convert before the y, giving 3. A frame of
  // 3000000000 exceeds the signed 32-bit maximum and yields 0 fields, where LeadingInt32 would
  // clamp.
  for (const auto& line : shortLines) {
    PoseFields partial;
    EXPECT_EQ(ScanPose(line.payload, partial), line.read) << line.payload;
    if (line.read > 0) {
      EXPECT_EQ(partial.frame, 17) << line.payload;
    }
  }
}

TEST(TrayLineScan, StatusBitsReadAsAnEightBitSet) {
  // The last character is the lowest bit: "1" gives 0x01 and "10000000" gives 0x80. Beyond eight
  // characters only the first eight set the value, so "0000000011" gives 0x00, but a bad character
  // further on still fails the text.
  const struct {
    const char* text;
    bool ok;
    uint8_t bits;
  } cases[] = {
      {"10000000", true, 0x80}, {"1", true, 0x01}, {"", true, 0x00}, {"0000000011", true, 0x00},
      {"11111111", true, 0xFF}, {"12", false, 0},  {"1 0", false, 0}, {"000000001x", false, 0},
  };
  for (const auto& c : cases) {
    // Starts from a pattern that no row expects, so a successful read that leaves the output
    // untouched is noticed.
    uint8_t bits = 0xAA;
    EXPECT_EQ(ReadStatusBits(c.text, bits), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bits, c.bits) << c.text;
    }
  }
}

}  // namespace
}  // namespace ToolTrayClient
