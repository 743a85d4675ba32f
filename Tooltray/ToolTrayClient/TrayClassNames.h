#pragma once
// The class names Astrolabe registers at start-up for the tray client, its process
// services and the streaming and settings framework it uses. Registered by the static
// initialiser of this unit, which every tray client links (see Stopwatch.cpp).
#include <span>

std::span<const char* const> TrayClassNames();
