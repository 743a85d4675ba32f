/*
 * Maps Windows-1252 bytes to UTF-16 through one 32-entry table, which the conversion and the test
 * for unassigned bytes share.
 */
#include "Platform/Text/CodePage1252.h"

namespace Platform {

namespace {

// 0x80-0x9F; unassigned bytes keep their own value.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

char16_t Windows1252Character(unsigned char byte) {
  // Byte 0x99, for example, reads entry 25 and gives 0x2122.
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : static_cast<char16_t>(byte);
}

std::u16string Windows1252ToUtf16(std::string_view text) {
  std::u16string wide(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = Windows1252Character(static_cast<unsigned char>(text[i]));
  return wide;
}

bool IsUnassigned1252(unsigned char byte) {
  // An unassigned byte is one that the table maps to itself: 0x81 counts, 0x80 with 0x20AC does
  // not.
  return byte >= 0x80 && byte <= 0x9F && kHighControls[byte - 0x80] == byte;
}

}  // namespace Platform
