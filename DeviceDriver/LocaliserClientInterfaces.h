#pragma once
// The measuring client's COM interfaces that a driver calls back into. The client
// implements them; only the identifiers, the method order and the argument types are
// fixed.
#include <cstdint>

#include "Platform/Com/Com.h"
#include "DeviceDriver/MCycleSamplingTool.h"

class ILocaliserTriggerProperties : public IUnknown {
 public:
  // {7C408618-A1CD-4956-99FA-CBEA01D5C2F3}
  static constexpr IID kIid{0x7C408618, 0xA1CD, 0x4956, {0x99, 0xFA, 0xCB, 0xEA, 0x01, 0xD5, 0xC2, 0xF3}};

  virtual HRESULT GetMinimumTriggerFrequency(double* out) = 0;
  virtual HRESULT SetMinimumTriggerFrequency(double value) = 0;
  virtual HRESULT GetMaximumTriggerFrequency(double* out) = 0;
  virtual HRESULT SetMaximumTriggerFrequency(double value) = 0;
  virtual HRESULT GetMaximumReconstructedPositions(uint32_t* out) = 0;
  virtual HRESULT SetMaximumReconstructedPositions(uint32_t value) = 0;
  virtual HRESULT GetTriggerActiveState(uint32_t* out) = 0;
  virtual HRESULT SetTriggerActiveState(uint32_t value) = 0;
  virtual HRESULT GetMinimumPulseWidth(uint32_t* out) = 0;
  virtual HRESULT SetMinimumPulseWidth(uint32_t value) = 0;

 protected:
  ~ILocaliserTriggerProperties() = default;
};

class ILocaliserCycleConsumer : public IUnknown {
 public:
  // {4B39159E-A1C7-464F-A0FB-DBF46047404C}
  static constexpr IID kIid{0x4B39159E, 0xA1C7, 0x464F, {0xA0, 0xFB, 0xDB, 0xF4, 0x60, 0x47, 0x40, 0x4C}};

  virtual HRESULT SignalStartAdding() = 0;
  virtual HRESULT SignalFinishAdding() = 0;
  // The record lives only for the call; the client copies what it keeps.
  virtual HRESULT AddCycle(const ClientCycleRecord* cycle) = 0;

 protected:
  ~ILocaliserCycleConsumer() = default;
};
