#pragma once
// The connection's requests as one table: how each is called, the class its command
// leaves under, its failure code and what a failed result makes it return. Beside it
// the server's refusals of a connection, and a settings handler that counts its calls.
#include <cstdint>
#include <string>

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

// A refusal's status, the code it gives and the context that follows its text.
struct DenialRow {
  uint32_t status;
  int32_t code;
  std::string context;
};

inline const DenialRow kDenials[] = {
    // Status 1 names the client that holds the server.
    {1, 153615, "($applicationName=\"OCMM Localiser Driver\"$applicationVersion=\"4.7.2.6354\")"},
    {2, 153616, ""},
    {3, 153619, "($protocolVersion=\"2.0\")"},
    {4, 153617, ""},
    {5, 153618, ""},
    {7, 153620, ""},
    {9, 153620, ""},
};

struct SettingsCounter : CorvexSettingsChangeHandler {
  int OnSettingsChange(const CorvexSettings& settings) override {
    ++calls;
    lumeda = settings.LumedaProbe_AL;
    return 0;
  }
  int calls = 0;
  int32_t lumeda = 0;
};

}  // namespace corvex_client_test
