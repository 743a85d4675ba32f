#include "Catalogues/RegistryKeys/RegistryKeyTable.h"

#include <array>
#include <memory>
#include <mutex>

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"
#include "Catalogues/RegistryKeys/MRegistryKeyElementBase.h"

namespace Zelto::RegistryKeys {
namespace {

constexpr char kModuleName[] = "MRegistryKeyLib";
[[maybe_unused]] const bool g_moduleNameRegistered = RegisterClassName(kModuleName);

// Empty until the first build; the elements go at process exit.
std::array<std::unique_ptr<MRegistryKeyElementBase>, kRegistryKeyCount> g_table;
std::once_flag g_built;

// A row of the system's own: company "Zelto", below "Software\Wow6432Node", read
// without creating keys, access mode 0, its own id as group.
void AddRow(uint64_t id, uint32_t hive, const char16_t* subKey, const char16_t* valueName, uint64_t valueType,
            const char16_t* description) {
  g_table[id] = std::make_unique<MRegistryKeyElementBase>(hive, subKey, valueName, valueType, 0, description, false,
                                                          id, u"Zelto", true);
}

void Build() {
  // Ids this system does not use still hold an element, so that every id below the
  // count answers. They name nothing that exists and are written only when forced.
  for (uint64_t id = 0; id < kRegistryKeyCount; ++id) {
    MString valueName;
    valueName.Format(u"UnusedKey%03u", static_cast<unsigned>(id));
    g_table[id] = std::make_unique<MRegistryKeyElementBase>(kHiveLocalMachine, u"Plenar4\\Unused", valueName,
                                                            kValueText, kAccessForcedWritesOnly,
                                                            u"Unused key id.", false, id, u"Zelto", true);
  }
  AddRow(kDelayAfterArmCommand, kHiveLocalMachine, u"Plenar4\\OptoTrak", u"DelayAfterArmCommand", kValueInt,
         u"OptoTrak: DelayAfterArmCommand.");
  AddRow(kLogToDebugOutput, kHiveLocalMachine, u"Plenar4\\OptoTrak", u"LogToDebugOutput", kValueBool,
         u"OptoTrak: LogToDebugOutput.");
  AddRow(kAutoToggleWireless, kHiveLocalMachine, u"Plenar4\\OptoTrak", u"autoToggleWireless", kValueBool,
         u"OptoTrak: autoToggleWireless.");
}

}  // namespace

void BuildRegistryKeyTable() { std::call_once(g_built, Build); }

IRegistryKeyElementBase* GetRegistryKey(uint64_t keyId) {
  static MDiagnosticsLocation location(kModuleName, "GetRegistryKey");
  if (keyId >= kRegistryKeyCount) RaiseRootError(location, nullptr, __LINE__, u"UndefinedKeyId");
  return g_table[keyId].get();
}

}  // namespace Zelto::RegistryKeys
