#pragma once
// The server process's lock count: every object a client holds keeps the process
// serving; when the last one goes, the module that runs the process is told to end.
//
// Guarantees:
// - Any thread may add or release, several at once.
// - Each time the count comes back to 0 the shutdown event set at that moment (if any)
//   is set exactly once; a count that stays above 0 never sets it.
// - Releasing at 0 is a caller's fault: the count stays 0 and nothing is set.
#include <cstdint>

#include "Platform/Threads/Event.h"

// The new count.
uint32_t CoAddRefServerProcess();
// The new count; 0 for the release that ended the last lock, and for one at 0.
uint32_t CoReleaseServerProcess();
uint32_t ServerProcessLockCount();

// The module's shutdown event (null: none). Not owned; the caller clears it before the
// event goes. A release that reaches 0 sets the event that is installed when it does.
void SetServerProcessShutdownEvent(Platform::Event* event);
