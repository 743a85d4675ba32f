#pragma once
// The user texts of Astrolabe's errors: string-table texts of the program module, and
// the error keys that map to them. Registered once per process; later calls do nothing.
#include <cstdint>

inline constexpr uint32_t kDriverDisplayNameText = 1000;

void RegisterAstrolabeUserTexts();
