#pragma once
// Probe button events and the interfaces through which they, and the tactile scan-line
// events made from them, travel.
#include <cstdint>

// The kinds of button event, as the `Event` field of MButtonEvent holds them.
struct ButtonEvent {
  enum : int32_t {
    Down = 0,
    ShortUp = 1,
    LongDown = 2,
    LongUp = 3,
    DoubleDown = 4,
    DoubleUp = 5,
  };
  static constexpr int32_t kKindCount = 6;
};

// `T` is the payload: an opaque pointer in Sextant, a sampled tool cycle in Astrolabe.
template <class T>
struct MButtonEvent {
  int32_t Event;  // a ButtonEvent value
  T Data;
  uint8_t ButtonId;
};

template <class T>
class IButtonEventConsumer {
 public:
  virtual void OnButtonEvent(const MButtonEvent<T>& event) = 0;

 protected:
  ~IButtonEventConsumer() = default;
};

class IMeasurementEventConsumer {
 public:
  virtual void OnStartTactileScanning() = 0;
  virtual void OnStopTactileScanning() = 0;

 protected:
  ~IMeasurementEventConsumer() = default;
};

template <class T>
class IButtonEventDispatch {
 public:
  virtual bool EnableAllButtonEvents(bool enable) = 0;
  virtual bool EnableButtonEvent(uint8_t button, int32_t eventKind, bool enable) = 0;
  // Null disconnects.
  virtual void SetButtonEventConsumer(IButtonEventConsumer<T>* consumer) = 0;

 protected:
  ~IButtonEventDispatch() = default;
};

class IMeasurementEventHelper {
 public:
  virtual void InitializeTactileMeasurement(bool tactile, IMeasurementEventConsumer* consumer) = 0;
  virtual bool IsTactileMeasurement() = 0;
  virtual bool IsScanLineActive() = 0;
  virtual uint32_t IncrementCycleIndex() = 0;
  virtual uint32_t GetCycleIndex() = 0;
  virtual uint32_t& GetGrouping() = 0;

 protected:
  ~IMeasurementEventHelper() = default;
};
