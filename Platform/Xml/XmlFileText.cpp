#include "Platform/Xml/XmlFileText.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Platform/Text/CodePage1252.h"
#include "Platform/Text/Utf.h"

namespace Platform {

namespace {

constexpr char kUtf8[] = "UTF-8";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (Lower(name[i]) != expected[i]) return false;
  return true;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the declaration's encoding value stands in `text` (ASCII-compatible): its offset
// and length; false when the text has no declaration or the declaration names none.
bool FindDeclaredEncoding(std::string_view text, size_t& offset, size_t& length) {
  if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsSpace(text[5])) return false;
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) return false;
  const std::string_view declaration = text.substr(0, end);
  for (size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    if (!IsSpace(declaration[at - 1])) continue;
    size_t i = at + 8;
    while (i < declaration.size() && IsSpace(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && IsSpace(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
    const size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return false;
    offset = i + 1;
    length = close - offset;
    return true;
  }
  return false;
}

enum class Form {
  kUtf8,
  kAscii,
  kLatin1,
  kWindows1252,
  kUtf16LittleEndian,
  kUtf16BigEndian,
  kUtf16Named,  // a declaration of UTF-16 with no mark to tell its byte order
  kUtf32LittleEndian,
  kUtf32BigEndian,
  kUnknown,
};

Form FormNamed(std::string_view name) {
  if (SameName(name, "utf-8") || SameName(name, "utf8")) return Form::kUtf8;
  if (SameName(name, "us-ascii") || SameName(name, "ascii")) return Form::kAscii;
  for (const char* latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})
    if (SameName(name, latin1)) return Form::kLatin1;
  if (SameName(name, "windows-1252") || SameName(name, "cp1252")) return Form::kWindows1252;
  for (const char* utf16 : {"utf-16", "utf16", "utf-16le", "utf-16be", "utf16le", "utf16be", "ucs-2", "ucs2",
                            "ucs-2le", "ucs-2be", "iso-10646-ucs-2", "unicode", "unicodefffe"})
    if (SameName(name, utf16)) return Form::kUtf16Named;
  return Form::kUnknown;
}

// UTF-16 without a mark: units of blanks, then "<", each with its zero byte on the same
// side. Nothing else begins a document, and no 8-bit file holds a zero byte there.
Form Utf16ByFirstCharacters(std::string_view bytes) {
  for (const bool bigEndian : {false, true}) {
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
      const char zero = bytes[bigEndian ? i : i + 1];
      const char c = bytes[bigEndian ? i + 1 : i];
      if (zero != '\0') break;
      if (c == '<') return bigEndian ? Form::kUtf16BigEndian : Form::kUtf16LittleEndian;
      if (!IsSpace(c)) break;
    }
  }
  return Form::kUnknown;
}

bool Utf16BytesToUtf8(std::string_view bytes, bool bigEndian, std::string& text) {
  if (bytes.size() % 2 != 0) return false;
  std::u16string units(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<uint8_t>(bytes[2 * i]);
    const auto second = static_cast<uint8_t>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  text.clear();
  for (size_t pos = 0; pos < units.size();) {
    const char32_t codePoint = Platform::DecodeUtf16(units, pos);
    if (IsSurrogate(codePoint)) return false;
    AppendUtf8(text, codePoint);
  }
  return true;
}

// Whole code points of four bytes each; false for a length that is no multiple of four,
// a surrogate or a number beyond U+10FFFF.
bool Utf32BytesToUtf8(std::string_view bytes, bool bigEndian, std::string& text) {
  if (bytes.size() % 4 != 0) return false;
  text.clear();
  text.reserve(bytes.size() / 4);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    char32_t codePoint = 0;
    for (size_t k = 0; k < 4; ++k)
      codePoint = (codePoint << 8) | static_cast<uint8_t>(bytes[bigEndian ? i + k : i + 3 - k]);
    if (codePoint > 0x10FFFF || IsSurrogate(codePoint)) return false;
    AppendUtf8(text, codePoint);
  }
  return true;
}

// Every byte as its windows-1252 character; answers the offset of the first byte that
// `substitutes` says the declared encoding would not explain.
template <class Substitutes>
std::optional<size_t> Windows1252BytesToUtf8(std::string_view bytes, Substitutes substitutes, std::string& text) {
  std::optional<size_t> first;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (!first && substitutes(byte)) first = i;
    AppendUtf8(text, Windows1252Character(byte));
  }
  return first;
}

// The well-formed sequences as they are, every other byte as its windows-1252
// character; answers the offset of the first such byte.
std::optional<size_t> Utf8BytesToUtf8(std::string_view bytes, std::string& text) {
  if (IsWellFormedUtf8(bytes)) {
    text.assign(bytes);
    return std::nullopt;
  }
  std::optional<size_t> first;
  text.reserve(bytes.size() + 16);
  for (size_t pos = 0; pos < bytes.size();) {
    size_t next = pos;
    char32_t codePoint = 0;
    if (DecodeUtf8(bytes, next, codePoint)) {
      text.append(bytes.substr(pos, next - pos));
      pos = next;
      continue;
    }
    // Only the lead byte: a byte after it may begin a sequence of its own.
    if (!first) first = pos;
    AppendUtf8(text, Windows1252Character(static_cast<unsigned char>(bytes[pos])));
    ++pos;
  }
  return first;
}

}  // namespace

XmlFileDecoding DecodeXmlFile(std::string_view bytes, std::string& text) {
  text.clear();
  XmlFileDecoding decoding;
  const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x100u; };
  // The byte-order marks and first bytes that tell the form before any declaration.
  Form form = Form::kUnknown;
  size_t skip = 0;
  // The UTF-32 marks first: the little-endian one begins as UTF-16's does.
  if (byte(0) == 0x00 && byte(1) == 0x00 && byte(2) == 0xFE && byte(3) == 0xFF) {
    form = Form::kUtf32BigEndian;
    skip = 4;
  } else if (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0x00 && byte(3) == 0x00) {
    form = Form::kUtf32LittleEndian;
    skip = 4;
  } else if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    form = Form::kUtf8;
    skip = 3;
  } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
    form = Form::kUtf16LittleEndian;
    skip = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    form = Form::kUtf16BigEndian;
    skip = 2;
  } else {
    form = Utf16ByFirstCharacters(bytes);
  }
  bytes.remove_prefix(skip);

  const bool utf16 = form == Form::kUtf16LittleEndian || form == Form::kUtf16BigEndian;
  const bool utf32 = form == Form::kUtf32LittleEndian || form == Form::kUtf32BigEndian;
  if (utf16 || utf32) {
    const bool bigEndian = form == Form::kUtf16BigEndian || form == Form::kUtf32BigEndian;
    decoding.encoding = std::string(utf16 ? "UTF-16" : "UTF-32") + (bigEndian ? "BE" : "LE");
    if (!(utf16 ? Utf16BytesToUtf8(bytes, bigEndian, text) : Utf32BytesToUtf8(bytes, bigEndian, text))) {
      text.clear();
      decoding.result = XmlFileText::kInvalidBytes;
      return decoding;
    }
  } else {
    // An 8-bit form: the declaration, in ASCII, names it.
    size_t offset = 0;
    size_t length = 0;
    if (form == Form::kUnknown) {
      form = Form::kUtf8;
      if (FindDeclaredEncoding(bytes, offset, length)) {
        decoding.encoding.assign(bytes.substr(offset, length));
        form = FormNamed(decoding.encoding);
      }
    }
    // UTF-16 declared over 8-bit bytes is a mislabel: they are read as UTF-8.
    if (decoding.encoding.empty() || form == Form::kUtf16Named) form = Form::kUtf8;
    if (form == Form::kUtf8) decoding.encoding = kUtf8;
    std::optional<size_t> substituted;
    switch (form) {
      case Form::kLatin1:
        text.reserve(bytes.size());
        for (const char c : bytes) AppendUtf8(text, static_cast<uint8_t>(c));
        break;
      case Form::kWindows1252:
        substituted = Windows1252BytesToUtf8(bytes, IsUnassigned1252, text);
        break;
      case Form::kAscii:
      case Form::kUnknown:
        substituted = Windows1252BytesToUtf8(bytes, [](unsigned char b) { return b > 0x7F; }, text);
        break;
      default:
        substituted = Utf8BytesToUtf8(bytes, text);
        break;
    }
    if (substituted) decoding.substitutedFrom = *substituted + skip;
  }

  // The text is UTF-8 now, and says so. UTF-16 told by its first characters may have
  // blanks before its declaration.
  const size_t declarationAt = utf16 || utf32 ? text.find_first_not_of(" \t\r\n") : 0;
  size_t offset = 0;
  size_t length = 0;
  if (declarationAt != std::string::npos &&
      FindDeclaredEncoding(std::string_view(text).substr(declarationAt), offset, length))
    text.replace(declarationAt + offset, length, kUtf8);
  return decoding;
}

}  // namespace Platform
