#pragma once
// Number texts of the text archive (used by this folder only), converted in the "C"
// locale whatever the process locale. Each conversion skips leading white space and
// stops at the first character that does not belong to the number.
#include <cstdint>

namespace TextArchiveNumbers {

// sscanf "%d", "%u" and "%f": false when no number is there. The integers are the C
// library's, cut to the width of an int as sscanf stores them.
bool ScanInt(const char* text, int& value);
bool ScanUnsigned(const char* text, unsigned& value);
bool ScanFloat(const char* text, float& value);

// strtol and strtoul of a 32-bit long: a text without a number gives 0, a number out
// of range the nearest end of the range; a negative ULONG wraps within 32 bits.
int32_t ToLong(const char* text);
uint32_t ToULong(const char* text);
// strtod; "nan", "inf" and "-nan" as the C library writes them read back.
double ToDouble(const char* text);

}  // namespace TextArchiveNumbers
