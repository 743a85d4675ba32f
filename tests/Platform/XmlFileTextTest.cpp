#include "Platform/Xml/XmlFileText.h"

#include <gtest/gtest.h>

#include <string>

namespace Platform {
namespace {

// UTF-16 bytes of ASCII text, in either order.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string bytes;
  for (const char c : text) {
    if (bigEndian) bytes += '\0';
    bytes += c;
    if (!bigEndian) bytes += '\0';
  }
  return bytes;
}

TEST(XmlFileText, EachFileIsReadInTheEncodingItDeclaresAndThenSaysUtf8) {
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Z\xFCrich, s\xE9" "ance</a>";
  const std::string utf8 = "<a>Z\xC3\xBCrich, s\xC3\xA9" "ance</a>";
  const struct {
    const char* label;
    std::string bytes;
    std::string text;
    const char* encoding;
  } kCases[] = {
      {"no declaration", utf8, utf8, "UTF-8"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8, "UTF-8"},
      {"byte-order mark", "\xEF\xBB\xBF" + utf8, utf8, "UTF-8"},
      {"ISO-8859-1", latin1, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8, "ISO-8859-1"},
      {"latin1, single quotes", "<?xml version='1.0' encoding = 'latin1'?><a>\xE9</a>",
       "<?xml version='1.0' encoding = 'UTF-8'?><a>\xC3\xA9</a>", "latin1"},
      {"US-ASCII", "<?xml version=\"1.0\" encoding=\"us-ascii\"?><a/>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
       "us-ascii"},
      {"UTF-16LE with its mark", "\xFF\xFE" + Utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "UTF-16LE"},
      {"UTF-16BE with its mark", "\xFE\xFF" + Utf16("<a>x</a>", true), "<a>x</a>", "UTF-16BE"},
      {"UTF-16LE told by its first <", Utf16("<a>x</a>", false) + std::string("\xE9\x00", 2), "<a>x</a>\xC3\xA9",
       "UTF-16LE"},
      {"windows-1252: the euro sign, typographic quotes and accents",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80 5, \x93" "Caf\xE9\x94 \x96 Z\xFCrich</a>",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xE2\x82\xAC 5, \xE2\x80\x9C" "Caf\xC3\xA9\xE2\x80\x9D \xE2\x80\x93 "
       "Z\xC3\xBCrich</a>",
       "windows-1252"},
      {"cp1252", "<?xml version='1.0' encoding='CP1252'?><a>\x8A\x9F</a>",
       "<?xml version='1.0' encoding='UTF-8'?><a>\xC5\xA0\xC5\xB8</a>", "CP1252"},
      {"empty", "", "", "UTF-8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string text;
    std::string encoding;
    ASSERT_EQ(DecodeXmlFile(c.bytes, text, encoding), XmlFileText::kDecoded);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(encoding, c.encoding);
  }
}

// What cannot be read is damaged: never read with replacement characters.
TEST(XmlFileText, UnknownEncodingsAndInvalidBytesAreRefused) {
  const struct {
    const char* label;
    std::string bytes;
    XmlFileText result;
    const char* encoding;
  } kCases[] = {
      {"KOI8-R", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><a>\xF0</a>", XmlFileText::kUnknownEncoding, "KOI8-R"},
      {"0x81, unassigned in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x81</a>",
       XmlFileText::kInvalidBytes, "windows-1252"},
      {"0x8D, unassigned in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x8D</a>",
       XmlFileText::kInvalidBytes, "windows-1252"},
      {"0x8F, unassigned in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x8F</a>",
       XmlFileText::kInvalidBytes, "windows-1252"},
      {"0x90, unassigned in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x90</a>",
       XmlFileText::kInvalidBytes, "windows-1252"},
      {"0x9D, unassigned in windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x9D</a>",
       XmlFileText::kInvalidBytes, "windows-1252"},
      {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a/>", XmlFileText::kUnknownEncoding, "Shift_JIS"},
      {"UTF-32", std::string("\xFF\xFE\x00\x00<\x00\x00\x00", 8), XmlFileText::kUnknownEncoding, "UTF-32"},
      {"Latin-1 bytes without a declaration", "<a>Z\xFCrich</a>", XmlFileText::kInvalidBytes, "UTF-8"},
      {"a byte above 0x7F in US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xE9</a>",
       XmlFileText::kInvalidBytes, "US-ASCII"},
      {"UTF-16 cut in a unit", "\xFF\xFE" + Utf16("<a/>", false) + "<", XmlFileText::kInvalidBytes, "UTF-16LE"},
      {"a lone surrogate in UTF-16", "\xFF\xFE" + Utf16("<a>", false) + std::string("\x00\xD8", 2) + Utf16("</a>", false),
       XmlFileText::kInvalidBytes, "UTF-16LE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string text = "stale";
    std::string encoding;
    EXPECT_EQ(DecodeXmlFile(c.bytes, text, encoding), c.result);
    EXPECT_EQ(text, "");
    EXPECT_EQ(encoding, c.encoding);
  }
}

}  // namespace
}  // namespace Platform
