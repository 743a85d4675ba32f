#pragma once
// Reading the fields of the tray's lines: the leading-number conversions of the C
// library in the "C" locale, the scan patterns of the protocol, and status bits. The
// protocol is ASCII; a line is taken as its bytes.
#include <cstdint>
#include <string_view>

namespace ToolTrayClient {

// A number read from the start of a text: blanks, a sign, then the number. `length` is
// how many characters it took, 0 when there was none (the value is then 0).
struct LeadingInteger {
  int64_t value = 0;
  size_t length = 0;
};
struct LeadingReal {
  double value = 0.0;
  size_t length = 0;
};
// Decimal digits only; a value beyond 64 bits saturates.
LeadingInteger ReadLeadingInteger(std::string_view text);
// Decimal, hexadecimal, "inf" and "nan" forms as strtod reads them; out of range gives
// the infinity or zero strtod gives.
LeadingReal ReadLeadingReal(std::string_view text);
// The leading integer narrowed to 32 bits, saturating; 0 when there is none.
int32_t LeadingInt32(std::string_view text);

// An "NDI" line: its code (the leading integer after the first four characters) and its
// payload (from the tenth character on, stripped of leading and trailing '(', ')' and
// blanks).
struct NdiLine {
  int32_t code = 0;
  std::string_view payload;
};
// False when the line does not begin with "NDI".
bool SplitNdiLine(std::string_view line, NdiLine& parts);

// "E %d": an 'E', optional white space, an integer. False for any other line.
bool MatchErrorLine(std::string_view line, int32_t& number);

// "%d %d": how many of the two integers were read (0 to 2).
int ScanTwoIntegers(std::string_view text, int32_t& first, int32_t& second);

// The pose pattern "%ld %lf %lf %lf %lf %lf %lf %lf %c %c %c %c %c %c %c %c".
inline constexpr int kPoseFieldCount = 16;
struct PoseFields {
  int32_t frame = 0;
  double values[7] = {};  // x, y, z, three angles, the seventh value
  char status[8] = {};
};
// How many fields were read, in order, up to the first that was not (kPoseFieldCount
// for a whole pose line); a frame that does not fit 32 bits is not read.
int ScanPose(std::string_view payload, PoseFields& fields);

// Status bits the way an 8-bit bitset reads a text: every character '0' or '1' (else
// false), the first eight used, the last of them as bit 0.
bool ReadStatusBits(std::string_view text, uint8_t& bits);

}  // namespace ToolTrayClient
