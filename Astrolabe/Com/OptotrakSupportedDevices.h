#pragma once
// The devices Astrolabe serves: their internal names and the names a client shows, in
// the same order.
#include <array>

inline constexpr std::array<const char16_t*, 2> kOptotrakDeviceNames = {u"Tauro", u"PROCMM"};
inline constexpr std::array<const char16_t*, 2> kOptotrakDisplayNames = {u"Tauro", u"NDI PRO CMM"};

// True for exactly one of the internal names (case-sensitive, the whole text); a null
// name is the empty text. Display names are not device names.
bool IsOptotrakDeviceSupported(const char16_t* deviceName);
