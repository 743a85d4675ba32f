#pragma once
// Readable MString values in test failure messages.
#include <ostream>

#include "MString.h"
#include "Utf.h"

inline void PrintTo(const MString& text, std::ostream* out) {
  *out << '"' << Platform::Utf16ToUtf8(text.Str()) << '"';
}
