#include "Platform/Text/Utf.h"

#include <cstdint>
#include <type_traits>

namespace Platform {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Whole documents pass through here: text is sized once and written through a
// pointer, and runs of ASCII (nearly all of what the system writes) are copied unit
// for unit in loops the compiler can vectorise.

char* PutUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

char16_t* PutUtf16(char16_t* out, char32_t cp) {
  if (cp < 0x10000) {
    *out++ = static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
  return out;
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Copies units while they are ASCII, converting each to the other width; answers how
// many it copied. Blocks of fixed length are checked and copied whole, which the
// compiler turns into vector instructions; the rest goes unit by unit.
template <class From, class To>
size_t CopyAsciiRun(const From* __restrict from, size_t size, To* __restrict to) {
  using Unsigned = std::make_unsigned_t<From>;
  constexpr size_t kBlock = 16;
  size_t i = 0;
  for (; i + kBlock <= size; i += kBlock) {
    uint32_t any = 0;
    for (size_t k = 0; k < kBlock; ++k) any |= static_cast<Unsigned>(from[i + k]);
    if (any >= 0x80) break;
    for (size_t k = 0; k < kBlock; ++k) to[i + k] = static_cast<To>(from[i + k]);
  }
  for (; i < size && static_cast<Unsigned>(from[i]) < 0x80; ++i) to[i] = static_cast<To>(from[i]);
  return i;
}

// Bytes the UTF-8 form of the units from `i` on takes.
size_t Utf8Size(std::u16string_view text, size_t i) {
  size_t size = i;
  for (; i < text.size(); ++i) {
    const char32_t u = text[i];
    if (u < 0x80) {
      size += 1;
    } else if (u < 0x800) {
      size += 2;
    } else if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      size += 4;
      ++i;
    } else {
      size += 3;  // the unit itself, or U+FFFD for a lone surrogate
    }
  }
  return size;
}
}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  // Sized for ASCII first; text that is not all ASCII is sized again from where that
  // ended, keeping what was copied.
  std::string out(text.size(), '\0');
  const size_t ascii = CopyAsciiRun(text.data(), text.size(), out.data());
  if (ascii == text.size()) return out;
  out.resize(Utf8Size(text, ascii));
  char* p = out.data() + ascii;
  for (size_t i = ascii; i < text.size(); ++i) {
    const char32_t u = text[i];
    if (u < 0x80) {
      *p++ = static_cast<char>(u);
    } else if (IsHighSurrogate(u)) {
      if (i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        const char32_t lo = text[++i];
        p = PutUtf8(p, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      } else {
        p = PutUtf8(p, kReplacement);
      }
    } else if (IsLowSurrogate(u)) {
      p = PutUtf8(p, kReplacement);
    } else {
      p = PutUtf8(p, u);
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  const size_t n = text.size();
  // Never more units than bytes; the tail is cut off at the end.
  out.resize(n);
  const size_t ascii = CopyAsciiRun(text.data(), n, out.data());
  if (ascii == n) return out;
  char16_t* p = out.data() + ascii;
  size_t i = ascii;
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      *p++ = b;
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if ((b & 0xE0) == 0xC0) { extra = 1; cp = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; cp = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; cp = b & 0x07; min = 0x10000; }
    else { p = PutUtf16(p, kReplacement); ++i; continue; }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < extra; ++k, ++j) {
      if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      p = PutUtf16(p, kReplacement);
      i = ok ? j : (j > i + 1 ? j : i + 1);
      continue;
    }
    p = PutUtf16(p, cp);
    i = j;
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

}  // namespace Platform
