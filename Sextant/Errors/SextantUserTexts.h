#pragma once
// Sextant's user texts: the string-table texts of its program module and the error codes
// that map to them, among them one rule per measuring-server error number (class
// "VelaErrorCode"). Registered once per process; later calls do nothing.
#include <cstdint>

inline constexpr uint32_t kSextantDriverDisplayNameText = 1001;
inline constexpr uint32_t kSextantDeviceDisplayNameText = 1002;

void RegisterSextantUserTexts();
