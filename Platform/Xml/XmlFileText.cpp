#include "Platform/Xml/XmlFileText.h"

#include <cstddef>
#include <cstdint>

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

enum class Form { kUtf8, kAscii, kLatin1, kWindows1252, kUtf16LittleEndian, kUtf16BigEndian, kUnknown };

Form FormNamed(std::string_view name) {
  if (SameName(name, "utf-8") || SameName(name, "utf8")) return Form::kUtf8;
  if (SameName(name, "us-ascii") || SameName(name, "ascii")) return Form::kAscii;
  for (const char* latin1 : {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"})
    if (SameName(name, latin1)) return Form::kLatin1;
  if (SameName(name, "windows-1252") || SameName(name, "cp1252")) return Form::kWindows1252;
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

}  // namespace

XmlFileText DecodeXmlFile(std::string_view bytes, std::string& text, std::string& encoding) {
  text.clear();
  encoding.clear();
  const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x100u; };
  // The byte-order marks and first bytes that tell the form before any declaration.
  Form form = Form::kUnknown;
  size_t skip = 0;
  if ((byte(0) == 0x00 && byte(1) == 0x00 && byte(2) == 0xFE && byte(3) == 0xFF) ||
      (byte(0) == 0xFF && byte(1) == 0xFE && byte(2) == 0x00 && byte(3) == 0x00)) {
    encoding = "UTF-32";
    return XmlFileText::kUnknownEncoding;
  }
  if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    form = Form::kUtf8;
    skip = 3;
  } else if (byte(0) == 0xFF && byte(1) == 0xFE) {
    form = Form::kUtf16LittleEndian;
    skip = 2;
  } else if (byte(0) == 0xFE && byte(1) == 0xFF) {
    form = Form::kUtf16BigEndian;
    skip = 2;
  } else if (byte(0) == '<' && byte(1) == 0x00) {
    form = Form::kUtf16LittleEndian;
  } else if (byte(0) == 0x00 && byte(1) == '<') {
    form = Form::kUtf16BigEndian;
  }
  bytes.remove_prefix(skip);

  if (form == Form::kUtf16LittleEndian || form == Form::kUtf16BigEndian) {
    encoding = form == Form::kUtf16LittleEndian ? "UTF-16LE" : "UTF-16BE";
    if (!Utf16BytesToUtf8(bytes, form == Form::kUtf16BigEndian, text)) {
      text.clear();
      return XmlFileText::kInvalidBytes;
    }
  } else {
    // An 8-bit form: the declaration, in ASCII, names it.
    size_t offset = 0;
    size_t length = 0;
    if (form == Form::kUnknown) {
      form = Form::kUtf8;
      if (FindDeclaredEncoding(bytes, offset, length)) {
        encoding.assign(bytes.substr(offset, length));
        form = FormNamed(encoding);
        if (form == Form::kUnknown) return XmlFileText::kUnknownEncoding;
      }
    }
    if (encoding.empty() || form == Form::kUtf8) encoding = kUtf8;
    switch (form) {
      case Form::kLatin1:
        for (const char c : bytes) AppendUtf8(text, static_cast<uint8_t>(c));
        break;
      case Form::kWindows1252:
        for (const char c : bytes)
          if (IsUnassigned1252(static_cast<unsigned char>(c))) return XmlFileText::kInvalidBytes;
        text = Utf16ToUtf8(Windows1252ToUtf16(bytes));
        break;
      case Form::kAscii:
        for (const char c : bytes)
          if (static_cast<uint8_t>(c) > 0x7F) return XmlFileText::kInvalidBytes;
        text.assign(bytes);
        break;
      default:
        if (!IsWellFormedUtf8(bytes)) return XmlFileText::kInvalidBytes;
        text.assign(bytes);
        break;
    }
  }

  // The text is UTF-8 now, and says so.
  size_t offset = 0;
  size_t length = 0;
  if (FindDeclaredEncoding(text, offset, length)) text.replace(offset, length, kUtf8);
  return XmlFileText::kDecoded;
}

}  // namespace Platform
