// Format texts through MString::Format, with arguments of the types the text asks for.
// No result is longer than the formatter's limit, a width or precision beyond it fails
// the whole format, and where C printf speaks the same language (integer and floating
// conversions, ASCII text) the result is exactly what snprintf makes.
//
// Input: the format text (UTF-8), then optionally a NUL and the bytes the argument
// values are taken from.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BasicLib/MString.h"
#include "fuzz/support/FuzzSupport.h"

namespace {

using fuzz_support::Check;

constexpr size_t kMaxArguments = 3;
// C's language only, and short enough to compare cheaply.
constexpr long long kComparedWidth = 4096;

enum class Kind { Int, Long, LongLong, Double, Wide, Narrow, Pointer };

struct Values {
  int integer = 42;
  long long wide = -1234567890123LL;
  double real = 3.25;
};
static_assert(sizeof(long) == sizeof(long long), "one value serves both 64-bit lengths");

const char16_t kWideText[] = u"w\u00e9\u20acx";
const char kNarrowText[] = "n\xe9";

// What the format asks for, read the way the formatter reads it.
struct Scan {
  std::vector<Kind> kinds;
  std::vector<bool> starWidth;  // per '*' argument: a width (else a precision)
  bool tooMany = false;
  bool likeC = true;            // only what C printf reads the same way
  long long largestCount = 0;   // of the widths and precisions written in the text
};

Scan ScanFormat(const std::u16string& f) {
  Scan scan;
  auto add = [&](Kind kind) {
    if (scan.kinds.size() == kMaxArguments) scan.tooMany = true;
    else scan.kinds.push_back(kind);
  };
  auto count = [&](size_t& i) {
    long long value = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') value = std::min(value * 10 + (f[i++] - u'0'), LLONG_MAX / 20);
    scan.largestCount = std::max(scan.largestCount, value);
  };
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] >= 0x80) scan.likeC = false;
    if (f[i] != u'%') continue;
    if (++i < f.size() && f[i] == u'%') continue;
    while (i < f.size() && std::u16string_view(u"-+ #0").find(f[i]) != std::u16string_view::npos) ++i;
    if (i < f.size() && f[i] == u'*') {
      add(Kind::Int);
      scan.starWidth.push_back(true);
      ++i;
    } else {
      count(i);
    }
    if (i < f.size() && f[i] == u'.') {
      if (++i < f.size() && f[i] == u'*') {
        add(Kind::Int);
        scan.starWidth.push_back(false);
        ++i;
      } else {
        count(i);
      }
    }
    enum class Length { None, Char, Short, Long, LongLong, LongDouble } length = Length::None;
    if (f.compare(i, 2, u"hh") == 0) i += 2, length = Length::Char;
    else if (i < f.size() && f[i] == u'h') ++i, length = Length::Short;
    else if (f.compare(i, 2, u"ll") == 0) i += 2, length = Length::LongLong;
    else if (i < f.size() && f[i] == u'l') ++i, length = Length::Long;
    else if (i < f.size() && f[i] == u'L') ++i, length = Length::LongDouble;
    else if (f.compare(i, 3, u"I64") == 0) i += 3, length = Length::LongLong, scan.likeC = false;
    if (i >= f.size()) {
      scan.likeC = false;  // the formatter fails on a conversion that never comes
      return scan;
    }
    switch (f[i]) {
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        add(length == Length::Long ? Kind::Long : length == Length::LongLong ? Kind::LongLong : Kind::Int);
        if (length == Length::LongDouble) scan.likeC = false;  // C reads a long long there
        break;
      case u'e': case u'E': case u'f': case u'F': case u'g': case u'G':
        add(Kind::Double);
        // C reads a long double for L and knows no other length here but l.
        if (length != Length::None && length != Length::Long) scan.likeC = false;
        break;
      case u'c': case u'C':
        add(Kind::Int);
        scan.likeC = false;
        break;
      case u's': case u'S':
        add(length == Length::Short || f[i] == u'S' ? Kind::Narrow : Kind::Wide);
        scan.likeC = false;
        break;
      case u'p':
        add(Kind::Pointer);
        scan.likeC = false;
        break;
      default:
        scan.likeC = false;
        return scan;  // the formatter stops here and reads no further argument
    }
  }
  return scan;
}

struct Run {
  const Scan& scan;
  const std::u16string& format;
  const Values& values;
  MString result;
  std::string c;  // snprintf's result when the format is C's too
  bool compared = false;
  bool starBeyondLimit = false;

  template <class... A>
  void Call(A... args) {
    if constexpr (sizeof...(A) < kMaxArguments) {
      const size_t next = sizeof...(A);
      if (next < scan.kinds.size()) {
        switch (scan.kinds[next]) {
          case Kind::Int: return Call(args..., values.integer);
          case Kind::Long: return Call(args..., static_cast<long>(values.wide));
          case Kind::LongLong: return Call(args..., values.wide);
          case Kind::Double: return Call(args..., values.real);
          case Kind::Wide: return Call(args..., kWideText);
          case Kind::Narrow: return Call(args..., kNarrowText);
          case Kind::Pointer: return Call(args..., static_cast<const void*>(kWideText));
        }
      }
    }
    result.Format(format.c_str(), args...);
    const long long star = values.integer == INT_MIN ? LLONG_MAX : std::llabs(values.integer);
    for (size_t i = 0; i < scan.starWidth.size(); ++i) {
      // A negative precision from '*' counts as none given.
      if (star > MString::kMaxFormatLength && (scan.starWidth[i] || values.integer >= 0)) starBeyondLimit = true;
    }
    if (scan.likeC && scan.largestCount <= kComparedWidth && (scan.starWidth.empty() || star <= kComparedWidth)) {
      const std::string narrow(format.begin(), format.end());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
      const int n = std::snprintf(nullptr, 0, narrow.c_str(), args...);
      if (n >= 0) {
        c.resize(static_cast<size_t>(n) + 1);
        std::snprintf(c.data(), c.size(), narrow.c_str(), args...);
        c.resize(static_cast<size_t>(n));
        compared = true;
      }
#pragma GCC diagnostic pop
    }
  }
};

template <class T>
T Take(const uint8_t*& data, size_t& size, T fallback) {
  if (size < sizeof(T)) return fallback;
  T value;
  std::memcpy(&value, data, sizeof(T));
  data += sizeof(T);
  size -= sizeof(T);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  const size_t nul = std::min(bytes.find('\0'), bytes.size());
  const std::u16string format = fuzz_support::Text(bytes.substr(0, nul)).Str();
  const uint8_t* rest = data + std::min(nul + 1, size);
  size_t restSize = size - std::min(nul + 1, size);
  Values values;
  values.integer = Take(rest, restSize, values.integer);
  values.wide = Take(rest, restSize, values.wide);
  values.real = Take(rest, restSize, values.real);

  const Scan scan = ScanFormat(format);
  if (scan.tooMany) return 0;
  Run run{scan, format, values};
  run.Call();

  Check(run.result.GetLength() <= MString::kMaxFormatLength, "no result is longer than the limit");
  if (scan.largestCount > MString::kMaxFormatLength || run.starBeyondLimit) {
    Check(run.result.IsEmpty(), "a width or precision beyond the limit fails the format");
  }
  if (run.compared) {
    // Format ends its text at the first NUL; C's conversions here make none.
    Check(run.result.Str() == std::u16string(run.c.begin(), run.c.end()), "the result is what C printf makes");
  }
  return 0;
}
