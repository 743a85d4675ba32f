#pragma once
// Fixed settings of the object library.
#include <string_view>

namespace ObjectLibSettings {

// The key of an archive made with an empty key text. Files enciphered under it can only
// be read with the same text: never change it.
inline constexpr std::string_view kDefaultArchiveKey =
    "KArchive default key of the Localisers object library: fixed for good, 85 bytes long.";
static_assert(kDefaultArchiveKey.size() == 85);

}  // namespace ObjectLibSettings
