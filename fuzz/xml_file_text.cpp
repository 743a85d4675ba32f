// The bytes of an XML file as the settings readers take them: decoded in the encoding
// the file says it is in, bytes it cannot explain read as windows-1252 characters. A
// file that is decoded gives well-formed UTF-8 that says it is UTF-8, and reads again as
// the very same text with nothing substituted; a substitution is noted at a byte of the
// input above 0x7F. A file that is refused gives no text at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlFileText.h"
#include "fuzz/support/FuzzSupport.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz_support::Bytes(data, size);
  std::string text;
  const Platform::XmlFileDecoding decoded = Platform::DecodeXmlFile(bytes, text);
  if (decoded.result != Platform::XmlFileText::kDecoded) {
    Check(text.empty(), "a file that cannot be read gives no text");
    Check(!decoded.substitutedFrom, "a file that cannot be read notes no substitution");
    return 0;
  }
  Check(Platform::IsWellFormedUtf8(text), "a decoded file is well-formed UTF-8");
  if (decoded.substitutedFrom) {
    Check(*decoded.substitutedFrom < size, "a substitution is noted inside the input");
    Check(static_cast<uint8_t>(bytes[*decoded.substitutedFrom]) > 0x7F, "a substitution is noted at a non-ASCII byte");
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
