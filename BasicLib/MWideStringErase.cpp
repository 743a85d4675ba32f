/*
 * Erases in place and narrows the count to 32 bits.
 */
#include "BasicLib/MWideStringErase.h"

int32_t EraseAllOf(std::u16string& text, char16_t ch) {
  return static_cast<int32_t>(std::erase(text, ch));
}
