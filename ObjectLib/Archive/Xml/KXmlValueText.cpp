/*
 * Turns values into text and back through stateless functions. Integer texts pass through Decimal,
 * are clamped to a 32-bit range by ToInt32 or ToUInt32, and are then cast to the wanted type, so
 * clamping comes before any loss of high bits. Floating values go through the C library under
 * ClassicLocale in both directions, which keeps the decimal point the same for writer and reader.
 */
#include "ObjectLib/Archive/Xml/KXmlValueText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "BasicLib/MString.h"

namespace KXmlValueText {

namespace {

// Leading white space, an optional sign and the digits that follow; saturates far
// outside the 32-bit ranges so that callers can clamp.
int64_t Decimal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // Digits must follow the sign directly: "-12x" gives -12, but "- 5" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  // Growth stops once the value reaches 2^40. One more digit on a smaller value stays below 2^44,
  // so no number of digits overflows, and a stopped value is still far enough out to be clamped.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

int64_t Clamp(int64_t value, int64_t low, int64_t high) { return value < low ? low : value > high ? high : value; }

std::string General(double value, int significantDigits) {
  const locale_t previous = uselocale(ClassicLocale());
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*g", significantDigits, value);
  uselocale(previous);
  // snprintf returns the length it wanted, which may exceed the buffer, or a negative number on
  // failure, which gives an empty text.
  return std::string(buffer, n > 0 ? std::min(static_cast<size_t>(n), sizeof buffer - 1) : 0);
}

}  // namespace

std::string Format(KULong value) { return std::to_string(static_cast<uint32_t>(value)); }
std::string Format(uint32_t value) { return std::to_string(value); }
std::string Format(uint16_t value) { return std::to_string(value); }
std::string Format(uint8_t value) { return std::to_string(value); }
std::string Format(const std::string& value) { return value; }
std::string Format(bool value) { return value ? "true" : "false"; }
// With 15 digits 0.1 is written "0.1", but close neighbours can share a text: 0.1 + 0.2 is written
// "0.3".
std::string Format(double value) { return General(value, 15); }
std::string Format(float value) { return General(static_cast<double>(value), 6); }
std::string Format(KLong value) { return std::to_string(static_cast<int32_t>(value)); }
std::string Format(int32_t value) { return std::to_string(value); }
std::string Format(int16_t value) { return std::to_string(value); }
std::string Format(int8_t value) { return std::to_string(value); }
std::string Format(double value, int significantDigits) { return General(value, significantDigits); }

int32_t ToInt32(const std::string& text) {
  return static_cast<int32_t>(Clamp(Decimal(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

uint32_t ToUInt32(const std::string& text) {
  // The low bound is the signed one, so "-1" survives the clamp and wraps to 4294967295, while
  // "5000000000" stops at 4294967295.
  return static_cast<uint32_t>(Clamp(Decimal(text), std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max()));
}

double ToDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, ClassicLocale()); }

// The template has no general body, so a type without a specialization here fails at link time.
template <>
KULong Parse<KULong>(const std::string& text) { return static_cast<KULong>(ToUInt32(text)); }
template <>
uint32_t Parse<uint32_t>(const std::string& text) { return ToUInt32(text); }
// Clamped to 32 bits first, then cut to 16: "70000" gives 4464.
template <>
uint16_t Parse<uint16_t>(const std::string& text) { return static_cast<uint16_t>(ToInt32(text)); }
template <>
uint8_t Parse<uint8_t>(const std::string& text) { return static_cast<uint8_t>(ToInt32(text)); }
template <>
std::string Parse<std::string>(const std::string& text) { return text; }
template <>
bool Parse<bool>(const std::string& text) {
  // The letter test skips no white space, so " true" is false, while " 1" is true through ToInt32.
  return (!text.empty() && (text[0] == 't' || text[0] == 'T')) || ToInt32(text) == 1;
}
template <>
double Parse<double>(const std::string& text) { return ToDouble(text); }
template <>
float Parse<float>(const std::string& text) {
  // Out of range gives an infinity, as the hardware's narrowing does, without relying on
  // the undefined cast.
  const double value = ToDouble(text);
  constexpr double kMax = std::numeric_limits<float>::max();
  // A NaN fails both comparisons and reaches the cast, which keeps it a NaN.
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}
template <>
KLong Parse<KLong>(const std::string& text) { return static_cast<KLong>(ToInt32(text)); }
template <>
int32_t Parse<int32_t>(const std::string& text) { return ToInt32(text); }
template <>
int16_t Parse<int16_t>(const std::string& text) { return static_cast<int16_t>(ToInt32(text)); }
// The text is read as a number, not as a character: "200" gives -56.
template <>
int8_t Parse<int8_t>(const std::string& text) { return static_cast<int8_t>(ToInt32(text)); }

}  // namespace KXmlValueText
