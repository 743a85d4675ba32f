/*
 * Converts number texts in two ways: the Scan functions run sscanf and report whether a number was
 * found, while ToLong and ToULong collect the digits themselves and limit the result to 32 bits.
 */
#include "ObjectLib/Archive/Text/TextArchiveNumbers.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "BasicLib/MString.h"

namespace TextArchiveNumbers {

namespace {

template <class T>
bool Scan(const char* text, const char* format, T& value) {
  // Switches the locale of the calling thread alone, and puts the former one back before
  // returning.
  const locale_t previous = uselocale(ClassicLocale());
  const int converted = std::sscanf(text, format, &value);
  uselocale(previous);
  return converted == 1;
}

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// White space, a sign and the decimal digits after it; the magnitude stops growing
// once it is past every 32-bit range.
uint64_t Decimal(const char* text, bool& negative) {
  while (IsSpace(*text)) ++text;
  negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  uint64_t magnitude = 0;
  // The last growth step starts at 4294967295 at most and reaches 42949672959, which fits easily
  // in 64 bits; later digits are passed over.
  for (; *text >= '0' && *text <= '9'; ++text)
    if (magnitude <= std::numeric_limits<uint32_t>::max()) magnitude = magnitude * 10 + static_cast<uint64_t>(*text - '0');
  return magnitude;
}

}  // namespace

bool ScanInt(const char* text, int& value) { return Scan(text, "%d", value); }
bool ScanUnsigned(const char* text, unsigned& value) { return Scan(text, "%u", value); }
bool ScanFloat(const char* text, float& value) { return Scan(text, "%f", value); }

int32_t ToLong(const char* text) {
  bool negative = false;
  const uint64_t magnitude = Decimal(text, negative);
  // Negating in 64 bits lets "-2147483648" convert exactly, although its magnitude does not fit an
  // int32_t.
  if (negative) return magnitude > uint64_t{1} << 31 ? std::numeric_limits<int32_t>::min() : static_cast<int32_t>(-static_cast<int64_t>(magnitude));
  return magnitude > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

uint32_t ToULong(const char* text) {
  bool negative = false;
  const uint64_t magnitude = Decimal(text, negative);
  if (magnitude > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
  const auto value = static_cast<uint32_t>(magnitude);
  // "-1" becomes 4294967295, while a magnitude beyond the range was already cut to the maximum
  // above, whatever its sign.
  return negative ? 0u - value : value;
}

double ToDouble(const char* text) { return strtod_l(text, nullptr, ClassicLocale()); }

}  // namespace TextArchiveNumbers
