#pragma once
// UTF-8 of an MString, for messages and comparisons with byte strings.
#include <string>

#include "BasicLib/MString.h"
#include "Platform/Text/Utf.h"

namespace test_support {

inline std::string Utf8(const MString& text) { return Platform::Utf16ToUtf8(text.Str()); }

}  // namespace test_support
