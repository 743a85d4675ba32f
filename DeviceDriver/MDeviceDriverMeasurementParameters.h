#pragma once
// The parameter object that carries Initialise's inputs through the driver's change to
// Ready and brings the driver's chosen trigger properties back.
#include <memory>

#include "DeviceDriver/MCycleSamplingTool.h"
#include "BasicLib/MString.h"
#include "DeviceDriver/MTriggerProperties.h"

// Base of every parameter object that travels with a state change.
class IStateChangeParameters {
 public:
  virtual ~IStateChangeParameters() = default;
};

class MDeviceDriverMeasurementParameters : public IStateChangeParameters {
 public:
  MDeviceDriverMeasurementParameters(const MString& measurementSettings, const MString& measurementEventSettings,
                                     double expectedTriggerFrequency, std::unique_ptr<ICycleConsumer> cycleConsumer)
      : MeasurementSettings(measurementSettings),
        MeasurementEventSettings(measurementEventSettings),
        ExpectedTriggerFrequency(expectedTriggerFrequency),
        CycleConsumer(std::move(cycleConsumer)) {}

  MString GetMeasurementSettings() const { return MeasurementSettings; }
  MString GetMeasurementEventSettings() const { return MeasurementEventSettings; }
  double GetExpectedTriggerFrequency() const { return ExpectedTriggerFrequency; }
  // The driver owns the consumer from here on; a second call yields an empty pointer.
  std::unique_ptr<ICycleConsumer> ReleaseCycleConsumer() { return std::move(CycleConsumer); }
  MTriggerProperties GetTriggerProperties() const { return TriggerProperties; }
  void SetTriggerProperties(MTriggerProperties properties) { TriggerProperties = properties; }

  MString MeasurementSettings;       // XML text
  MString MeasurementEventSettings;  // XML text
  double ExpectedTriggerFrequency;   // Hz
  MTriggerProperties TriggerProperties;
  std::unique_ptr<ICycleConsumer> CycleConsumer;
};
