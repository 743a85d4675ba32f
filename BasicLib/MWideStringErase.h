#pragma once
// Character removal for wide standard strings (the tray client's line texts).
#include <cstdint>
#include <string>

// Removes every occurrence of `ch`; returns how many were removed.
int32_t EraseAllOf(std::u16string& text, char16_t ch);
