/*
 * Implements a UTF-16 string on top of std::u16string, and a parser for floating-point text. Null
 * pointers given to constructors, comparisons and concatenations count as empty text, and searches
 * answer -1 when nothing is found. Comparisons go by code unit and ignore the locale.
 * StringToDouble copies the leading ASCII part into a narrow buffer, ParseNarrow converts it and
 * recognises the spellings of infinity and NaN, and the resulting byte offset is turned back into
 * a position in the wide text.
 */
#include "BasicLib/MString.h"

#include <algorithm>
#include <new>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "BasicLib/MException.h"

namespace {

constexpr char16_t kEmptyText[1] = {0};

size_t WideLength(const char16_t* text) {
  return text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
}

// Byte-for-byte (ISO 8859-1) widening, up to the first NUL: the process keeps the
// "C" locale, in which every byte maps to the code unit of the same value.
std::u16string Widen(const char* bytes, size_t count) {
  std::u16string out;
  const void* nul = std::memchr(bytes, 0, count);
  if (nul != nullptr) count = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  try {
    out.resize(count);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::length_error&) {
    ThrowOutOfMemory();
  }
  // Going through unsigned char prevents sign extension where char is signed: the byte 0xE9
  // becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

int Sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The common prefix decides first, and on a tie the shorter text is the smaller, so "ab" against
// "abc" gives -1. Units compare as plain numbers, which puts surrogates before units from 0xE000
// up.
int CompareUnits(const char16_t* a, size_t aLen, const char16_t* b, size_t bLen) {
  const int c = std::char_traits<char16_t>::compare(a, b, std::min(aLen, bLen));
  if (c != 0) return Sign(c);
  if (aLen == bLen) return 0;
  return aLen < bLen ? -1 : 1;
}

}  // namespace

MString::MString(MString&& other) noexcept : m_text(std::move(other.m_text)) {
  // The standard leaves a moved-from string valid but with unspecified content; clearing it
  // guarantees that the source is empty.
  other.m_text.clear();
}

MString::MString(const char16_t* text) {
  if (text != nullptr) m_text.assign(text);
}

MString::MString(const std::string& narrow) : m_text(Widen(narrow.data(), narrow.size())) {}

MString::MString(const char* narrow) {
  // A null pointer is a caller fault; answer it with an empty string, not a crash.
  if (narrow != nullptr) m_text = Widen(narrow, std::strlen(narrow));
}

MString& MString::operator=(const MString& other) {
  if (this != &other) m_text = other.m_text;
  return *this;
}

MString& MString::operator=(MString&& other) noexcept {
  // Without this test, moving a string onto itself would reach the clear below and lose the text.
  if (this != &other) {
    m_text = std::move(other.m_text);
    other.m_text.clear();
  }
  return *this;
}

MString& MString::operator=(const char16_t* text) {
  if (text == nullptr) {
    m_text.clear();
  } else {
    m_text.assign(text);  // assign copes with text pointing into m_text
  }
  return *this;
}

const char16_t* MString::GetString() const {
  return m_text.empty() ? kEmptyText : m_text.c_str();
}

int32_t MString::GetLength() const { return static_cast<int32_t>(m_text.size()); }

bool MString::IsEmpty() const { return m_text.empty(); }

char16_t MString::GetAt(int32_t index) const {
  // An index equal to the length is refused too, so the terminator cannot be read this way.
  if (index < 0 || static_cast<size_t>(index) >= m_text.size()) {
    throw std::out_of_range("invalid string position");
  }
  return m_text[static_cast<size_t>(index)];
}

// The index is not checked: the caller must keep it between 0 and the length. The pointer is good
// only until an operation that may reallocate the text.
char16_t* MString::CharPtrAt(int32_t index) { return m_text.data() + index; }

MString& MString::operator+=(const MString& other) {
  m_text += other.m_text;
  return *this;
}

MString& MString::operator+=(const char16_t* text) {
  if (text != nullptr) m_text.append(text);
  return *this;
}

MString& MString::operator+=(char16_t ch) {
  m_text.push_back(ch);
  return *this;
}

int MString::Compare(const MString& other) const {
  return CompareUnits(m_text.data(), m_text.size(), other.m_text.data(), other.m_text.size());
}

int MString::Compare(const char16_t* text) const {
  const char16_t* t = text == nullptr ? kEmptyText : text;
  return CompareUnits(m_text.data(), m_text.size(), t, WideLength(t));
}

bool MString::operator==(const MString& other) const { return m_text == other.m_text; }

// Folds only A to Z, so accented letters still differ by case. Unlike Compare, it can return the
// raw difference of two units ("a" against "D" gives -3), so callers may rely on the sign alone.
int MString::CompareNoCase(const char16_t* text) const {
  const char16_t* t = text == nullptr ? kEmptyText : text;
  const size_t tLen = WideLength(t);
  const size_t n = std::min(m_text.size(), tLen);
  auto fold = [](char16_t c) -> int {
    return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
  };
  for (size_t i = 0; i < n; ++i) {
    const int d = fold(m_text[i]) - fold(t[i]);
    if (d != 0) return d;
  }
  if (m_text.size() == tLen) return 0;
  return m_text.size() < tLen ? -1 : 1;
}

int32_t MString::Find(const MString& needle, int32_t start) const {
  // An empty needle is not found here, whereas std::u16string::find would report it at the start
  // position.
  if (needle.m_text.empty() || start < 0 || static_cast<size_t>(start) >= m_text.size()) return -1;
  const size_t pos = m_text.find(needle.m_text, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int32_t>(pos);
}

int32_t MString::Find(char16_t ch, int32_t start) const {
  if (start < 0 || static_cast<size_t>(start) >= m_text.size()) return -1;
  const size_t pos = m_text.find(ch, static_cast<size_t>(start));
  return pos == std::u16string::npos ? -1 : static_cast<int32_t>(pos);
}

int32_t MString::ReverseFind(char16_t ch, int32_t start) const {
  if (m_text.empty()) return -1;
  size_t from = static_cast<size_t>(start);
  // The search runs backwards from `start`, and a negative or too large value means the last
  // character. In "a/b/c", looking for '/' from 2 gives 1, and from -1 gives 3.
  if (start < 0 || from >= m_text.size()) from = m_text.size() - 1;
  const size_t pos = m_text.rfind(ch, from);
  return pos == std::u16string::npos ? -1 : static_cast<int32_t>(pos);
}

MString MString::Left(int32_t count) const {
  if (count <= 0) return MString();
  return MString(m_text.substr(0, std::min(static_cast<size_t>(count), m_text.size())));
}

MString MString::Mid(int32_t start, int32_t count) const {
  // A negative start is moved to 0 without shortening the count: Mid(-2, 3) of "abcdef" is "abc".
  const size_t s = static_cast<size_t>(std::max(start, 0));
  if (count <= 0 || s >= m_text.size()) return MString();
  return MString(m_text.substr(s, std::min(static_cast<size_t>(count), m_text.size() - s)));
}

void MString::ReplaceChar(char16_t from, char16_t to) {
  std::replace(m_text.begin(), m_text.end(), from, to);
}

void MString::Format(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

MString operator+(const MString& left, const MString& right) {
  std::u16string text;
  text.reserve(left.Str().size() + right.Str().size());
  text += left.Str();
  text += right.Str();
  return MString(std::move(text));
}

MString operator+(const MString& left, const char16_t* right) {
  if (right == nullptr) return left;
  std::u16string text;
  const size_t rLen = WideLength(right);
  text.reserve(left.Str().size() + rLen);
  text += left.Str();
  text.append(right, rLen);
  return MString(std::move(text));
}

MString operator+(const char16_t* left, const MString& right) {
  if (left == nullptr) return right;
  std::u16string text;
  const size_t lLen = WideLength(left);
  text.reserve(lLen + right.Str().size());
  text.append(left, lLen);
  text += right.Str();
  return MString(std::move(text));
}

int MStringCompare(const char16_t* left, const MString& right) {
  const char16_t* l = left == nullptr ? kEmptyText : left;
  return CompareUnits(l, WideLength(l), right.Str().data(), right.Str().size());
}

// ---------------------------------------------------------------------------------
// StringToDouble

locale_t ClassicLocale() {
  // Created once, on first use, and shared by all callers from then on, so nobody may pass it to
  // freelocale.
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The runtime conversion of decimal text only: inf/nan spellings and hexadecimal
// floats are not numbers here (the special-value steps below handle the former).
// Answers the value and the number of bytes consumed (0 when nothing converted).
double DecimalToDouble(char* text, size_t* consumed, locale_t loc) {
  size_t i = 0;
  while (IsSpace(text[i])) ++i;
  // The sign is skipped only to inspect what follows it; strtod_l below still gets the text from
  // its beginning and applies the sign itself.
  if (text[i] == '+' || text[i] == '-') ++i;
  const char c = text[i];
  if (c == 'i' || c == 'I' || c == 'n' || c == 'N') {
    *consumed = 0;
    return 0.0;
  }
  char* cut = nullptr;
  char cutChar = '\0';
  // strtod_l would read a hexadecimal float, so the text is cut at the 'x' for the call and then
  // restored. This is why the buffer must be writable. "-0x1F" gives -0.0 with 2 bytes consumed.
  if (c == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    cut = text + i + 1;  // "0x1p3" reads as 0 ending at the 'x'
    cutChar = *cut;
    *cut = '\0';
  }
  char* end = text;
  const double v = strtod_l(text, &end, loc);
  if (cut != nullptr) *cut = cutChar;
  *consumed = static_cast<size_t>(end - text);
  return v;
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The end after a special value's letters: trailing digits that read as zero (the
// "00" of "1.#INF00") are consumed too.
size_t SpecialEnd(char* narrow, size_t afterLetters, locale_t loc) {
  // The digits after the letters are not part of the value, so a range error while reading them
  // must not reach the caller's errno.
  const int savedErrno = errno;
  size_t consumed = 0;
  const double tail = DecimalToDouble(narrow + afterLetters, &consumed, loc);
  errno = savedErrno;
  // In "1.#INF00" the letters end at 6 and the two zeros move the end to 8. In "1.#INF5" the tail
  // is 5, so the end stays at 6. With no digits at all, nothing is added.
  return tail == 0.0 ? afterLetters + consumed : afterLetters;
}

double ParseNarrow(char* narrow, size_t* endOut, locale_t loc) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double kNaN = std::numeric_limits<double>::quiet_NaN();

  size_t e = 0;
  const double v = DecimalToDouble(narrow, &e, loc);

  // For "-1.#INF" the conversion stops at the '#' with -1.0, and that value then supplies the sign
  // of the infinity. Unknown letters after the '#' leave a plain 1 or -1 that ends before it.
  if ((v == 1.0 || v == -1.0) && narrow[e] == '#') {
    char* r = narrow + e + 1;
    const size_t rPos = e + 1;
    if (StartsWith(r, "INF")) {
      *endOut = SpecialEnd(narrow, rPos + 3, loc);
      return v * kInf;
    }
    if (StartsWith(r, "NAN") || StartsWith(r, "IND")) {
      *endOut = SpecialEnd(narrow, rPos + 3, loc);
      return kNaN;
    }
    if (StartsWith(r, "QNAN") || StartsWith(r, "SNAN")) {
      *endOut = SpecialEnd(narrow, rPos + 4, loc);
      return kNaN;
    }
    *endOut = e;
    return v;
  }
  if (e > 0) {
    *endOut = e;
    return v;
  }

  *endOut = 0;
  // Reached only when no decimal number was converted. The words count in all lower or all upper
  // case, so "Inf" converts nothing and the end stays 0. For " -infinity" the word starts at 2 and
  // the end is 10. A sign before "nan" is consumed but has no effect on the value.
  size_t i = 0;
  while (IsSpace(narrow[i])) ++i;
  if (narrow[i] == '\0') return v;
  double sign = 1.0;
  if (narrow[i] == '+' || narrow[i] == '-') {
    sign = narrow[i] == '-' ? -1.0 : 1.0;
    ++i;
  }
  const char* p = narrow + i;
  if (StartsWith(p, "inf")) {
    *endOut = i + (StartsWith(p + 3, "inity") ? 8 : 3);
    return sign * kInf;
  }
  if (StartsWith(p, "INF")) {
    *endOut = i + (StartsWith(p + 3, "INITY") ? 8 : 3);
    return sign * kInf;
  }
  if (StartsWith(p, "nan") || StartsWith(p, "NAN")) {
    *endOut = i + 3;
    return kNaN;
  }
  return v;
}

}  // namespace

double StringToDouble(const char16_t* text, const char16_t** end, locale_t locale) {
  if (text == nullptr) {
    if (end != nullptr) *end = text;
    return 0.0;
  }
  // The locale decides which decimal separator strtod_l accepts; a null one selects the "C" locale
  // and its point.
  if (locale == static_cast<locale_t>(nullptr)) locale = ClassicLocale();

  // The narrow copy ends at the first unit above 0x7F, so narrow and wide positions
  // coincide and such a unit can never be read as part of a number.
  size_t n = 0;
  while (text[n] != 0 && text[n] <= 0x7F) ++n;
  char stackBuffer[128];
  std::unique_ptr<char[]> heapBuffer;
  char* narrow = stackBuffer;
  // The terminator needs a place as well, so 127 units still fit on the stack and 128 go to the
  // heap.
  if (n >= sizeof(stackBuffer)) {
    // Callers rely on this never raising: without memory nothing is converted.
    heapBuffer.reset(new (std::nothrow) char[n + 1]);
    if (heapBuffer == nullptr) {
      errno = ENOMEM;
      if (end != nullptr) *end = text;
      return 0.0;
    }
    narrow = heapBuffer.get();
  }
  for (size_t i = 0; i < n; ++i) narrow[i] = static_cast<char>(text[i]);
  narrow[n] = '\0';

  size_t endPos = 0;
  const double value = ParseNarrow(narrow, &endPos, locale);
  // When nothing was converted, endPos is 0 and the caller gets `text` back, which tells a failure
  // from a real zero.
  if (end != nullptr) *end = text + endPos;
  return value;
}
