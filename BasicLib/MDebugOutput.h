#pragma once
// Texts meant for a developer's debugger: they go to the program's log at Flow level
// (nowhere when the program has no log, or its severity leaves Flow out).
#include "BasicLib/MString.h"

// Never fails its caller. `file` is the source file, `function` the writing function.
void WriteDebugOutput(const char* file, const char16_t* function, const MString& text) noexcept;
