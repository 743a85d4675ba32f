#pragma once
// What the tray client's source files share: its class name for diagnostics, timing
// points, its throws and the catalogue values it reads. Included by this folder only.
#include <cstdint>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MString.h"
#include "Catalogues/RegistryKeys/RegistryKeyTable.h"
#include "Tooltray/TCPCommunication/CExceptionTooltray.h"

namespace ToolTrayClient {

inline constexpr char kClientClassName[] = "CToolTrayClient";

// A timing point of `object` at the location, with the call's main argument.
inline void PostTimingPoint(MDiagnosticsLocation& location, const void* object, int32_t value) {
  location.SetObject(object);
  location.LogTimingPoint(value, 0);
}

[[noreturn]] inline void ThrowTrayError(int32_t line, const MString& message,
                                        const MString& errorName = MString(u"TooltrayError")) {
  throw CExceptionTooltray(kToolTrayClientModule, line, message, errorName);
}

// The catalogue's value of the id, or the default when it cannot be read.
template <class T>
T ReadCatalogueValue(uint64_t keyId, T defaultValue) {
  Zelto::RegistryKeys::BuildRegistryKeyTable();
  T value = defaultValue;
  if (const auto* key = Zelto::RegistryKeys::GetRegistryKey(keyId)) (void)key->GetValue(value, defaultValue);
  return value;
}

}  // namespace ToolTrayClient
