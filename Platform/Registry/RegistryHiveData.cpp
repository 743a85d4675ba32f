/*
 * Supplies the lookup rules for a hive in memory, and the conversions between value bytes, text
 * and numbers. Keys are found by folded path and values by folded name, so both rest on FoldChar.
 * JoinPath and SplitPath treat the empty path as the root, and IsBelow follows the same rule.
 */
#include "Platform/Registry/RegistryHiveData.h"

namespace Platform::RegistryDetail {

// Maps one unit to one unit, so folding keeps the length. Changing a mapping changes which stored
// names collide.
char16_t FoldChar(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    // These do not follow the upper and lower pairing of the block and stay as they are.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // In these two ranges the upper case is the odd one, 0x139 to 0x13A; elsewhere in the block it
    // is the even one, 0x100 to 0x101.
    bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpper) return (c & 1) ? static_cast<char16_t>(c + 1) : c;
    return (c & 1) ? c : static_cast<char16_t>(c + 1);
  }
  if (c >= 0x370 && c <= 0x3FF) {
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return static_cast<char16_t>(c + 37);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return static_cast<char16_t>(c + 63);
    // Final sigma joins the ordinary one, to which capital sigma 0x3A3 folds as well.
    if (c == 0x3C2) return 0x3C3;
    return c;
  }
  if (c >= 0x400 && c <= 0x4FF) {
    if (c <= 0x40F) return static_cast<char16_t>(c + 80);
    if (c <= 0x42F) return static_cast<char16_t>(c + 32);
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF))
      return (c & 1) ? c : static_cast<char16_t>(c + 1);
    return c;
  }
  return c;
}

std::u16string Fold(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = FoldChar(c);
  return out;
}

// Folds each stored name on every call. The pointer leads into values and is lost when that vector
// grows.
StoredValue* StoredKey::Find(std::u16string_view name) {
  std::u16string folded = Fold(name);
  for (StoredValue& v : values)
    if (Fold(v.name) == folded) return &v;
  return nullptr;
}

HiveData EmptyHive() {
  HiveData hive;
  hive.emplace(std::u16string(), StoredKey{});
  return hive;
}

bool IsBelow(const std::u16string& folded, const std::u16string& ancestor) {
  if (ancestor.empty()) return !folded.empty();
  // The '\' test keeps "ab" from counting as below "a"; the size test comes first so that the
  // index is in range. A key is not below itself.
  return folded.size() > ancestor.size() && folded.compare(0, ancestor.size(), ancestor) == 0 &&
         folded[ancestor.size()] == u'\\';
}

std::u16string JoinPath(const std::u16string& parent, std::u16string_view child) {
  if (parent.empty()) return std::u16string(child);
  std::u16string out = parent;
  out += u'\\';
  out += child;
  return out;
}

bool SplitPath(std::u16string_view path, std::vector<std::u16string>& names) {
  names.clear();
  if (path.empty()) return true;
  size_t start = 0;
  while (true) {
    size_t end = path.find(u'\\', start);
    std::u16string_view name = path.substr(start, end == std::u16string_view::npos
                                                      ? std::u16string_view::npos
                                                      : end - start);
    // "a\" ends in an empty name and is refused, with "a" already left in names.
    if (name.empty()) return false;
    names.emplace_back(name);
    if (end == std::u16string_view::npos) return true;
    start = end + 1;
  }
}

bool IsStringType(uint32_t type) { return type == 1 || type == 2 || type == 7; }

std::u16string TextOfBytes(const std::vector<uint8_t>& data) {
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return text;
}

std::vector<uint8_t> BytesOfText(std::u16string_view text) {
  std::vector<uint8_t> data(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return data;
}

uint64_t LoadLittleEndian(const std::vector<uint8_t>& data) {
  uint64_t value = 0;
  // Runs from the last byte, the highest, to the first: 34 12 gives 0x1234, and no bytes give 0.
  for (size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

std::vector<uint8_t> StoreLittleEndian(uint64_t value, size_t size) {
  std::vector<uint8_t> data(size);
  // size must not exceed 8, since a shift by 64 or more is undefined.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(value >> (8 * i));
  return data;
}

}  // namespace Platform::RegistryDetail
