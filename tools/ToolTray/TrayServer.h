#pragma once
// The stand-in tray's one thread: listens on 127.0.0.1, serves one client at a time,
// answers its commands, streams poses and misbehaves as told.
#include "tools/ToolTray/TrayOptions.h"
#include "tools/ToolTray/TrayRecord.h"

namespace tooltray {

// Runs until the lifetime ends (for ever without one); the process exit code.
int RunTray(const TrayOptions& options, TrayRecord& record);

}  // namespace tooltray
