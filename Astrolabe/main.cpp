// Astrolabe's program: the COM server of the Tauro tracker's driver.
#include <string>
#include <vector>

#include "Astrolabe/Com/CAstrolabeModule.h"
#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MString.h"
#include "LocaliserShell/ServerModule.h"

int main(int argc, char** argv) {
  static CAstrolabeModule module;
  MString program;
  if (!GetModuleFilePath(program)) program = MString(argc > 0 ? argv[0] : "");
  return ExitStatusOf(module.Main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), program.Str()));
}
