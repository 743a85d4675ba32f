// Sextant's program: the COM server of the Vela-S, Vela and Vela-X driver.
#include <string>
#include <vector>

#include "BasicLib/MModuleVersion.h"
#include "BasicLib/MString.h"
#include "LocaliserShell/ServerModule.h"
#include "Sextant/Com/CSextantModule.h"

int main(int argc, char** argv) {
  static CSextantModule module;
  MString program;
  if (!GetModuleFilePath(program)) program = MString(argc > 0 ? argv[0] : "");
  return ExitStatusOf(module.Main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), program.Str()));
}
