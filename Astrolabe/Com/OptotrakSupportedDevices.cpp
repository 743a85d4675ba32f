#include "Astrolabe/Com/OptotrakSupportedDevices.h"

#include <string_view>

bool IsOptotrakDeviceSupported(const char16_t* deviceName) {
  const std::u16string_view name = deviceName != nullptr ? std::u16string_view(deviceName) : std::u16string_view();
  for (const char16_t* supported : kOptotrakDeviceNames)
    if (name == supported) return true;
  return false;
}
