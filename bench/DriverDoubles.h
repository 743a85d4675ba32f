#pragma once
// What a benchmark gives a driver in place of its COM object: an event sender that
// only counts errors, and a disconnector that does nothing.
#include <atomic>

#include "DeviceDriver/IDeviceDriverDisconnector.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"

namespace bench {

class QuietSender : public IDeviceDriverEventSender {
 public:
  void SendButtonEvent(uint8_t, uint32_t) override {}
  void SendError(const MException&) override { errors.fetch_add(1, std::memory_order_relaxed); }
  bool SendStatusMessage(const MString&) override { return true; }
  void SendStateChange(uint32_t) override {}
  void SendMeasurementEvent(uint32_t, uint32_t) override {}
  void SendDeviceChange(const MString&, const MString&) override {}
  std::atomic<int> errors{0};
};

class NoDisconnector : public IDeviceDriverDisconnector {
 public:
  void Disconnect() override {}
};

}  // namespace bench
