// printf over UTF-16. glibc's wide printf works on 32-bit wchar_t, so the format
// language is parsed here; floating-point and pointer conversions are handed, one at
// a time, to the narrow snprintf under the C locale so they match C printf exactly.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BasicLib/MString.h"

namespace {

// Output collects on the stack; only long results touch the heap. Output beyond the
// formatter's limit is not kept: the buffer is then full and the format fails.
class OutBuffer {
 public:
  static constexpr size_t kLimit = static_cast<size_t>(MString::kMaxFormatLength);

  OutBuffer() = default;
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  void Put(char16_t c) {
    if (Reserve(1)) m_data[m_size++] = c;
  }
  void Put(const char16_t* text, size_t count) {
    if (!Reserve(count)) return;
    std::memcpy(m_data + m_size, text, count * sizeof(char16_t));
    m_size += count;
  }
  void PutNarrow(const char* text, size_t count) {
    if (!Reserve(count)) return;
    for (size_t i = 0; i < count; ++i) m_data[m_size + i] = static_cast<unsigned char>(text[i]);
    m_size += count;
  }
  void Fill(char16_t c, size_t count) {
    if (!Reserve(count)) return;
    for (size_t i = 0; i < count; ++i) m_data[m_size + i] = c;
    m_size += count;
  }
  // Room for `count` more units; false (and the buffer full from then on) beyond the limit.
  bool Reserve(size_t count) {
    if (m_full || count > kLimit - m_size) {
      m_full = true;
      return false;
    }
    if (m_capacity - m_size < count) Grow(count);
    return true;
  }
  bool Full() const { return m_full; }
  const char16_t* Data() const { return m_data; }
  size_t Size() const { return m_size; }

 private:
  void Grow(size_t extra) {
    size_t capacity = m_capacity * 2;
    while (capacity - m_size < extra) capacity *= 2;
    if (capacity > kLimit) capacity = kLimit;
    auto bigger = std::make_unique<char16_t[]>(capacity);
    std::memcpy(bigger.get(), m_data, m_size * sizeof(char16_t));
    m_heap = std::move(bigger);
    m_data = m_heap.get();
    m_capacity = capacity;
  }

  char16_t m_stack[256];
  std::unique_ptr<char16_t[]> m_heap;
  char16_t* m_data = m_stack;
  size_t m_size = 0;
  size_t m_capacity = sizeof(m_stack) / sizeof(m_stack[0]);
  bool m_full = false;
};

enum class Length { None, Char, Short, Long, LongLong, LongDouble };

struct Spec {
  bool minus = false;
  bool plus = false;
  bool space = false;
  bool hash = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // -1: none given
  Length length = Length::None;
  char16_t conversion = 0;
};

void Pad(OutBuffer& out, int width, size_t used) {
  if (width > 0 && static_cast<size_t>(width) > used) out.Fill(u' ', static_cast<size_t>(width) - used);
}

// A width or precision no result can hold.
bool BeyondLimit(long long count) { return count > MString::kMaxFormatLength; }

// Reads a decimal count; false when it is beyond the limit.
bool ReadCount(const char16_t*& p, int& value) {
  long long v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = v * 10 + (*p - u'0');
    if (BeyondLimit(v)) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

void FormatInteger(OutBuffer& out, const Spec& spec, unsigned long long magnitude, bool negative) {
  const char16_t conv = spec.conversion;
  const bool isSigned = conv == u'd' || conv == u'i';
  unsigned base = 10;
  const char* digitSet = "0123456789abcdef";
  if (conv == u'x') {
    base = 16;
  } else if (conv == u'X') {
    base = 16;
    digitSet = "0123456789ABCDEF";
  } else if (conv == u'o') {
    base = 8;
  }

  char digits[32];
  size_t nDigits = 0;
  if (!(magnitude == 0 && spec.precision == 0)) {
    // Constant divisors: a division by a variable base costs more than the rest.
    unsigned long long m = magnitude;
    if (base == 10) {
      do {
        digits[nDigits++] = static_cast<char>('0' + m % 10);
        m /= 10;
      } while (m != 0);
    } else {
      const unsigned shift = base == 16 ? 4 : 3;
      do {
        digits[nDigits++] = digitSet[m & (base - 1)];
        m >>= shift;
      } while (m != 0);
    }
  }
  size_t zeros = 0;
  if (spec.precision > 0 && static_cast<size_t>(spec.precision) > nDigits) {
    zeros = static_cast<size_t>(spec.precision) - nDigits;
  }
  if (conv == u'o' && spec.hash && zeros == 0 && (nDigits == 0 || digits[nDigits - 1] != '0')) {
    zeros = 1;
  }

  char prefix[2];
  size_t nPrefix = 0;
  if (isSigned) {
    if (negative) {
      prefix[nPrefix++] = '-';
    } else if (spec.plus) {
      prefix[nPrefix++] = '+';
    } else if (spec.space) {
      prefix[nPrefix++] = ' ';
    }
  } else if ((conv == u'x' || conv == u'X') && spec.hash && magnitude != 0) {
    prefix[nPrefix++] = '0';
    prefix[nPrefix++] = static_cast<char>(conv);
  }

  size_t used = nPrefix + zeros + nDigits;
  if (spec.zero && !spec.minus && spec.precision < 0 && static_cast<size_t>(spec.width) > used) {
    zeros += static_cast<size_t>(spec.width) - used;
    used = static_cast<size_t>(spec.width);
  }
  if (!spec.minus) Pad(out, spec.width, used);
  out.PutNarrow(prefix, nPrefix);
  out.Fill(u'0', zeros);
  for (size_t i = nDigits; i > 0; --i) out.Put(static_cast<char16_t>(digits[i - 1]));
  if (spec.minus) Pad(out, spec.width, used);
}

// One conversion through the narrow snprintf, with the C locale's '.' whatever the
// thread's locale is.
template <typename T>
void FormatThroughC(OutBuffer& out, const Spec& spec, T value) {
  char format[32];
  size_t f = 0;
  format[f++] = '%';
  if (spec.minus) format[f++] = '-';
  if (spec.plus) format[f++] = '+';
  if (spec.space) format[f++] = ' ';
  if (spec.hash) format[f++] = '#';
  if (spec.zero) format[f++] = '0';
  format[f++] = '*';
  format[f++] = '.';
  format[f++] = '*';
  format[f++] = static_cast<char>(spec.conversion);
  format[f] = '\0';
  // A negative precision through '*' means "none given", as in the original text.
  const int precision = spec.precision;

  const locale_t previous = uselocale(ClassicLocale());
  char small[128];
  int n = std::snprintf(small, sizeof(small), format, spec.width, precision, value);
  if (n >= 0 && static_cast<size_t>(n) < sizeof(small)) {
    out.PutNarrow(small, static_cast<size_t>(n));
  } else if (n > 0 && out.Reserve(static_cast<size_t>(n))) {
    auto big = std::make_unique<char[]>(static_cast<size_t>(n) + 1);
    n = std::snprintf(big.get(), static_cast<size_t>(n) + 1, format, spec.width, precision, value);
    if (n > 0) out.PutNarrow(big.get(), static_cast<size_t>(n));
  }
  uselocale(previous);
}

template <typename Unit>
void FormatText(OutBuffer& out, const Spec& spec, const Unit* text) {
  size_t count = 0;
  if (spec.precision < 0) {
    while (text[count] != 0) ++count;
  } else {
    const size_t limit = static_cast<size_t>(spec.precision);
    while (count < limit && text[count] != 0) ++count;
  }
  if (!spec.minus) Pad(out, spec.width, count);
  if constexpr (sizeof(Unit) == 1) {
    out.PutNarrow(text, count);
  } else {
    out.Put(text, count);
  }
  if (spec.minus) Pad(out, spec.width, count);
}

// Parses and renders the whole format; false for a format it does not understand.
bool Render(OutBuffer& out, const char16_t* format, va_list* args) {
  const char16_t* p = format;
  while (*p != 0) {
    if (*p != u'%') {
      const char16_t* run = p;
      while (*p != 0 && *p != u'%') ++p;
      out.Put(run, static_cast<size_t>(p - run));
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.Put(u'%');
      ++p;
      continue;
    }

    Spec spec;
    for (;; ++p) {
      if (*p == u'-') spec.minus = true;
      else if (*p == u'+') spec.plus = true;
      else if (*p == u' ') spec.space = true;
      else if (*p == u'#') spec.hash = true;
      else if (*p == u'0') spec.zero = true;
      else break;
    }
    if (*p == u'*') {
      int w = va_arg(*args, int);
      if (w < 0) {
        spec.minus = true;
        w = w == INT_MIN ? INT_MAX : -w;
      }
      if (BeyondLimit(w)) return false;
      spec.width = w;
      ++p;
    } else if (!ReadCount(p, spec.width)) {
      return false;
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        const int prec = va_arg(*args, int);
        if (BeyondLimit(prec)) return false;
        spec.precision = prec < 0 ? -1 : prec;
        ++p;
      } else if (!ReadCount(p, spec.precision)) {
        return false;
      }
    }

    if (*p == u'h') {
      ++p;
      spec.length = Length::Short;
      if (*p == u'h') {
        ++p;
        spec.length = Length::Char;
      }
    } else if (*p == u'l') {
      ++p;
      spec.length = Length::Long;
      if (*p == u'l') {
        ++p;
        spec.length = Length::LongLong;
      }
    } else if (*p == u'L') {
      ++p;
      spec.length = Length::LongDouble;
    } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
      p += 3;
      spec.length = Length::LongLong;
    }

    spec.conversion = *p;
    if (*p == 0) return false;
    ++p;

    switch (spec.conversion) {
      case u'd':
      case u'i': {
        long long v;
        switch (spec.length) {
          case Length::Char: v = static_cast<signed char>(va_arg(*args, int)); break;
          case Length::Short: v = static_cast<short>(va_arg(*args, int)); break;
          case Length::Long: v = va_arg(*args, long); break;
          case Length::LongLong: v = va_arg(*args, long long); break;
          default: v = va_arg(*args, int); break;
        }
        const bool negative = v < 0;
        const unsigned long long magnitude =
            negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        FormatInteger(out, spec, magnitude, negative);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long v;
        switch (spec.length) {
          case Length::Char: v = static_cast<unsigned char>(va_arg(*args, unsigned)); break;
          case Length::Short: v = static_cast<unsigned short>(va_arg(*args, unsigned)); break;
          case Length::Long: v = va_arg(*args, unsigned long); break;
          case Length::LongLong: v = va_arg(*args, unsigned long long); break;
          default: v = va_arg(*args, unsigned); break;
        }
        FormatInteger(out, spec, v, false);
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
        // The "L" modifier is accepted and read as double (long double is double there).
        FormatThroughC(out, spec, va_arg(*args, double));
        break;
      case u'c':
      case u'C': {
        // Wide printf conventions: %c (and %lc) is a UTF-16 unit, %hc and %C a byte.
        const int raw = va_arg(*args, int);
        const bool narrow = spec.length == Length::Short || spec.conversion == u'C';
        const char16_t unit = narrow ? static_cast<unsigned char>(raw) : static_cast<char16_t>(raw);
        if (!spec.minus) Pad(out, spec.width, 1);
        out.Put(unit);
        if (spec.minus) Pad(out, spec.width, 1);
        break;
      }
      case u's':
      case u'S': {
        // %s (and %ls) is UTF-16 text, %hs and %S narrow text widened byte for byte.
        if (spec.length == Length::Short || spec.conversion == u'S') {
          const char* text = va_arg(*args, const char*);
          FormatText(out, spec, text == nullptr ? "(null)" : text);
        } else {
          const char16_t* text = va_arg(*args, const char16_t*);
          FormatText(out, spec, text == nullptr ? u"(null)" : text);
        }
        break;
      }
      case u'p':
        spec.precision = -1;
        spec.zero = false;
        FormatThroughC(out, spec, va_arg(*args, void*));
        break;
      default:
        // Includes %n: writing through an argument is never done.
        return false;
    }
  }
  return true;
}

}  // namespace

void MString::FormatV(const char16_t* format, va_list args) {
  if (format == nullptr) {
    m_text.clear();
    return;
  }
  OutBuffer out;
  va_list copy;
  va_copy(copy, args);
  const bool ok = Render(out, format, &copy) && !out.Full();
  va_end(copy);
  if (!ok) {
    m_text.clear();
    return;
  }
  // Arguments may point into this string, so it is replaced only now.
  const std::u16string_view text(out.Data(), out.Size());
  const size_t nul = text.find(u'\0');
  m_text.assign(text.substr(0, nul));
}
