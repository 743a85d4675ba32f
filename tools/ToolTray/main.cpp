// The stand-in for NDI's ToolTray application: a real program on a real socket that
// answers the tray client's line protocol, records what it receives, and can be told
// to misbehave. See TrayOptions.h for what it is told and TrayRecord.h for what it
// records.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tools/ToolTray/TrayOptions.h"
#include "tools/ToolTray/TrayRecord.h"
#include "tools/ToolTray/TrayServer.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  tooltray::TrayOptions options;
  std::string message;
  if (!tooltray::ParseTrayOptions(arguments, std::getenv("LOCALISER_TOOLTRAY_SCRIPT"), options, message)) {
    std::fprintf(stderr, "ToolTray: %s\n", message.c_str());
    return 2;
  }
  tooltray::TrayRecord record(options.recordPath);
  record.Write("pid", std::to_string(Platform::CurrentProcessId()));
  for (int i = 0; i < argc; ++i) record.Write("arg", argv[i]);
  if (options.exitAtOnce) {
    record.Write("exit");
    return 0;
  }
  return tooltray::RunTray(options, record);
}
