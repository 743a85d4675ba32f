#pragma once
// Private to the registry store: the text of a hive file.
//
// UTF-8 text, one item per line:
//   LocaliserRegistry 1
//   K                          the root key
//   K <name>\<name>            a key; its parent appears before it
//   V <name> <type> <data>     a value of the key above
//   End
// Names and texts are escaped so that they hold no space, control or '\' character:
// %XX for such an ASCII character, %uXXXX for a lone surrogate, other text as UTF-8.
// Data: s:<escaped UTF-16 text> for string types, d:<decimal> for a 4-byte REG_DWORD,
// q:<decimal> for an 8-byte REG_QWORD, x:<hex> for everything else.
#include <string>
#include <string_view>

#include "Platform/Registry/RegistryHiveData.h"

namespace Platform::RegistryDetail {

std::string Serialise(const HiveData& hive);

// Anything not exactly as Serialise writes it fails (an absent file is an empty hive,
// which the caller knows without parsing).
bool Parse(std::string_view text, HiveData& hive);

}  // namespace Platform::RegistryDetail
