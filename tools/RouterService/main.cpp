// The stand-in for the Ostrel router service: a real program on a real UDP socket that
// answers the router requests, records what it receives, and can be told to
// misbehave. See RouterOptions.h for what it is told and RouterService.h for what it
// answers and records.
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Process/Processes.h"
#include "tools/RouterService/RouterOptions.h"
#include "tools/RouterService/RouterService.h"
#include "tools/ToolTray/TrayRecord.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  routerservice::RouterOptions options;
  std::string message;
  if (!routerservice::ParseRouterOptions(arguments, options, message)) {
    std::fprintf(stderr, "RouterService: %s\n", message.c_str());
    return 2;
  }
  tooltray::TrayRecord record(options.recordPath);
  record.Write("pid", std::to_string(Platform::CurrentProcessId()));
  return routerservice::RunRouterService(options, record);
}
