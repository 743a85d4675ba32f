/*
 * Forwards each trigger property to the client's COM object and turns a failed HRESULT into a
 * raised error chain. The constructor obtains the interface once; after that every accessor passes
 * its own diagnostics location, a member-function pointer and a code word to the shared Get or Set
 * template. The location names the wrapper's method, while the code word names the client's method
 * that failed.
 */
#include "DeviceDriver/ComTriggerPropertiesWrapper.h"

#include "DeviceDriver/ClientCallFailure.h"
#include "BasicLib/MClassNameRegistration.h"

namespace {

constexpr char kClassName[] = "ComTriggerPropertiesWrapper";
// Registers the class name during static initialisation; the variable exists only to make that
// call happen.
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);

using Client = ILocaliserTriggerProperties;

// V is deduced from the member pointer, so the property's type also picks the trace conversion.
// The value is logged only after a successful call, and `line` is the accessor's own line rather
// than one in this template.
template <class V>
V Get(MDiagnosticsLocation& location, const void* self, Client* client, HRESULT (Client::*method)(V*),
      const char16_t* codeWord, int32_t line) {
  location.SetObject(self);
  V value{};
  const HRESULT hr = (client->*method)(&value);
  if (FAILED(hr)) RaiseClientCallFailure(location, self, line, hr, client, Client::kIid, codeWord);
  location.SetLine(line);
  if constexpr (std::is_same_v<V, double>) {
    location.LogTimingPoint(TraceValueOf(value), 0);
  } else {
    // Only the trace is narrowed: a uint32_t of 4294967295 is logged as -1 but returned unchanged.
    location.LogTimingPoint(static_cast<int32_t>(value), 0);
  }
  return value;
}

// The value is logged before the client is called, so the trace shows what was asked for even when
// the client refuses it. V is deduced from both the method and the value, so the two types must
// agree exactly.
template <class V>
void Set(MDiagnosticsLocation& location, const void* self, Client* client, HRESULT (Client::*method)(V), V value,
         const char16_t* codeWord, int32_t line) {
  location.SetObject(self);
  location.SetLine(line);
  if constexpr (std::is_same_v<V, double>) {
    location.LogTimingPoint(TraceValueOf(value), 0);
  } else {
    location.LogTimingPoint(static_cast<int32_t>(value), 0);
  }
  const HRESULT hr = (client->*method)(value);
  if (FAILED(hr)) RaiseClientCallFailure(location, self, line, hr, client, Client::kIid, codeWord);
}

}  // namespace

ComTriggerPropertiesWrapper::ComTriggerPropertiesWrapper(ComPtr<IUnknown> client) {
  static MDiagnosticsLocation location(kClassName, kClassName);
  // When this raises, construction fails and no wrapper exists, so the accessors can use m_client
  // without a null test.
  AttachClient(location, this, client, m_client, u"QueryLocaliserTriggerProperties");
}

double ComTriggerPropertiesWrapper::GetMinTriggerFrequency() {
  // A function-local static is built on the first call and shared by all wrappers, which is why
  // Get sets the object anew each time.
  static MDiagnosticsLocation location(kClassName, "GetMinTriggerFrequency");
  return Get(location, this, m_client.Get(), &Client::GetMinimumTriggerFrequency, u"GetMinimumTriggerFrequency",
             __LINE__);
}

void ComTriggerPropertiesWrapper::SetMinTriggerFrequency(double value) {
  static MDiagnosticsLocation location(kClassName, "SetMinTriggerFrequency");
  Set(location, this, m_client.Get(), &Client::SetMinimumTriggerFrequency, value, u"SetMinimumTriggerFrequency",
      __LINE__);
}

double ComTriggerPropertiesWrapper::GetMaxTriggerFrequency() {
  static MDiagnosticsLocation location(kClassName, "GetMaxTriggerFrequency");
  return Get(location, this, m_client.Get(), &Client::GetMaximumTriggerFrequency, u"GetMaximumTriggerFrequency",
             __LINE__);
}

void ComTriggerPropertiesWrapper::SetMaxTriggerFrequency(double value) {
  static MDiagnosticsLocation location(kClassName, "SetMaxTriggerFrequency");
  Set(location, this, m_client.Get(), &Client::SetMaximumTriggerFrequency, value, u"SetMaximumTriggerFrequency",
      __LINE__);
}

uint32_t ComTriggerPropertiesWrapper::GetMaxReconstructedPositions() {
  static MDiagnosticsLocation location(kClassName, "GetMaxReconstructedPositions");
  // Here V is uint32_t, so the trace takes the integer branch instead of TraceValueOf.
  return Get(location, this, m_client.Get(), &Client::GetMaximumReconstructedPositions,
             u"GetMaximumReconstructedPositions", __LINE__);
}

void ComTriggerPropertiesWrapper::SetMaxReconstructedPositions(uint32_t value) {
  static MDiagnosticsLocation location(kClassName, "SetMaxReconstructedPositions");
  Set(location, this, m_client.Get(), &Client::SetMaximumReconstructedPositions, value,
      u"SetMaximumReconstructedPositions", __LINE__);
}

uint32_t ComTriggerPropertiesWrapper::GetTriggerActiveState() {
  static MDiagnosticsLocation location(kClassName, "GetTriggerActiveState");
  return Get(location, this, m_client.Get(), &Client::GetTriggerActiveState, u"GetTriggerActiveState", __LINE__);
}

void ComTriggerPropertiesWrapper::SetTriggerActiveState(uint32_t value) {
  static MDiagnosticsLocation location(kClassName, "SetTriggerActiveState");
  // The state is passed on as it comes, with no range check; a value the client rejects comes back
  // as a raised error.
  Set(location, this, m_client.Get(), &Client::SetTriggerActiveState, value, u"SetTriggerActiveState", __LINE__);
}

uint32_t ComTriggerPropertiesWrapper::GetMinPulseWidth() {
  static MDiagnosticsLocation location(kClassName, "GetMinPulseWidth");
  return Get(location, this, m_client.Get(), &Client::GetMinimumPulseWidth, u"GetMinimumPulseWidth", __LINE__);
}

void ComTriggerPropertiesWrapper::SetMinPulseWidth(uint32_t value) {
  static MDiagnosticsLocation location(kClassName, "SetMinPulseWidth");
  Set(location, this, m_client.Get(), &Client::SetMinimumPulseWidth, value, u"SetMinimumPulseWidth", __LINE__);
}
