/*
 * Turns a hive into its text form and back. Serialise walks the map and writes key and value
 * lines, passing names through AppendEscaped and data through AppendData; Parse cuts the text into
 * lines and undoes this with Unescape and ParseData. Escaping lets the reader split on plain
 * newlines, spaces and '\' before it decodes anything. Parse folds the names again to rebuild the
 * map's keys, so the folding rules decide which lines count as duplicates.
 */
#include "Platform/Registry/RegistryFormat.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "Platform/Text/Utf.h"

namespace Platform::RegistryDetail {

namespace {

constexpr std::string_view kHeader = "LocaliserRegistry 1";
constexpr std::string_view kTrailer = "End";
constexpr char kHex[] = "0123456789ABCDEF";

void AppendHexByte(std::string& out, unsigned value) {
  out += kHex[(value >> 4) & 0xF];
  out += kHex[value & 0xF];
}


// A space becomes %20, '%' becomes %25 and a lone surrogate 0xD800 becomes %uD800, since UTF-8
// cannot carry it. DecodeUtf16 moves i on, which is why the loop has no step of its own.
void AppendEscaped(std::string& out, std::u16string_view text) {
  for (size_t i = 0; i < text.size();) {
    const char32_t c = DecodeUtf16(text, i);
    if (c < 0x80) {
      if (c > 0x20 && c < 0x7F && c != '%' && c != '\\') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        AppendHexByte(out, static_cast<unsigned>(c));
      }
    } else if (IsSurrogate(c)) {
      out += "%u";
      AppendHexByte(out, static_cast<unsigned>(c >> 8));
      AppendHexByte(out, static_cast<unsigned>(c & 0xFF));
    } else {
      AppendUtf8(out, c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The length is the caller's business: callers pass two or four digits, so value cannot overflow.
bool ParseHex(std::string_view text, unsigned& value) {
  value = 0;
  for (char c : text) {
    int d = HexDigit(c);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return true;
}


// Strict inverse of AppendEscaped.
bool Unescape(std::string_view text, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b == '%') {
      unsigned value = 0;
      if (i + 1 < text.size() && text[i + 1] == 'u') {
        // Six characters are needed: '%', 'u' and four digits. The unit is appended as it stands.
        if (i + 6 > text.size() || !ParseHex(text.substr(i + 2, 4), value)) return false;
        out += static_cast<char16_t>(value);
        i += 6;
      } else {
        // Only ASCII has the two-digit form; %80 and above is refused because such characters are
        // written as UTF-8.
        if (i + 3 > text.size() || !ParseHex(text.substr(i + 1, 2), value) || value >= 0x80)
          return false;
        out += static_cast<char16_t>(value);
        i += 3;
      }
      continue;
    }
    if (b < 0x80) {
      // These characters are written only in escaped form, so a bare one marks a damaged file.
      if (b <= 0x20 || b == 0x7F || b == '\\') return false;
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    if (!DecodeUtf8(text, i, cp)) return false;
    AppendUtf16(out, cp);
  }
  return true;
}

template <typename T>
void AppendDecimal(std::string& out, T value) {
  char buffer[32];
  // to_chars ignores the locale and writes no NUL, so the end comes from result.ptr. The longest
  // 64-bit number has 20 digits and fits.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up and fit T: "12x" fails on the leftover, 4294967296 fails for a
  // uint32_t.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The short forms are used only when they can give back the exact bytes. A string of odd length
// goes out as hex, because TextOfBytes would drop its last byte, and so does a REG_DWORD that is
// not 4 bytes long. The bytes 2A 00 00 00 of a REG_DWORD become "d:42".
void AppendData(std::string& out, const StoredValue& value) {
  if (IsStringType(value.type) && value.data.size() % 2 == 0) {
    out += "s:";
    AppendEscaped(out, TextOfBytes(value.data));
  } else if (value.type == kRegDword && value.data.size() == 4) {
    out += "d:";
    AppendDecimal(out, static_cast<uint32_t>(LoadLittleEndian(value.data)));
  } else if (value.type == kRegQword && value.data.size() == 8) {
    out += "q:";
    AppendDecimal(out, LoadLittleEndian(value.data));
  } else {
    out += "x:";
    for (uint8_t b : value.data) AppendHexByte(out, b);
  }
}

// The prefix letter alone decides how the bytes are rebuilt: "d:42" gives 2A 00 00 00. Empty data
// is valid as "s:" or "x:".
bool ParseData(std::string_view text, std::vector<uint8_t>& data) {
  if (text.size() < 2 || text[1] != ':') return false;
  std::string_view body = text.substr(2);
  switch (text[0]) {
    case 's': {
      std::u16string chars;
      if (!Unescape(body, chars)) return false;
      data = BytesOfText(chars);
      return true;
    }
    case 'd': {
      uint32_t value = 0;
      if (!ParseDecimal(body, value)) return false;
      data = StoreLittleEndian(value, 4);
      return true;
    }
    case 'q': {
      uint64_t value = 0;
      if (!ParseDecimal(body, value)) return false;
      data = StoreLittleEndian(value, 8);
      return true;
    }
    case 'x': {
      if (body.size() % 2 != 0) return false;
      data.resize(body.size() / 2);
      for (size_t i = 0; i < data.size(); ++i) {
        unsigned b = 0;
        if (!ParseHex(body.substr(2 * i, 2), b)) return false;
        data[i] = static_cast<uint8_t>(b);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string Serialise(const HiveData& hive) {
  std::string out;
  out += kHeader;
  out += '\n';
  // The map is sorted by folded path, and a path sorts after its own prefixes, so the root comes
  // first and a parent precedes its children, as Parse demands.
  for (const auto& [folded, key] : hive) {
    out += 'K';
    if (!folded.empty()) {
      out += ' ';
      std::vector<std::u16string> names;
      // Names are escaped one by one so that the '\' between them stays bare. key.path is used,
      // not folded, to keep the case as created.
      SplitPath(key.path, names);
      for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += '\\';
        AppendEscaped(out, names[i]);
      }
    }
    out += '\n';
    for (const StoredValue& value : key.values) {
      out += "V ";
      AppendEscaped(out, value.name);
      out += ' ';
      AppendDecimal(out, value.type);
      out += ' ';
      AppendData(out, value);
      out += '\n';
    }
  }
  out += kTrailer;
  out += '\n';
  return out;
}

bool Parse(std::string_view text, HiveData& hive) {
  // From here on a failure leaves the hive empty or partly filled, so its content counts only when
  // the answer is true.
  hive.clear();
  if (text.empty()) return false;
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return false;  // the last line ends with '\n'
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Three lines is the least: header, root key and trailer.
  if (lines.size() < 3 || lines.front() != kHeader || lines.back() != kTrailer) return false;
  StoredKey* current = nullptr;
  for (size_t n = 1; n + 1 < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (line == "K" || line.substr(0, 2) == "K ") {
      std::u16string path;
      std::u16string folded;
      if (line != "K") {
        std::string_view rest = line.substr(2);
        size_t pos = 0;
        while (true) {
          size_t sep = rest.find('\\', pos);
          std::u16string name;
          if (!Unescape(rest.substr(pos, sep == std::string_view::npos ? sep : sep - pos), name) ||
              name.empty())
            return false;
          // Holds the folded path before this name is added. For "K A\b" the last round has parent
          // "a" and folded "a\b", and "a" must already be in the hive. A top-level key has parent
          // "", so the root line must come first.
          std::u16string parent = folded;
          path = JoinPath(path, name);
          folded = JoinPath(folded, Fold(name));
          if (sep == std::string_view::npos) {
            if (hive.find(parent) == hive.end()) return false;
            break;
          }
          pos = sep + 1;
        }
      }
      auto [it, inserted] = hive.emplace(folded, StoredKey{path, {}});
      // Two keys that differ only in case fold to the same path and are refused.
      if (!inserted) return false;
      // Later insertions into a std::map do not move its elements, so this pointer stays good.
      current = &it->second;
    } else if (line.substr(0, 2) == "V ") {
      if (!current) return false;
      std::string_view rest = line.substr(2);
      // An empty value name is allowed: in "V  1 s:abc" the rest starts with a space, so s1 is 0,
      // s2 is 2 and the type is 1.
      size_t s1 = rest.find(' ');
      if (s1 == std::string_view::npos) return false;
      size_t s2 = rest.find(' ', s1 + 1);
      if (s2 == std::string_view::npos) return false;
      StoredValue value;
      if (!Unescape(rest.substr(0, s1), value.name) ||
          !ParseDecimal(rest.substr(s1 + 1, s2 - s1 - 1), value.type) ||
          !ParseData(rest.substr(s2 + 1), value.data) || current->Find(value.name))
        return false;
      current->values.push_back(std::move(value));
    } else {
      return false;
    }
  }
  return hive.count(std::u16string()) == 1;
}

}  // namespace Platform::RegistryDetail
