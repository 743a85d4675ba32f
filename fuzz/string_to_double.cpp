// Number text as the XML readers take it (values of type "float" in documents and
// settings files): StringToDouble under the C locale. The end lies within the text; the
// consumed part alone converts to the same value and end; a plain decimal converts as
// the standard library's exact conversion does.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "BasicLib/MString.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

bool SameDouble(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Digits, one optional point and an optional exponent with digits.
bool IsPlainDecimal(std::string_view text) {
  size_t i = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) return false;
  }
  return i == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const MString text = fuzz_support::Text(fuzz_support::Bytes(data, size));
  const char16_t* begin = text.GetString();
  const size_t length = std::char_traits<char16_t>::length(begin);
  const char16_t* end = nullptr;
  const double value = StringToDouble(begin, &end, ClassicLocale());
  Check(end >= begin && end <= begin + length, "the end lies within the text");
  if (end == begin) {
    Check(value == 0.0, "nothing converted is zero");
    return 0;
  }

  const std::u16string consumed(begin, end);
  const char16_t* consumedEnd = nullptr;
  const double again = StringToDouble(consumed.c_str(), &consumedEnd, ClassicLocale());
  Check(SameDouble(again, value) && consumedEnd == consumed.c_str() + consumed.size(),
        "the consumed text alone converts the same");

  // Blanks and a sign before a plain decimal: compare with the exact conversion.
  std::string narrow(consumed.begin(), consumed.end());  // ASCII only: a number stops before other units
  size_t start = narrow.find_first_not_of(" \t\n\v\f\r");
  bool negative = false;
  if (start < narrow.size() && (narrow[start] == '+' || narrow[start] == '-')) negative = narrow[start++] == '-';
  const std::string_view digits = std::string_view(narrow).substr(start);
  if (IsPlainDecimal(digits)) {
    double exact = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), exact);
    if (result.ec == std::errc()) {
      Check(SameDouble(negative ? -exact : exact, value), "a plain decimal converts exactly");
    }
  }
  return 0;
}
