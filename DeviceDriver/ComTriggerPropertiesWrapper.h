#pragma once
// Presents the client's trigger-properties object as ITriggerProperties; every failed
// call becomes an MException. Lives for one COM Initialise call.
#include "Platform/Com/Com.h"
#include "DeviceDriver/LocaliserClientInterfaces.h"
#include "DeviceDriver/MTriggerProperties.h"

class ComTriggerPropertiesWrapper : public ITriggerProperties {
 public:
  // Raises "ArgumentNull" for a null object and a chain ending in
  // "QueryLocaliserTriggerProperties" when it lacks the interface.
  explicit ComTriggerPropertiesWrapper(ComPtr<IUnknown> client);
  ~ComTriggerPropertiesWrapper() override = default;
  ComTriggerPropertiesWrapper(const ComTriggerPropertiesWrapper&) = delete;
  ComTriggerPropertiesWrapper& operator=(const ComTriggerPropertiesWrapper&) = delete;

  double GetMinTriggerFrequency() override;
  void SetMinTriggerFrequency(double value) override;
  double GetMaxTriggerFrequency() override;
  void SetMaxTriggerFrequency(double value) override;
  uint32_t GetMaxReconstructedPositions() override;
  void SetMaxReconstructedPositions(uint32_t value) override;
  uint32_t GetTriggerActiveState() override;
  void SetTriggerActiveState(uint32_t value) override;
  uint32_t GetMinPulseWidth() override;
  void SetMinPulseWidth(uint32_t value) override;

 private:
  ComPtr<ILocaliserTriggerProperties> m_client;
};
