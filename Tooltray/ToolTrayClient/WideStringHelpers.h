#pragma once
// Wide-text helpers of the tray client: paths, substrings, conversion and formatting.
// Paths may use '\' or '/' (the tray's path comes from a stored file).
#include <cstdint>
#include <string>
#include <string_view>

namespace ToolTrayClient {

// The text after the last separator; the whole text when there is none.
std::u16string FileName(std::u16string_view path);
// FileName without the part from its last '.' on.
std::u16string FileTitleFromPath(std::u16string_view path);

// `count` units from `first`; both clamped to the text (negative counts as 0).
std::u16string Mid(std::u16string_view text, int32_t first, int32_t count);
// The first `count` units, clamped likewise.
std::u16string Left(std::u16string_view text, int32_t count);
// Position of the last `ch`, or -1.
int32_t FindLastOf(std::u16string_view text, char16_t ch);

// target = source, also when source points into target; null empties it.
void Assign(std::u16string& target, const char16_t* source);

// Byte for byte: each byte becomes the unit of the same value; a unit above 0xFF
// becomes '?'.
std::u16string WideFromBytes(std::string_view bytes);
std::string BytesFromWide(std::u16string_view text);

// The longest text Format returns; a longer result is cut to it.
inline constexpr size_t kMaximumFormattedLength = 43008;

// printf conventions over UTF-16 (those of MString::Format).
std::u16string Format(const char16_t* format, ...);

}  // namespace ToolTrayClient
