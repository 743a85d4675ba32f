#pragma once
// The connection's requests as one table: how each is called, the class its command
// leaves under, its failure code and what a failed result makes it return.
#include <cstdint>

#include "CorvexLib/Client/CorvexTCPConnection.h"

namespace corvex_client_test {

struct RequestRow {
  const char* name;
  int (*call)(CorvexTCPConnection&);
  uint16_t sentClass;
  int32_t failure;
  // What a failed result makes the request return.
  int32_t onFailedResult;
};

inline const CorvexSettings& DefaultSettings() {
  static const CorvexSettings settings;
  return settings;
}

inline const RequestRow kRequests[] = {
    {"start", [](CorvexTCPConnection& c) { return c.StartMeasurement(); }, 1564, 153708, 153708},
    {"stop", [](CorvexTCPConnection& c) { return c.StopMeasurement(); }, 1566, 153712, 0},
    {"trigger", [](CorvexTCPConnection& c) { return c.Trigger(); }, 1565, 153710, 0},
    {"resume", [](CorvexTCPConnection& c) { return c.Resume(); }, 1567, 153714, 153714},
    {"settings", [](CorvexTCPConnection& c) { return c.SetSettingsSynchronously(DefaultSettings()); }, 1569, 153734,
     153734},
};

}  // namespace corvex_client_test
