#pragma once
// Reads user texts from the string table of the current resource module.
#include <cstdint>

#include "BasicLib/MString.h"
#include "Platform/Text/StringTable.h"

class MResourceLocale {
 public:
  // The module whose string table is read; none means the program's own module.
  static void SetResourceModule(Platform::ResourceModuleHandle module);
  static Platform::ResourceModuleHandle GetResourceModule();

  // The text of that id, whatever its length. A missing id (or an empty text) raises
  // "MResourceLocale.LoadStringResource:LoadString" with "win32ErrorCode".
  static MString LoadStringResource(uint32_t id);
};
