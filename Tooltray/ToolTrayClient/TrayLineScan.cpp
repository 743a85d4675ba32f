/*
 * Turns the raw text of a tray line into numbers and parts without allocating on the usual path.
 * The leading-number readers skip white space and report how many characters they used, and the
 * scanners chain them by continuing at that offset. A length of 0 means that no number was there.
 * Failures come back as a count or false, leaving the caller to decide what a short line means.
 */
#include "Tooltray/ToolTrayClient/TrayLineScan.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>

#include "BasicLib/MLocale.h"

namespace ToolTrayClient {

namespace {

// White space as the "C" locale's isspace sees it.
bool IsSpace(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

size_t SkipSpace(std::string_view text, size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The rare forms from_chars does not read as strtod does (hexadecimal, out of range):
// strtod itself, in the "C" locale, over a terminated copy.
LeadingReal ReadWithStrtod(std::string_view text) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = ::strtod_l(copy.c_str(), &end, MLocale::GetCLocale().GetRuntimeLocale());
  const size_t length = static_cast<size_t>(end - copy.c_str());
  return length == 0 ? LeadingReal{} : LeadingReal{value, length};
}

bool IsHexadecimal(std::string_view digits) {
  return digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}

}  // namespace

LeadingInteger ReadLeadingInteger(std::string_view text) {
  size_t at = SkipSpace(text, 0);
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  if (at >= text.size() || !IsDigit(text[at])) return {};
  // Accumulated negatively, so that the smallest value fits too.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool saturated = false;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const int digit = text[at] - '0';
    // Tested before the multiplication, because signed overflow is undefined. With value at
    // -922337203685477580 the digit 8 still fits and gives kMin, while for 9 the limit becomes
    // -922337203685477579 and the number saturates.
    if (saturated || value < (kMin + digit) / 10) {
      // The remaining digits are still consumed, so the length covers the whole number and a
      // following scan does not start in its middle.
      saturated = true;
      continue;
    }
    value = value * 10 - digit;
  }
  if (saturated) return {negative ? kMin : std::numeric_limits<int64_t>::max(), at};
  // kMin has no positive counterpart, so 9223372036854775808 without a minus sign becomes the
  // largest value.
  if (!negative) value = value == kMin ? std::numeric_limits<int64_t>::max() : -value;
  return {value, at};
}

int32_t LeadingInt32(std::string_view text) {
  // Clamps instead of wrapping: 3000000000 gives 2147483647.
  const int64_t value = ReadLeadingInteger(text).value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

LeadingReal ReadLeadingReal(std::string_view text) {
  const size_t start = SkipSpace(text, 0);
  size_t at = start;
  // from_chars takes a minus sign but no plus sign, and no sign after a plus.
  if (at < text.size() && text[at] == '+') {
    if (at + 1 >= text.size() || text[at + 1] == '+' || text[at + 1] == '-') return {};
    ++at;
  }
  const std::string_view unsignedPart = text.substr(at < text.size() && text[at] == '-' ? at + 1 : at);
  // from_chars would read "0x10" as 0 and stop at the x, where strtod reads 16.
  if (IsHexadecimal(unsignedPart)) {
    LeadingReal real = ReadWithStrtod(text.substr(start));
    if (real.length != 0) real.length += start;
    return real;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  // strtod gives a value even here: "1e999" becomes infinity with its full length, not a failed
  // read.
  if (error == std::errc::result_out_of_range) {
    LeadingReal real = ReadWithStrtod(text.substr(start));
    // strtod counted from start, while callers need the length from the beginning of text.
    if (real.length != 0) real.length += start;
    return real;
  }
  if (error != std::errc()) return {};
  return {value, static_cast<size_t>(end - text.data())};
}

bool SplitNdiLine(std::string_view line, NdiLine& parts) {
  if (line.substr(0, 3) != "NDI") return false;
  // The positions are fixed: in "NDI 5002 3 1" the code starts at index 4 and the payload "3 1" at
  // index 9. A line too short for either gets code 0 or an empty payload.
  parts.code = line.size() > 4 ? LeadingInt32(line.substr(4)) : 0;
  std::string_view payload = line.size() > 9 ? line.substr(9) : std::string_view();
  const auto strip = [](char ch) { return ch == '(' || ch == ')' || ch == ' '; };
  while (!payload.empty() && strip(payload.front())) payload.remove_prefix(1);
  while (!payload.empty() && strip(payload.back())) payload.remove_suffix(1);
  parts.payload = payload;
  return true;
}

bool MatchErrorLine(std::string_view line, int32_t& number) {
  if (line.empty() || line[0] != 'E') return false;
  const std::string_view rest = line.substr(1);
  // Tells "E12" from words that merely begin with E, such as "EXTERNALCLOCK-STOP-ACK".
  if (ReadLeadingInteger(rest).length == 0) return false;
  number = LeadingInt32(rest);
  return true;
}

int ScanTwoIntegers(std::string_view text, int32_t& first, int32_t& second) {
  const LeadingInteger one = ReadLeadingInteger(text);
  if (one.length == 0) return 0;
  // Stored even if the second number is missing: "2" returns 1 with first set and second
  // untouched.
  first = LeadingInt32(text);
  const std::string_view rest = text.substr(one.length);
  if (ReadLeadingInteger(rest).length == 0) return 1;
  second = LeadingInt32(rest);
  return 2;
}

int ScanPose(std::string_view payload, PoseFields& fields) {
  const LeadingInteger frame = ReadLeadingInteger(payload);
  // A frame outside 32 bits is refused, not clamped, since a clamped one would pass for a real
  // frame number.
  if (frame.length == 0 || frame.value < std::numeric_limits<int32_t>::min() ||
      frame.value > std::numeric_limits<int32_t>::max())
    return 0;
  fields.frame = static_cast<int32_t>(frame.value);
  int read = 1;
  size_t at = frame.length;
  for (double& value : fields.values) {
    const LeadingReal real = ReadLeadingReal(payload.substr(at));
    // Fields read so far stay filled. A frame and two numbers return 3, from which ProcessPose
    // knows that the frame is usable.
    if (real.length == 0) return read;
    value = real.value;
    at += real.length;
    ++read;
  }
  // Skipping space before each character accepts "10000000" and "1 0 0 0 0 0 0 0" alike. The
  // characters are not checked here; ReadStatusBits does that.
  for (char& status : fields.status) {
    at = SkipSpace(payload, at);
    if (at >= payload.size()) return read;
    status = payload[at++];
    ++read;
  }
  return read;
}

bool ReadStatusBits(std::string_view text, uint8_t& bits) {
  for (const char ch : text)
    if (ch != '0' && ch != '1') return false;
  bits = 0;
  // The first character ends up highest: "10000000" gives 128, "101" gives 5 and empty text 0.
  // Characters past the eighth are checked above but not stored.
  for (size_t i = 0; i < text.size() && i < 8; ++i) bits = static_cast<uint8_t>((bits << 1) | (text[i] - '0'));
  return true;
}

}  // namespace ToolTrayClient
