#include "Platform/Text/Utf.h"

#include <cstdint>
#include <type_traits>

namespace Platform {

namespace {

// Whole documents pass through the two converters: their text is sized once and
// written through a pointer, and runs of ASCII (nearly all of what the system writes)
// are copied in loops the compiler can vectorise.

// Writes a code point (at most U+10FFFF); answers the position after it.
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

size_t Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Copies units while they are ASCII, converting each to the other width; answers how
// many it copied. Blocks of fixed length are checked and copied whole; the rest goes
// unit by unit.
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

// The UTF-16 code point at text[i] as it is written out: a lone surrogate as U+FFFD.
char32_t NextForOutput(std::u16string_view text, size_t& i) {
  const char32_t cp = DecodeUtf16(text, i);
  return IsSurrogate(cp) ? kReplacementCharacter : cp;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, cp));
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  char16_t units[2];
  out.append(units, PutUtf16(units, cp));
}

char32_t DecodeUtf16(std::u16string_view text, size_t& pos) {
  char32_t unit = text[pos++];
  if (unit >= 0xD800 && unit <= 0xDBFF && pos < text.size() && text[pos] >= 0xDC00 && text[pos] <= 0xDFFF)
    unit = 0x10000 + ((unit - 0xD800) << 10) + (text[pos++] - 0xDC00);
  return unit;
}

bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    codePoint = lead;
    ++pos;
    return true;
  }
  int extra;
  char32_t cp;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return false;
  }
  ++pos;
  for (int k = 0; k < extra; ++k, ++pos) {
    if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos]) & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) return false;
  codePoint = cp;
  return true;
}

bool IsWellFormedUtf8(std::string_view text) {
  size_t pos = 0;
  char32_t codePoint = 0;
  while (pos < text.size())
    if (!DecodeUtf8(text, pos, codePoint)) return false;
  return true;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  const size_t n = text.size();
  // Sized for ASCII first; text that is not all ASCII is sized again from where that
  // ended, keeping what was copied.
  std::string out(n, '\0');
  const size_t ascii = CopyAsciiRun(text.data(), n, out.data());
  if (ascii == n) return out;
  size_t size = ascii;
  for (size_t i = ascii; i < n;) size += Utf8Length(NextForOutput(text, i));
  out.resize(size);
  char* p = out.data() + ascii;
  for (size_t i = ascii; i < n;) {
    const size_t run = CopyAsciiRun(text.data() + i, n - i, p);
    p += run;
    i += run;
    if (i < n) p = PutUtf8(p, NextForOutput(text, i));
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  const size_t n = text.size();
  // Never more units than bytes; the tail is cut off at the end.
  std::u16string out(n, u'\0');
  size_t i = CopyAsciiRun(text.data(), n, out.data());
  if (i == n) return out;
  char16_t* p = out.data() + i;
  while (i < n) {
    char32_t cp = 0;
    p = PutUtf16(p, DecodeUtf8(text, i, cp) ? cp : kReplacementCharacter);
    const size_t run = CopyAsciiRun(text.data() + i, n - i, p);
    p += run;
    i += run;
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

}  // namespace Platform
