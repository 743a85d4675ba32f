#pragma once
// The text of a value element, both ways, in the C locale whatever the process locale.
// Integers are written in decimal; BOOL as "true"/"false"; DOUBLE with 15 significant
// digits, FLOAT with 6. Reads never fail: an integer text converts like atoi (leading
// white space, a sign, the digits up to the first other character, 0 without digits)
// and keeps the low bits its type holds; BOOL is true for a text starting with 't' or
// 'T' or converting to exactly 1; floating texts convert like atof.
#include <cstdint>
#include <string>

#include "ObjectLib/Archive/KArchiveTypes.h"

namespace KXmlValueText {

std::string Format(KULong value);
std::string Format(uint32_t value);
std::string Format(uint16_t value);
std::string Format(uint8_t value);
std::string Format(const std::string& value);
std::string Format(bool value);
std::string Format(double value);
std::string Format(float value);
std::string Format(KLong value);
std::string Format(int32_t value);
std::string Format(int16_t value);
std::string Format(int8_t value);
// The general form ("%g") with the given number of significant digits.
std::string Format(double value, int significantDigits);

// atoi: saturates at the 32-bit signed range.
int32_t ToInt32(const std::string& text);
// The whole unsigned 32-bit range reads back; negative texts wrap as atoi's would.
uint32_t ToUInt32(const std::string& text);
double ToDouble(const std::string& text);

template <class T>
T Parse(const std::string& text);

}  // namespace KXmlValueText
