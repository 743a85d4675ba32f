#pragma once
// The devices Sextant serves. Its clients show the same names it accepts.
#include <vector>

#include "BasicLib/MString.h"

// "Vela-S", "Vela", "Vela-X".
const std::vector<MString>& OcmmDeviceNames();
