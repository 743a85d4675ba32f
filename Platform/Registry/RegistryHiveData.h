#pragma once
// Private to the registry store: a hive in memory, and the case folding and key paths
// by which its keys and values are found.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Registry/RegistryStore.h"

namespace Platform::RegistryDetail {

// Case folding, one code unit at a time: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic. Never maps anything onto or away from '\'.
char16_t FoldChar(char16_t c);
std::u16string Fold(std::u16string_view text);

struct StoredValue {
  std::u16string name;
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};

struct StoredKey {
  std::u16string path;  // case as created
  std::vector<StoredValue> values;

  // The value of that name, matched without regard to case; null when there is none.
  StoredValue* Find(std::u16string_view name);
};

// Keys by folded path ("" is the root), each value list in creation order.
using HiveData = std::map<std::u16string, StoredKey>;

// A hive holding only its root key.
HiveData EmptyHive();

// True when `folded` lies below `ancestor` (both folded paths).
bool IsBelow(const std::u16string& folded, const std::u16string& ancestor);
std::u16string JoinPath(const std::u16string& parent, std::u16string_view child);
// Splits "a\b\c"; empty names (leading, trailing or doubled '\') are refused.
bool SplitPath(std::u16string_view path, std::vector<std::u16string>& names);

// REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ hold UTF-16 text.
bool IsStringType(uint32_t type);
// Value bytes as UTF-16 units, little-endian; an odd last byte is dropped.
std::u16string TextOfBytes(const std::vector<uint8_t>& data);
std::vector<uint8_t> BytesOfText(std::u16string_view text);
// Numbers as their little-endian bytes.
uint64_t LoadLittleEndian(const std::vector<uint8_t>& data);
std::vector<uint8_t> StoreLittleEndian(uint64_t value, size_t size);

}  // namespace Platform::RegistryDetail
