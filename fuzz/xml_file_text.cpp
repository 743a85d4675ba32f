// The bytes of an XML file as the settings readers take them: decoded in the encoding
// the file says it is in. A file that is decoded gives well-formed UTF-8 that says it is
// UTF-8, and reads again as the very same text; one that is not gives no text at all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Text/Utf.h"
#include "Platform/Xml/XmlFileText.h"
#include "fuzz/support/FuzzSupport.h"

using fuzz_support::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  std::string encoding;
  const Platform::XmlFileText result = Platform::DecodeXmlFile(fuzz_support::Bytes(data, size), text, encoding);
  if (result != Platform::XmlFileText::kDecoded) {
    Check(text.empty(), "a file that cannot be read gives no text");
    return 0;
  }
  Check(Platform::IsWellFormedUtf8(text), "a decoded file is well-formed UTF-8");
  // A text that itself begins as a mark or as UTF-16 would (U+FEFF, "<" and U+0000)
  // is no document any parser takes; every other one reads again as itself.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0 || (text.size() >= 2 && (text[0] == '\0' || text[1] == '\0'))) return 0;
  std::string again;
  std::string encodingAgain;
  Check(Platform::DecodeXmlFile(text, again, encodingAgain) == Platform::XmlFileText::kDecoded,
        "a decoded text decodes again");
  Check(again == text, "a decoded text decodes again to itself");
  Check(encodingAgain == "UTF-8", "a decoded text says it is UTF-8");
  return 0;
}
