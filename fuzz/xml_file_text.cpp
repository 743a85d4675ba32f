// The bytes of an XML file as the settings readers take them: decoded in the encoding
// the file says it is in, bytes it cannot explain read as windows-1252 characters. A
// file that is decoded gives well-formed UTF-8 that says it is UTF-8, and reads again as
// the very same text with nothing substituted; a substitution is noted at a byte of the
// input above 0x7F. A file that is refused gives no text at all, and only UTF-16 (by its
// mark or its first characters) or UTF-32 (by its mark) can be refused. ASCII that is
// no UTF-16 reads as itself, but for the declared encoding's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlFileText.h"
#include "fuzz/support/FuzzSupport.h"

using fuzz_support::Check;

namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Units of blanks, then "<", each with its zero byte on the same side, in either order.
bool LikeUtf16(std::string_view bytes) {
  for (const size_t zeroSide : {size_t{0}, size_t{1}}) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i + zeroSide] != '\0') break;
      const char c = bytes[i + 1 - zeroSide];
      if (c == '<') return true;
      if (!IsBlank(c)) break;
    }
  }
  return false;
}

// Whether `text` is `bytes` with one quoted value inside the leading declaration (from
// "<?xml" to the first "?>") written as UTF-8, or `bytes` itself.
bool SameButForTheDeclaredName(std::string_view bytes, std::string_view text) {
  if (text == bytes) return true;
  if (!StartsWith(bytes, "<?xml")) return false;
  const size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return false;
  for (size_t open = 0; open < end; ++open) {
    if (bytes[open] != '"' && bytes[open] != '\'') continue;
    const size_t close = bytes.find(bytes[open], open + 1);
    if (close == std::string_view::npos || close > end) continue;
    std::string expected(bytes.substr(0, open + 1));
    expected += "UTF-8";
    expected += bytes.substr(close);
    if (text == expected) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  std::string text;
  const Platform::XmlFileDecoding decoded = Platform::DecodeXmlFile(bytes, text);

  const bool utf32Mark = StartsWith(bytes, std::string_view("\x00\x00\xFE\xFF", 4)) ||
                         StartsWith(bytes, std::string_view("\xFF\xFE\x00\x00", 4));
  const bool utf16 = StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF") || LikeUtf16(bytes);
  size_t firstHigh = 0;
  while (firstHigh < size && data[firstHigh] <= 0x7F) ++firstHigh;
  const bool ascii = firstHigh == size;

  if (decoded.result != Platform::XmlFileText::kDecoded) {
    Check(text.empty(), "a file that cannot be read gives no text");
    Check(!decoded.substitutedFrom, "a file that cannot be read notes no substitution");
    Check(utf32Mark || utf16, "only UTF-16 or UTF-32 is refused");
    return 0;
  }
  Check(Platform::IsWellFormedUtf8(text), "a decoded file is well-formed UTF-8");
  if (decoded.substitutedFrom) {
    Check(*decoded.substitutedFrom < size, "a substitution is noted inside the input");
    Check(static_cast<uint8_t>(bytes[*decoded.substitutedFrom]) > 0x7F, "a substitution is noted at a non-ASCII byte");
  }
  if (ascii && !utf16) {
    Check(!decoded.substitutedFrom, "ASCII that is no UTF-16 has nothing substituted");
    Check(SameButForTheDeclaredName(bytes, text),
          "ASCII that is no UTF-16 reads as itself but for its encoding's name");
  }
  // A text that itself begins as a mark or as UTF-16 would (U+FEFF, or blanks and "<"
  // with U+0000 among them or right after) is no document any parser takes; every other
  // one reads again as itself.
  const size_t first = text.find_first_not_of(std::string_view(" \t\r\n\0", 5));
  const bool likeUtf16 = first != std::string::npos && text[first] == '<' && text.find('\0') <= first + 1;
  if (text.rfind("\xEF\xBB\xBF", 0) == 0 || likeUtf16) return 0;
  std::string again;
  const Platform::XmlFileDecoding decodedAgain = Platform::DecodeXmlFile(text, again);
  Check(decodedAgain.result == Platform::XmlFileText::kDecoded, "a decoded text decodes again");
  Check(again == text, "a decoded text decodes again to itself");
  Check(decodedAgain.encoding == "UTF-8", "a decoded text says it is UTF-8");
  Check(!decodedAgain.substitutedFrom, "a decoded text decodes again with nothing substituted");
  return 0;
}
