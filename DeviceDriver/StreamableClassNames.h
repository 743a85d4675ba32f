#pragma once
// The class names of the streaming framework, registered at start-up by every unit that
// streams (and so links this one).
#include <span>

std::span<const char* const> StreamableClassNames();
