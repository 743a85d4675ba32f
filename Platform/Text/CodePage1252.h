#pragma once
// Narrow text in the Windows code page 1252 (what the measuring server and the object
// library's error chains carry) to UTF-16.
#include <string>
#include <string_view>

namespace Platform {

// Every byte gives one UTF-16 unit: 0x80-0x9F the code page's letters and signs (the
// euro sign, typographic quotes, ...), the five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) the control character of the same number, as
// Windows maps them; every other byte the code point of its value.
std::u16string Windows1252ToUtf16(std::string_view text);

// The one UTF-16 unit of `byte`, as above.
char16_t Windows1252Character(unsigned char byte);

// Whether the code page leaves `byte` unassigned (one of the five above).
bool IsUnassigned1252(unsigned char byte);

}  // namespace Platform
