#pragma once
// MString: the framework's UTF-16 text, held by value.
#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <locale.h>
#include <string>

template <class E>
class MTypedPtrArray;

class MString {
 public:
  MString() = default;
  MString(const MString& other) = default;
  MString(MString&& other) noexcept;
  // A null pointer gives an empty string.
  MString(const char16_t* text);  // NOLINT(google-explicit-constructor)
  // Narrow text is widened byte for byte (0x00-0xFF become U+0000-U+00FF).
  MString(const std::string& narrow);  // NOLINT(google-explicit-constructor)
  MString(const char* narrow);         // NOLINT(google-explicit-constructor)
  ~MString() = default;

  MString& operator=(const MString& other);
  MString& operator=(MString&& other) noexcept;
  MString& operator=(const char16_t* text);  // null empties the string

  // Never null: an empty string yields a shared constant empty text.
  const char16_t* GetString() const;
  int32_t GetLength() const;
  bool IsEmpty() const;
  // Throws std::out_of_range("invalid string position") outside [0, length).
  char16_t GetAt(int32_t index) const;
  // No bounds check: the caller keeps index within [0, length].
  char16_t* CharPtrAt(int32_t index);

  MString& operator+=(const MString& other);
  MString& operator+=(const char16_t* text);  // null is ignored
  MString& operator+=(char16_t ch);

  // Ordinal by unsigned code unit: -1, 0 or 1. A null pointer compares as empty.
  int Compare(const MString& other) const;
  int Compare(const char16_t* text) const;
  bool operator==(const MString& other) const;
  bool operator!=(const MString& other) const { return !(*this == other); }
  // Same length, same code units; a null text equals only the empty string.
  bool operator==(const char16_t* text) const;
  // Folds only A-Z onto a-z.
  int CompareNoCase(const char16_t* text) const;

  int32_t Find(const MString& needle, int32_t start = 0) const;
  int32_t Find(char16_t ch, int32_t start = 0) const;
  int32_t ReverseFind(char16_t ch, int32_t start = -1) const;
  MString Left(int32_t count) const;
  MString Mid(int32_t start, int32_t count) const;
  void ReplaceChar(char16_t from, char16_t to);
  // Every occurrence of `ch` replaced by the whole replacement (removed when it is
  // empty). The string given as its own replacement is left as it is.
  void ReplaceChar(char16_t ch, const MString& replacement);
  void RemoveChar(char16_t ch);
  // Appends the pieces between separators to `parts` (which keeps what it held); empty
  // pieces only with `keepEmpty`. Returns the number of pieces found, appended or not; a
  // separator at the very end starts no further piece.
  int32_t Split(MTypedPtrArray<MString>& parts, char16_t separator, bool keepEmpty) const;

  // printf conventions over UTF-16: %s takes const char16_t* (null prints "(null)"),
  // %c a char16_t (passed as int), %hs/%S a narrow char* widened byte for byte,
  // %I64d/%I64u/%lld a 64-bit integer, %le/%lf/%Lf a double. Numbers use '.' whatever
  // the process locale. An empty result or a format not understood (also %n) leaves
  // the string empty.
  void Format(const char16_t* format, ...);
  void FormatV(const char16_t* format, va_list args);

  // Interop helpers for code above the platform layer.
  const std::u16string& Str() const { return m_text; }
  explicit MString(std::u16string text) : m_text(std::move(text)) {}

 private:
  std::u16string m_text;
};

MString operator+(const MString& left, const MString& right);
MString operator+(const MString& left, const char16_t* right);
MString operator+(const char16_t* left, const MString& right);

// -1, 0 or 1 with the wide text on the left; a null pointer compares as empty.
int MStringCompare(const char16_t* left, const MString& right);

// Orders MStrings ordinally; for use as a map comparator.
struct MStringLess {
  bool operator()(const MString& a, const MString& b) const { return a.Compare(b) < 0; }
};

// The C locale as a handle, made once, for number conversions that must not follow
// the process locale.
locale_t ClassicLocale();

// Locale-governed wide-text-to-double with the special-value rules ("1.#INF00",
// "-1.#IND", "inf"/"INFINITY", "nan"). `end`, when given, receives the position after
// the last consumed character. Sets errno like strtod. Never throws.
double StringToDouble(const char16_t* text, const char16_t** end, locale_t locale);
