#pragma once
// The COM interfaces both drivers present to a measuring application, and the ones
// the application presents to a driver. Identifiers, slot order and argument types
// are fixed; the client side defines them the same way.
#include <cstddef>
#include <cstdint>

#include "Platform/Com/Com.h"
#include "Platform/Com/ComEvents.h"
#include "Platform/Com/ComSafeArray.h"

// ---- outgoing events ----

// The dispatch interface of the driver events; sinks answer it by IDispatch.
// {8D53D5FA-9C63-41A2-A46F-0777EB4B9A5F}
constexpr IID kIidLocaliserDriverEvents{0x8D53D5FA, 0x9C63, 0x41A2, {0xA4, 0x6F, 0x07, 0x77, 0xEB, 0x4B, 0x9A, 0x5F}};
// The second connection point of a driver object: advise is accepted, nothing is fired.
// {9BFBBC02-EFF1-101A-84ED-00AA00341D07}
constexpr IID kIidPropertyNotifySink{0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

enum LocaliserDriverEventId : DISPID {
  kDispIdOnButtonEvent = 1,       // VT_UI1 button id, VT_I4 ButtonEvent
  kDispIdOnError = 2,             // BSTR errorMessage, BSTR exceptionChain
  kDispIdOnStatusMessage = 3,     // BSTR statusMessage
  kDispIdOnStateChange = 4,       // VT_I4 LocaliserState
  kDispIdOnMeasurementEvent = 5,  // VT_I4 MeasurementEvent, VT_UI4 cycle index
  kDispIdOnDeviceChange = 6,      // BSTR deviceName, BSTR descriptionXml
};

enum LocaliserState : int32_t {
  kLocaliserDisconnected = 0,
  kLocaliserIdle = 1,
  kLocaliserBusy = 2,
  kLocaliserRunning = 3,
  kLocaliserInterrupted = 4,
  kLocaliserError = 5,
};

// ---- client records of the latest sample ----

// Twelve doubles (a frame) and its status word; 104 bytes with the padding.
struct LocaliserFrameRecord {
  double Values[12];
  uint32_t Status;
  uint32_t Padding;
};
static_assert(sizeof(LocaliserFrameRecord) == 104);

// One value and its status word; 16 bytes with the padding.
struct LocaliserValueRecord {
  double Value;
  uint32_t Status;
  uint32_t Padding;
};
static_assert(sizeof(LocaliserValueRecord) == 16);

// ---- the application's objects ----

class ILocaliser : public IUnknown {
 public:
  // {22D3F403-B895-3EB6-9EAD-618F15B54B48}
  static constexpr IID kIid{0x22D3F403, 0xB895, 0x3EB6, {0x9E, 0xAD, 0x61, 0x8F, 0x15, 0xB5, 0x4B, 0x48}};

  // The consumer may be null (no cycles wanted).
  virtual HRESULT GetLocaliserCycleConsumer(IUnknown** consumer) = 0;
  // Never called by the drivers.
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT GetExpectedTriggerFrequency(double* frequency) = 0;

 protected:
  ~ILocaliser() = default;
};

// ---- the driver object ----

class IDeviceDriverSupportedDevices : public IUnknown {
 public:
  // {8F6D1F87-340A-4099-AEB7-5C123B0FE432}
  static constexpr IID kIid{0x8F6D1F87, 0x340A, 0x4099, {0xAE, 0xB7, 0x5C, 0x12, 0x3B, 0x0F, 0xE4, 0x32}};

  virtual HRESULT GetSupportedDevices(SAFEARRAY** deviceNames, SAFEARRAY** displayNames) = 0;
  virtual HRESULT IsDeviceSupported(BSTR deviceName, int32_t* supported) = 0;

 protected:
  ~IDeviceDriverSupportedDevices() = default;
};

class ILocaliserDriverControl : public IDeviceDriverSupportedDevices {
 public:
  // {0709EC04-3260-4B6B-B58F-DA58A4055821}
  static constexpr IID kIid{0x0709EC04, 0x3260, 0x4B6B, {0xB5, 0x8F, 0xDA, 0x58, 0xA4, 0x05, 0x58, 0x21}};

  virtual HRESULT GetReservedText(BSTR* text) = 0;
  virtual HRESULT SetLocale(BSTR culture) = 0;
  virtual HRESULT GetState(int32_t* state) = 0;
  virtual HRESULT Connect() = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT GetProperties(BSTR* propertiesXml) = 0;
  virtual HRESULT GetToolStatus(uint32_t* toolStatus) = 0;
  virtual HRESULT CreateCalibrationHandle(IUnknown** handle) = 0;
  virtual HRESULT Initialise(BSTR measurementSettings, BSTR measurementEventSettings, IUnknown* triggerProperties,
                             ILocaliser* localiser) = 0;
  virtual HRESULT Disable() = 0;
  virtual HRESULT Resume() = 0;

 protected:
  ~ILocaliserDriverControl() = default;
};

class ILocaliserDriverData : public IUnknown {
 public:
  // {6CAEC422-76F4-3266-9D42-E30C710B7A0A}
  static constexpr IID kIid{0x6CAEC422, 0x76F4, 0x3266, {0x9D, 0x42, 0xE3, 0x0C, 0x71, 0x0B, 0x7A, 0x0A}};

  virtual HRESULT GetLatestData(LocaliserFrameRecord* latest1, LocaliserValueRecord* latestValue,
                                LocaliserFrameRecord* latest2, uint32_t capacity, uint32_t* count,
                                LocaliserValueRecord* extraValues) = 0;

 protected:
  ~ILocaliserDriverData() = default;
};

// ---- the calibration handle ----

// What every calibration handle answers besides its driver's own handle interface.
class ILocaliserCalibrationHandle : public IUnknown {
 public:
  // {E9731A13-7504-31D1-92B0-C92432857EDE}
  static constexpr IID kIid{0xE9731A13, 0x7504, 0x31D1, {0x92, 0xB0, 0xC9, 0x24, 0x32, 0x85, 0x7E, 0xDE}};

  virtual HRESULT IsValid(int32_t* valid) = 0;
  virtual HRESULT IsActive(int32_t* active) = 0;
  // Never succeeds and never writes `state`.
  virtual HRESULT GetLocaliserState(int32_t* state) = 0;

 protected:
  ~ILocaliserCalibrationHandle() = default;
};

// Within the process only: the identity of a calibration handle object, which its
// driver keeps as the holder of the calibration block. Identities are never reused,
// so a new handle can never pass for a released one.
class ICalibrationHandleIdentity : public IUnknown {
 public:
  static constexpr IID kIid{0x6A1F3C52, 0x0B7E, 0x4C11, {0x9D, 0x23, 0x5E, 0x40, 0x7A, 0x12, 0xC8, 0x37}};

  // Never 0.
  virtual uint64_t HandleIdentity() = 0;

 protected:
  ~ICalibrationHandleIdentity() = default;
};
