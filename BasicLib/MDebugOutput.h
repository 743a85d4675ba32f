#pragma once
// Texts written to the program's log outside the error chains: a developer's debugger
// text at Flow level, and a Warning a user should see (nowhere when the program has no
// log, or its severity leaves the level out).
#include "BasicLib/MString.h"

// Never fails its caller. `file` is the source file, `function` the writing function.
void WriteDebugOutput(const char* file, const char16_t* function, const MString& text) noexcept;

// A Warning record of `function` at `file` and `line`: something the code went on past
// that nothing else would tell of (a file read in an encoding it did not declare, a
// folder that could not be synced). Never fails its caller.
void WriteWarningRecord(const char* file, int line, const char16_t* function, const MString& text) noexcept;
