#pragma once
// Finding and starting the tray application's process.
#include "BasicLib/MString.h"

// Whether a process runs a program file of that name (without folder), letters
// compared without regard to case. Processes that have ended but are not yet reaped,
// and those this process may not inspect, do not count.
bool IsProcessRunning(const MString& name);

// Starts the program at `path` with the single argument "-s", inheriting the
// environment and the current folder; the program is run, never a shell. True when
// the process was created. It is not waited for; when it ends it is reaped.
bool StartProcess(const MString& path);
