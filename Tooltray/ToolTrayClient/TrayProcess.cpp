/*
 * Finds a process by comparing program names, and starts a program by path, converting between
 * UTF-8 and MString's UTF-16.
 */
#include "Tooltray/ToolTrayClient/TrayProcess.h"

#include <string>
#include <vector>

#include "Platform/Process/Processes.h"
#include "Platform/Text/Utf.h"

bool IsProcessRunning(const MString& name) {
  for (const int pid : Platform::ListProcessIds()) {
    const std::string program = Platform::ProcessProgramName(pid);
    // Without this skip, an empty `name` would match an unnamed process.
    if (program.empty()) continue;
    if (MString(Platform::Utf8ToUtf16(program)).CompareNoCase(name.GetString()) == 0) return true;
  }
  return false;
}

bool StartProcess(const MString& path) {
  int pid = 0;
  return Platform::StartProgram(Platform::Utf16ToUtf8(path.Str()), {"-s"}, pid) == 0;
}
