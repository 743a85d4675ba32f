/*
 * Feeds byte strings to DecodeXmlFile and compares the text it writes, the result, the encoding
 * name it reports and the offset of the first substituted byte. Three tables split the outcomes:
 * bytes read exactly, 8-bit bytes read with a windows-1252 fallback, and malformed UTF-16 or
 * UTF-32 that is refused with the text emptied. Small helpers build the wide encodings and the XML
 * declarations, so a row can state its input as plain text. Expected text is UTF-8 throughout, and
 * where the input has a declaration, the expected one names UTF-8.
 */
#include "Platform/Xml/XmlFileText.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>

namespace Platform {
namespace {

// UTF-16 bytes of ASCII text, in either order.
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string bytes;
  for (const char c : text) {
    // The zero is the high byte of the unit: "<" becomes 00 3C in big-endian order and 3C 00 in
    // little-endian. Units that need another high byte, such as a surrogate, have to be appended
    // by the caller as raw bytes.
    if (bigEndian) bytes += '\0';
    bytes += c;
    if (!bigEndian) bytes += '\0';
  }
  return bytes;
}

// UTF-32 bytes of code points, in either order.
std::string Utf32(const std::u32string& text, bool bigEndian) {
  std::string bytes;
  for (const char32_t c : text) {
    for (int k = 0; k < 4; ++k) {
      // Big-endian takes the highest byte first: U+20AC gives shifts 24, 16, 8, 0 and so 00 00 20
      // AC; little-endian gives AC 20 00 00. The number is not checked, which lets the refusal
      // test build surrogates and values above U+10FFFF.
      const int shift = 8 * (bigEndian ? 3 - k : k);
      bytes += static_cast<char>((c >> shift) & 0xFF);
    }
  }
  return bytes;
}

// The length is given because the mark holds zero bytes. Without it the string would end at the
// first zero and leave FF FE, which is the UTF-16LE mark.
const std::string kUtf32LittleEndianMark("\xFF\xFE\x00\x00", 4);
// Without the length this one would be empty, as its first byte is zero.
const std::string kUtf32BigEndianMark("\x00\x00\xFE\xFF", 4);

TEST(XmlFileText, EachFileIsReadInTheEncodingItDeclaresAndThenSaysUtf8) {
  // The literal is split after \xE9 because a hex escape takes in all hex digits that follow, and
  // the "a" of "ance" is one. \xFC needs no split, since "r" is not a hex digit.
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Z\xFCrich, s\xE9" "ance</a>";
  const std::string utf8 = "<a>Z\xC3\xBCrich, s\xC3\xA9" "ance</a>";
  const struct {
    const char* label;
    // A std::string and not a char pointer, because the UTF-16 and UTF-32 rows contain zero bytes.
    std::string bytes;
    // A byte-order mark is gone from the text, and in a declaration just the encoding name
    // changes: encoding = 'latin1' becomes encoding = 'UTF-8' with its blanks and single quotes
    // kept.
    std::string text;
    // An 8-bit name is reported as the file spells it ("latin1", "CP1252"). For UTF-16 and UTF-32
    // the byte order found is added, so a declared "UTF-16" is reported as UTF-16LE.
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
      {"UTF-16LE without a mark, told after leading blanks",
       Utf16(" \r\n\t<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>x</a>", false),
       " \r\n\t<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>x</a>", "UTF-16LE"},
      {"UTF-16BE without a mark, told after leading blanks", Utf16("\n <a>x</a>", true) + std::string("\x00\xE9", 2),
       "\n <a>x</a>\xC3\xA9", "UTF-16BE"},
      {"UTF-32LE with its mark, beyond the basic plane",
       kUtf32LittleEndianMark +
           Utf32(U"<?xml version=\"1.0\" encoding=\"UTF-32\"?><a>Z\u00FCrich \U0001F600</a>", false),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Z\xC3\xBCrich \xF0\x9F\x98\x80</a>", "UTF-32LE"},
      {"UTF-32BE with its mark", kUtf32BigEndianMark + Utf32(U"<a>\u20AC</a>", true), "<a>\xE2\x82\xAC</a>",
       "UTF-32BE"},
      {"UTF-32 with its mark and nothing after it", kUtf32BigEndianMark, "", "UTF-32BE"},
      {"empty", "", "", "UTF-8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string text;
    const XmlFileDecoding decoded = DecodeXmlFile(c.bytes, text);
    // A wrong result ends the test at this row, as the text would mean nothing; the later checks
    // let the remaining rows run.
    ASSERT_EQ(decoded.result, XmlFileText::kDecoded);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(decoded.encoding, c.encoding);
    // Bytes such as 0x80 under a declared windows-1252 are read as declared, so they do not count
    // as substituted.
    EXPECT_EQ(decoded.substitutedFrom, std::nullopt);
  }
}

// Names differ in length, so the rows compute their expected offsets from the size of this string.
std::string Declared(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

// A settings file is not lost to a mislabel or a stray byte: ASCII reads exactly under
// any name, UTF-16 declared over 8-bit bytes reads as UTF-8, and what the encoding cannot
// explain (or every byte, under a name not read here) reads as its windows-1252
// character, the first such byte noted.
TEST(XmlFileText, MislabelsAndStrayBytesAreReadWithTheFirstWindows1252ByteNoted) {
  const std::string utf8 = Declared("UTF-8");
  // Ends in 0x80, which windows-1252 assigns to the euro sign. The rows that append an unassigned
  // byte expect the offset w1252.size(), which shows that the 0x80 before it is not noted.
  const std::string w1252 = Declared("windows-1252") + "<a>\x80";
  const std::string euro = utf8 + "<a>\xE2\x82\xAC";
  const struct {
    const char* label;
    std::string bytes;
    // Fallback works byte by byte: the cut sequence E2 82 becomes U+00E2 and U+201A, while the
    // whole C3 A9 later in the same row stays one character. Under KOI8-R even a valid C3 A9 is
    // read as two characters, because there the name rules out UTF-8.
    std::string text;
    const char* encoding;
    // Zero-based offset into the input bytes, mark and original declaration included. After a
    // three-byte mark and "<a>" the stray byte is at 6; under utf-16le it follows "<a>" and the
    // two bytes C3 BC, hence size() + 5. It is empty when no byte was substituted.
    std::optional<size_t> substitutedFrom;
  } kCases[] = {
      {"ASCII under utf-16, no mark", Declared("utf-16") + "<a>x</a>", utf8 + "<a>x</a>", "UTF-8", std::nullopt},
      {"ASCII under ISO-8859-15", Declared("ISO-8859-15") + "<a>x</a>", utf8 + "<a>x</a>", "ISO-8859-15", std::nullopt},
      {"ASCII under windows-1250", Declared("windows-1250") + "<a>x</a>", utf8 + "<a>x</a>", "windows-1250",
       std::nullopt},
      {"ASCII under Shift_JIS", Declared("Shift_JIS") + "<a/>", utf8 + "<a/>", "Shift_JIS", std::nullopt},
      {"UTF-8 text under UCS-2, no mark", Declared("UCS-2") + "<a>Z\xC3\xBCrich</a>", utf8 + "<a>Z\xC3\xBCrich</a>",
       "UTF-8", std::nullopt},
      {"a stray byte under utf-16le, no mark", Declared("utf-16le") + "<a>\xC3\xBC\xE9</a>",
       utf8 + "<a>\xC3\xBC\xC3\xA9</a>", "UTF-8", Declared("utf-16le").size() + 5},
      {"non-ASCII text under a name not read here", Declared("KOI8-R") + "<a>\xF0\xC3\xA9</a>",
       utf8 + "<a>\xC3\xB0\xC3\x83\xC2\xA9</a>", "KOI8-R", Declared("KOI8-R").size() + 3},
      {"a stray Latin-1 byte in a UTF-8 comment", utf8 + "<!-- caf\xE9 --><a>Z\xC3\xBCrich</a>",
       utf8 + "<!-- caf\xC3\xA9 --><a>Z\xC3\xBCrich</a>", "UTF-8", utf8.size() + 8},
      {"Latin-1 bytes without a declaration", "<a>Z\xFCrich</a>", "<a>Z\xC3\xBCrich</a>", "UTF-8", size_t{4}},
      {"a cut sequence and a lone continuation byte in UTF-8, a whole sequence after them",
       "<a>\xE2\x82 \x80\xC3\xA9</a>",
       "<a>\xC3\xA2\xE2\x80\x9A \xE2\x82\xAC\xC3\xA9</a>", "UTF-8", size_t{3}},
      {"a stray byte after a UTF-8 mark, counted from the mark", "\xEF\xBB\xBF<a>\xE9</a>", "<a>\xC3\xA9</a>", "UTF-8",
       size_t{6}},
      {"a byte above 0x7F in US-ASCII", Declared("US-ASCII") + "<a>x\xE9</a>", utf8 + "<a>x\xC3\xA9</a>", "US-ASCII",
       Declared("US-ASCII").size() + 4},
      {"0x81, unassigned in windows-1252", w1252 + "\x81</a>", euro + "\xC2\x81</a>", "windows-1252", w1252.size()},
      {"0x8D, unassigned in windows-1252", w1252 + "\x8D</a>", euro + "\xC2\x8D</a>", "windows-1252", w1252.size()},
      {"0x8F, unassigned in windows-1252", w1252 + "\x8F</a>", euro + "\xC2\x8F</a>", "windows-1252", w1252.size()},
      {"0x90, unassigned in windows-1252", w1252 + "\x90</a>", euro + "\xC2\x90</a>", "windows-1252", w1252.size()},
      {"0x9D, unassigned in windows-1252", w1252 + "\x9D</a>", euro + "\xC2\x9D</a>", "windows-1252", w1252.size()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Old content shows that the decoder replaces the string and does not append to it.
    std::string text = "stale";
    const XmlFileDecoding decoded = DecodeXmlFile(c.bytes, text);
    ASSERT_EQ(decoded.result, XmlFileText::kDecoded);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.substitutedFrom, c.substitutedFrom);
  }
}

// What cannot be read is damaged: never read with replacement characters.
TEST(XmlFileText, Utf16OrUtf32ThatIsNotWellFormedIsRefused) {
  const struct {
    const char* label;
    std::string bytes;
    XmlFileText result;
    // The encoding is reported even for a refused file: it follows from the mark or, without one,
    // from the first bytes.
    const char* encoding;
  } kCases[] = {
      {"UTF-32 cut in a unit", kUtf32LittleEndianMark + Utf32(U"<a/>", false) + "<", XmlFileText::kInvalidBytes,
       "UTF-32LE"},
      {"a surrogate in UTF-32", kUtf32BigEndianMark + Utf32(U"<a>\xD800</a>", true), XmlFileText::kInvalidBytes,
       "UTF-32BE"},
      {"a UTF-32 number beyond U+10FFFF", kUtf32LittleEndianMark + Utf32(U"<a>", false) + Utf32(U"\x110000", false),
       XmlFileText::kInvalidBytes, "UTF-32LE"},
      {"UTF-32 numbers in the wrong byte order", kUtf32BigEndianMark + Utf32(U"<a/>", false),
       XmlFileText::kInvalidBytes, "UTF-32BE"},
      {"UTF-16 cut in a unit", "\xFF\xFE" + Utf16("<a/>", false) + "<", XmlFileText::kInvalidBytes, "UTF-16LE"},
      {"UTF-16 without a mark cut in a unit", Utf16("\r\n<a/>", true) + "<", XmlFileText::kInvalidBytes, "UTF-16BE"},
      {"a lone surrogate in UTF-16", "\xFF\xFE" + Utf16("<a>", false) + std::string("\x00\xD8", 2) + Utf16("</a>", false),
       XmlFileText::kInvalidBytes, "UTF-16LE"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::string text = "stale";
    const XmlFileDecoding decoded = DecodeXmlFile(c.bytes, text);
    EXPECT_EQ(decoded.result, c.result);
    // A refusal must clear the old content too, so that a caller finds neither stale nor
    // half-decoded text.
    EXPECT_EQ(text, "");
    EXPECT_EQ(decoded.encoding, c.encoding);
    EXPECT_EQ(decoded.substitutedFrom, std::nullopt);
  }
}

}  // namespace
}  // namespace Platform
