#pragma once
// UTF-16 <-> UTF-8 at the operating-system boundary. Everything above Platform holds
// text as UTF-16 (char16_t); file names and OS calls take UTF-8.
#include <string>
#include <string_view>

namespace Platform {

// Ill-formed UTF-16 (a lone surrogate) becomes U+FFFD in the output.
std::string Utf16ToUtf8(std::u16string_view text);
// Ill-formed UTF-8 (bad lead byte, truncated or overlong sequence) becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace Platform
