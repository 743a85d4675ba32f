#pragma once
// What the Corvex connection calls back when the server reports something on its own.
// Handlers are held by bare pointer: the connection never owns or deletes one. Each is
// called on the thread that runs CorvexTCPConnection::HandleEvents (or a request's
// wait), and may register or unregister handlers, pump events and start requests from
// there. Results are ignored.
#include <cstdint>

#include "CorvexLib/Messages/KMessageCorvex.h"

class CorvexSettings;
class CorvexHardwareConfiguration;

class CorvexStateChangeHandler {
 public:
  virtual int OnStateChange(uint32_t state) = 0;

 protected:
  ~CorvexStateChangeHandler() = default;
};

class CorvexSettingsChangeHandler {
 public:
  virtual int OnSettingsChange(const CorvexSettings& settings) = 0;

 protected:
  ~CorvexSettingsChangeHandler() = default;
};

class CorvexHardwareConfigChangeHandler {
 public:
  // The configuration lives only for the call.
  virtual int OnHardwareConfigurationChanged(const CorvexHardwareConfiguration& configuration) = 0;

 protected:
  ~CorvexHardwareConfigChangeHandler() = default;
};

class CorvexButtonEventHandler {
 public:
  virtual int OnButtonEvent(uint32_t event) = 0;

 protected:
  ~CorvexButtonEventHandler() = default;
};

class CorvexCycleHandler {
 public:
  using Values = KMessageCorvexServer2CorvexClient_cycle::Values;
  // The values live only for the call; an entry is null for a record without value.
  virtual int OnCycle(uint32_t group, const Values& values) = 0;

 protected:
  ~CorvexCycleHandler() = default;
};

class CorvexErrorHandler {
 public:
  // The cause is on the calling thread's error chain.
  virtual int OnError() = 0;

 protected:
  ~CorvexErrorHandler() = default;
};
