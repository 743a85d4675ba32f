/*
 * Turns driver events into late-bound COM calls and hands out the connection points where clients
 * register for them. A send packs its values into a VARIANT array in reverse parameter order and
 * passes it with its own diagnostics location to FireAt, which invokes the sinks in turn and drops
 * those that fail. The sender works on a sink list it only references; ShellConnectionPoints holds
 * such a list and exposes it to clients through Find and Advise, so an Advise there decides who
 * the next send reaches.
 */
#include "LocaliserShell/DriverEventSender.h"

#include <new>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"

namespace {

// The most arguments an event carries.
constexpr uint32_t kMostArguments = 2;

// Callers cast unsigned codes to int32_t first, so the bits survive but a code above 0x7FFFFFFF
// shows as negative: 0xFFFFFFFF reaches the sink as -1.
VARIANT Integer(VARTYPE type, int32_t value) {
  VARIANT variant;
  variant.vt = type;
  variant.lVal = value;
  return variant;
}

// Owns the BSTR arguments of one event.
class TextArgument {
 public:
  explicit TextArgument(const MString& text) {
    m_variant.vt = VT_BSTR;
    // The length is passed explicitly, so the text is not cut at an embedded null character.
    m_variant.bstrVal = SysAllocStringLen(text.Str().data(), static_cast<uint32_t>(text.Str().size()));
    // An empty text still yields a non-null BSTR, so null here means that the allocation failed.
    if (m_variant.bstrVal == nullptr) throw std::bad_alloc();
  }
  ~TextArgument() { (void)VariantClear(&m_variant); }
  // A copy would hold the same BSTR and free it a second time.
  TextArgument(const TextArgument&) = delete;
  TextArgument& operator=(const TextArgument&) = delete;
  // Copying the result into an argument array copies only the string pointer, so this object must
  // outlive the send that uses the array.
  const VARIANT& Get() const { return m_variant; }

 private:
  VARIANT m_variant;
};

}  // namespace

LocaliserEventSender::LocaliserEventSender(const LocaliserShellIdentity& identity, ComConnectionPointSinks& sinks,
                                           ISpontaneousErrorHandler* errorHandler)
    : m_sinks(sinks),
      m_errorHandler(errorHandler),
      m_buttonEvent(identity.driverClassName, "SendButtonEvent"),
      m_error(identity.driverClassName, "SendError"),
      m_stateChange(identity.driverClassName, "SendStateChange"),
      m_measurementEvent(identity.driverClassName, "SendMeasurementEvent"),
      m_deviceChange(identity.driverClassName, "SendDeviceChange"),
      m_statusMessage(identity.driverClassName, "SendStatusMessage") {}

// Sinks that fail here are logged under the status message location, whatever the event id.
size_t LocaliserEventSender::Fire(DISPID id, VARIANT* arguments, uint32_t count) {
  return FireAt(&m_statusMessage, id, arguments, count);
}

size_t LocaliserEventSender::FireAt(MDiagnosticsLocation* location, DISPID id, VARIANT* arguments, uint32_t count) {
  // No event has more arguments; a sink must never be told of more than were copied.
  if (count > kMostArguments) return 0;
  size_t delivered = 0;
  m_sinks.ForEach([&](uint32_t cookie, IUnknown* sink) {
    ComPtr<IDispatch> dispatch;
    // A failed query skips the block below and ends in the same dismissal as a failed Invoke.
    HRESULT hr = ComPtr<IUnknown>(sink).As(dispatch);
    if (SUCCEEDED(hr)) {
      // Each sink gets arguments of its own, so one that changes them cannot change
      // what the next one receives.
      VARIANT own[kMostArguments];
      for (uint32_t i = 0; i < count; ++i) own[i] = arguments[i];
      // With no named arguments the sink matches by position, the last parameter at index 0.
      DISPPARAMS parameters{own, nullptr, count, 0};
      VARIANT result;
      // No EXCEPINFO or argument-error index is requested, so the HRESULT is all that is known of
      // a failure.
      hr = dispatch->Invoke(id, GUID_NULL, kInvokeLocale, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
      (void)VariantClear(&result);
      if (SUCCEEDED(hr)) {
        ++delivered;
        // Leaves only the lambda; whatever follows it is for failed sinks.
        return;
      }
    }
    DismissError(*location, this, __LINE__, MException(MErrorCom(hr)));
    // Only this sink: another thread may have unadvised it meanwhile and its cookie may
    // name a newcomer by now.
    (void)m_sinks.Unadvise(cookie, sink);
  });
  return delivered;
}

void LocaliserEventSender::SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) {
  MDiagnosticsObjectScope scope(m_buttonEvent, this);
  // SendButtonEvent(3, 1) puts 1 at index 0 and 3 at index 1, so the handler reads button 3 first,
  // then event 1.
  VARIANT arguments[2] = {Integer(VT_I4, static_cast<int32_t>(buttonEvent)), VARIANT{}};
  arguments[1].vt = VT_UI1;
  arguments[1].bVal = buttonId;
  FireAt(&m_buttonEvent, kDispIdOnButtonEvent, arguments, 2);
}

void LocaliserEventSender::SendError(const MException& exception) {
  MDiagnosticsObjectScope scope(m_error, this);
  // Runs before formatting and delivery, so the handler hears of the error even when no sink is
  // advised.
  if (m_errorHandler != nullptr) m_errorHandler->OnSpontaneousError(exception);
  MString document;
  const MString message = MErrorFormatter::GetInstance().Format(exception, nullptr, &document);
  TextArgument chain(document);
  TextArgument text(message);
  VARIANT arguments[2] = {chain.Get(), text.Get()};
  FireAt(&m_error, kDispIdOnError, arguments, 2);
}

bool LocaliserEventSender::SendStatusMessage(const MString& text) {
  TextArgument argument(text);
  VARIANT arguments[1] = {argument.Get()};
  // False means that no sink accepted the text, which includes having none advised.
  return FireAt(&m_statusMessage, kDispIdOnStatusMessage, arguments, 1) != 0;
}

void LocaliserEventSender::SendStateChange(uint32_t localiserState) {
  MDiagnosticsObjectScope scope(m_stateChange, this);
  VARIANT arguments[1] = {Integer(VT_I4, static_cast<int32_t>(localiserState))};
  FireAt(&m_stateChange, kDispIdOnStateChange, arguments, 1);
}

void LocaliserEventSender::SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) {
  MDiagnosticsObjectScope scope(m_measurementEvent, this);
  // The cycle index is the handler's last parameter, hence index 0; as VT_UI4 it keeps the full
  // unsigned range.
  VARIANT arguments[2] = {VARIANT{}, Integer(VT_I4, static_cast<int32_t>(measurementEvent))};
  arguments[0].vt = VT_UI4;
  arguments[0].ulVal = cycleIndex;
  FireAt(&m_measurementEvent, kDispIdOnMeasurementEvent, arguments, 2);
}

void LocaliserEventSender::SendDeviceChange(const MString& deviceName, const MString& propertyDocument) {
  MDiagnosticsObjectScope scope(m_deviceChange, this);
  TextArgument description(propertyDocument);
  TextArgument name(deviceName);
  // Reversed again: the handler receives the device name first, then the property document.
  VARIANT arguments[2] = {description.Get(), name.Get()};
  FireAt(&m_deviceChange, kDispIdOnDeviceChange, arguments, 2);
}

// ---- connection points ----

HRESULT ShellConnectionPoint::QueryInterface(const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  // IUnknown is answered with the point itself, not the owner, so the point has its own COM
  // identity although it shares the owner's reference count.
  if (iid == IidOf<IUnknown>() || iid == IidOf<IConnectionPoint>()) {
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT ShellConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = m_sinks.Iid();
  return S_OK;
}

// The points keep references to the sink lists, so the lists are declared first and outlive them
// on destruction.
ShellConnectionPoints::ShellConnectionPoints(IUnknown* owner)
    : m_eventSinks(kIidLocaliserDriverEvents),
      m_propertySinks(kIidPropertyNotifySink),
      m_eventPoint(owner, m_eventSinks),
      m_propertyPoint(owner, m_propertySinks) {}

HRESULT ShellConnectionPoints::Find(const IID& iid, IConnectionPoint** point) {
  if (point == nullptr) return E_POINTER;
  *point = nullptr;
  ShellConnectionPoint* found = nullptr;
  if (iid == kIidLocaliserDriverEvents) found = &m_eventPoint;
  if (iid == kIidPropertyNotifySink) found = &m_propertyPoint;
  if (found == nullptr) return CONNECT_E_NOCONNECTION;
  // This counts on the driver object, so a client holding only the point keeps the whole driver
  // object alive.
  found->AddRef();
  *point = found;
  return S_OK;
}
