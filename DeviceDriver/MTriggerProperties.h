/*
 * Pairs an abstract set of getters and setters for trigger settings with a value class that keeps
 * them in public fields. Code holding the interface reaches the fields through virtual calls,
 * while code that knows the concrete type can also copy the object or touch the fields directly.
 * No setting is related to another: a minimum frequency above the maximum is stored as given.
 */
#pragma once
// The trigger settings a driver grants its client, seen from the driver.
#include <cstdint>

class ITriggerProperties {
 public:
  // Virtual, so that deleting an implementation through this interface runs the implementation's
  // own destructor.
  virtual ~ITriggerProperties() = default;
  virtual double GetMinTriggerFrequency() = 0;
  virtual void SetMinTriggerFrequency(double value) = 0;
  virtual double GetMaxTriggerFrequency() = 0;
  virtual void SetMaxTriggerFrequency(double value) = 0;
  virtual uint32_t GetMaxReconstructedPositions() = 0;
  virtual void SetMaxReconstructedPositions(uint32_t value) = 0;
  virtual uint32_t GetTriggerActiveState() = 0;
  virtual void SetTriggerActiveState(uint32_t value) = 0;
  virtual uint32_t GetMinPulseWidth() = 0;
  virtual void SetMinPulseWidth(uint32_t value) = 0;
};

// A plain value; reads and writes its fields without checks.
class MTriggerProperties : public ITriggerProperties {
 public:
  MTriggerProperties() = default;
  MTriggerProperties(const MTriggerProperties&) = default;
  MTriggerProperties& operator=(const MTriggerProperties&) = default;
  ~MTriggerProperties() override = default;

  double GetMinTriggerFrequency() override { return MinTriggerFrequency; }
  void SetMinTriggerFrequency(double value) override { MinTriggerFrequency = value; }
  double GetMaxTriggerFrequency() override { return MaxTriggerFrequency; }
  void SetMaxTriggerFrequency(double value) override { MaxTriggerFrequency = value; }
  uint32_t GetMaxReconstructedPositions() override { return MaxReconstructedPositions; }
  void SetMaxReconstructedPositions(uint32_t value) override { MaxReconstructedPositions = value; }
  uint32_t GetTriggerActiveState() override { return TriggerActiveState; }
  void SetTriggerActiveState(uint32_t value) override { TriggerActiveState = value; }
  uint32_t GetMinPulseWidth() override { return MinPulseWidth; }
  void SetMinPulseWidth(uint32_t value) override { MinPulseWidth = value; }

  double MinTriggerFrequency = 0.0;  // Hz
  double MaxTriggerFrequency = 0.0;  // Hz
  uint32_t MaxReconstructedPositions = 0;
  uint32_t TriggerActiveState = 0;
  // Does not start at zero like the other fields, so an object nobody has configured reports 4000.
  uint32_t MinPulseWidth = 4000;
};
