#pragma once
// UTF-16 <-> UTF-8 at the operating-system boundary. Everything above Platform holds
// text as UTF-16 (char16_t); file names and OS calls take UTF-8. The one converter of
// the code base: formats that encode text (the registry store's hive files, XML names)
// build on the code-point pieces below.
#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Ill-formed UTF-16 (a lone surrogate) becomes U+FFFD in the output.
std::string Utf16ToUtf8(std::u16string_view text);
// Ill-formed UTF-8 (bad lead byte, truncated or overlong sequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

inline bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The code point at text[pos] (a surrogate pair read as one), moving pos past it. A
// lone surrogate is answered as it is, for the caller to judge. pos < text.size().
char32_t DecodeUtf16(std::u16string_view text, size_t& pos);

// Decodes the UTF-8 sequence at text[pos] (pos < text.size()) and moves pos past it.
// False for an ill-formed sequence (bad lead byte, truncated, overlong, a surrogate,
// beyond U+10FFFF); pos then moves past the bytes that belong to it, at least one.
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint);

// Whether every sequence of `text` decodes.
bool IsWellFormedUtf8(std::string_view text);

// Appends a code point (at most U+10FFFF) in either form.
void AppendUtf8(std::string& out, char32_t codePoint);
void AppendUtf16(std::u16string& out, char32_t codePoint);

}  // namespace Platform
