#pragma once
// Interface identifiers that start-up code takes from fixed texts.
#include "Platform/Com/Com.h"

// The identifier of the COM server's event hooking.
inline constexpr const char16_t* kEventHookingIidText = u"E0CCFE5F-CDE1-3826-9731-DA58CE8C7064";

// Converts the unbraced text with the system's string-to-UUID conversion. When that
// fails, two lines go to the debugger output (standard error here) and the answer is
// whatever the conversion left: GUID_NULL.
GUID GuidFromString(const char16_t* text);

// The static identifier that the COM server's event hooking refers to, filled from
// kEventHookingIidText by a start-up step before the program's entry runs.
const GUID& EventHookingIid();
