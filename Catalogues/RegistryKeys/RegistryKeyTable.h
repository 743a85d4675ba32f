#pragma once
// The process-wide catalogue of documented registry values, by key id.
#include <cstdint>

#include "Catalogues/RegistryKeys/IRegistryKeyElementBase.h"

namespace Zelto::RegistryKeys {

inline constexpr uint64_t kRegistryKeyCount = 159;

// Ids of the values the tray client reads (HKEY_LOCAL_MACHINE, 32-bit view,
// "Zelto\Plenar4\OptoTrak").
inline constexpr uint64_t kDelayAfterArmCommand = 72;  // int, milliseconds
inline constexpr uint64_t kLogToDebugOutput = 73;      // bool
inline constexpr uint64_t kAutoToggleWireless = 74;    // bool

// Fills the catalogue on the first call; later calls, also concurrent ones, return once
// it is filled. Call it before GetRegistryKey.
void BuildRegistryKeyTable();

// The element of the id, owned by the catalogue (null before the build). Raises
// "MRegistryKeyLib.GetRegistryKey:UndefinedKeyId" for an id of kRegistryKeyCount or more.
IRegistryKeyElementBase* GetRegistryKey(uint64_t keyId);

}  // namespace Zelto::RegistryKeys
