#pragma once
// What a driver tells its clients; the COM driver class of each program implements it
// by firing the COM event of the same meaning, synchronously, on the calling thread.
#include <cstdint>

#include "BasicLib/MString.h"

class MException;

class IDeviceDriverEventSender {
 public:
  virtual void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) = 0;
  virtual void SendError(const MException& exception) = 0;
  // True exactly when at least one connected client sink accepted the text; false when
  // none did or none is connected.
  virtual bool SendStatusMessage(const MString& text) = 0;
  virtual void SendStateChange(uint32_t localiserState) = 0;
  virtual void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) = 0;
  virtual void SendDeviceChange(const MString& deviceName, const MString& propertyDocument) = 0;

 protected:
  ~IDeviceDriverEventSender() = default;
};
