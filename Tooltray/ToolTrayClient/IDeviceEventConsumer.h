#pragma once
// What the tray client tells its driver: the tray's tool list or tracker information is
// complete and the device properties should be gathered again.
class IDeviceEventConsumer {
 public:
  virtual ~IDeviceEventConsumer() = default;
  // Called on the thread that is processing the tray's lines (see CToolTrayClient).
  virtual void GatherDeviceProperties() = 0;
};
