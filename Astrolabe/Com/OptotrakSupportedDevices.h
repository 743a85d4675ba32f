#pragma once
// The devices Astrolabe serves: their internal names, which IsDeviceSupported accepts,
// and the names a client shows, in the same order.
#include <vector>

#include "BasicLib/MString.h"

// "Tauro", "PROCMM".
const std::vector<MString>& OptotrakDeviceNames();
// "Tauro", "NDI PRO CMM".
const std::vector<MString>& OptotrakDisplayNames();
