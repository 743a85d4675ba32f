#pragma once
// Presents the client's cycle consumer as ICycleConsumerSamplingTool; every failed call
// becomes an MException. Push and pop never reach the client.
#include <memory>

#include "Platform/Com/Com.h"
#include "DeviceDriver/LocaliserClientInterfaces.h"
#include "DeviceDriver/MCycleSamplingTool.h"

class MCycleConsumerSamplingToolWrapper : public ICycleConsumerSamplingTool {
 public:
  // Empty for a null object, otherwise a new wrapper over it.
  static std::unique_ptr<ICycleConsumer> Create(ComPtr<IUnknown> client);

  // Raises "ArgumentNull" for a null object and a chain ending in "QueryCycleConsumer"
  // when it lacks the interface.
  explicit MCycleConsumerSamplingToolWrapper(ComPtr<IUnknown> client);
  ~MCycleConsumerSamplingToolWrapper() override;
  MCycleConsumerSamplingToolWrapper(const MCycleConsumerSamplingToolWrapper&) = delete;
  MCycleConsumerSamplingToolWrapper& operator=(const MCycleConsumerSamplingToolWrapper&) = delete;

  void OnMeasurementStart() override;
  void OnMeasurementEnd() override;
  void ProgressiveSamplingManifoldPush() override;
  void ProgressiveSamplingManifoldPop() override;
  void OnCycleSamplingTool(const MCycleSamplingTool& cycle) override;

 private:
  ComPtr<ILocaliserCycleConsumer> m_client;
};
