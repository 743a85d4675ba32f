/*
 * Keeps one table of names, registers its entries during static initialisation and hands out the
 * same table as a span that stays valid for the whole run.
 */
#include "Tooltray/ToolTrayClient/TrayClassNames.h"

#include "BasicLib/MClassNameRegistration.h"
#include "DeviceDriver/StreamableClassNames.h"

namespace {

// The streaming framework's own names come with StreamableClassNames().
constexpr const char* kNames[] = {"GetFileInfoFromExe",  "RegistryStreamBase",  "RegistryInputStream",
                                  "RegistryOutputStream", "RootProcessRoutines", "MStaticSettingsBase",
                                  "MLocalizerStaticSettingsBase", "CToolTrayClient"};

bool RegisterAll() {
  for (const char* name : kNames) RegisterClassName(name);
  // The call is made for its effect; the result merely gives g_registered a value.
  return !StreamableClassNames().empty();
}

[[maybe_unused]] const bool g_registered = RegisterAll();

}  // namespace

std::span<const char* const> TrayClassNames() { return kNames; }
