#pragma once

// Cuts every COM client off the driver's COM object.
class IDeviceDriverDisconnector {
 public:
  virtual ~IDeviceDriverDisconnector() = default;
  virtual void Disconnect() = 0;
};
