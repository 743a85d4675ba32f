#pragma once
// Readable MString values in test failure messages.
#include <ostream>

#include "BasicLib/MString.h"
#include "Platform/Text/Utf.h"

inline void PrintTo(const MString& text, std::ostream* out) {
  *out << '"' << Platform::Utf16ToUtf8(text.Str()) << '"';
}
