#pragma once
// The driver events as COM calls: each send goes, synchronously and on the calling
// thread, by IDispatch::Invoke to every sink advised at the driver object's event
// connection point.
#include <cstddef>
#include <cstdint>

#include "Platform/Com/ComEvents.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "DeviceDriver/IDeviceDriverEventSender.h"
#include "ThreadLib/IThreadErrorHandler.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/ShellIdentity.h"

// Guarantees:
// - Every send may run on any thread, several at once. The sink list's lock is never
//   held during Invoke, so a sink may advise or unadvise (itself included) from its
//   handler; a sink advised during a send may or may not get that event.
// - A sink whose IDispatch query or Invoke fails is logged as a dismissed error and
//   unadvised; the other sinks still get the event. Nothing reaches the failing sink
//   again.
// - With no sink advised nothing is delivered and nothing is logged.
// - Arguments go last first, as VT_UI1, VT_I4, VT_UI4 or VT_BSTR (see
//   LocaliserDriverEventId), with DISPATCH_METHOD, IID_NULL and locale 0x0400.
// A sink's handler runs on the sending thread (a driver thread) and blocks it; it must
// not wait for a command of the same driver.
class LocaliserEventSender : public IDeviceDriverEventSender {
 public:
  // Locale identifier of every Invoke: the user's default.
  static constexpr uint32_t kInvokeLocale = 0x0400;

  // `sinks` is the driver object's event connection point; `errorHandler` (null: none)
  // is told about every error before it goes out as OnError. Neither is owned; both
  // outlive the sender.
  LocaliserEventSender(const LocaliserShellIdentity& identity, ComConnectionPointSinks& sinks,
                       ISpontaneousErrorHandler* errorHandler = nullptr);
  LocaliserEventSender(const LocaliserEventSender&) = delete;
  LocaliserEventSender& operator=(const LocaliserEventSender&) = delete;
  ~LocaliserEventSender() = default;

  // For an owner that makes its error handler after the sender; set before the first send.
  void SetErrorHandler(ISpontaneousErrorHandler* errorHandler) { m_errorHandler = errorHandler; }

  void SendButtonEvent(uint8_t buttonId, uint32_t buttonEvent) override;
  // The error handler's OnSpontaneousError first; then errorMessage = the exception as
  // the process-wide formatter list words it, exceptionChain = its "ExceptionChain"
  // document, root cause first.
  void SendError(const MException& exception) override;
  bool SendStatusMessage(const MString& text) override;
  void SendStateChange(uint32_t localiserState) override;
  void SendMeasurementEvent(uint32_t measurementEvent, uint32_t cycleIndex) override;
  void SendDeviceChange(const MString& deviceName, const MString& propertyDocument) override;

  // Delivers one event; `arguments` are in reverse order and stay the caller's (they are
  // not cleared), at most two, as no event has more. Answers how many sinks accepted it
  // (0 for more than two arguments).
  size_t Fire(DISPID id, VARIANT* arguments, uint32_t count);

 private:
  size_t FireAt(MDiagnosticsLocation* location, DISPID id, VARIANT* arguments, uint32_t count);

  ComConnectionPointSinks& m_sinks;
  ISpontaneousErrorHandler* m_errorHandler;
  MDiagnosticsLocation m_buttonEvent;
  MDiagnosticsLocation m_error;
  MDiagnosticsLocation m_stateChange;
  MDiagnosticsLocation m_measurementEvent;
  MDiagnosticsLocation m_deviceChange;
  // Where a failing sink of a status message is logged (the send itself opens no scope).
  MDiagnosticsLocation m_statusMessage;
};

// A driver object's connection point over a sink list: reference counts go to the
// object that owns it, so the point lives as long as that object.
class ShellConnectionPoint final : public IConnectionPoint {
 public:
  // Neither is owned; `owner` is the driver object's IUnknown.
  ShellConnectionPoint(IUnknown* owner, ComConnectionPointSinks& sinks) : m_owner(owner), m_sinks(sinks) {}

  HRESULT QueryInterface(const IID& iid, void** out) override;
  uint32_t AddRef() override { return m_owner->AddRef(); }
  uint32_t Release() override { return m_owner->Release(); }
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override { return m_sinks.Advise(sink, cookie); }
  HRESULT Unadvise(uint32_t cookie) override { return m_sinks.Unadvise(cookie); }

 private:
  IUnknown* m_owner;
  ComConnectionPointSinks& m_sinks;
};

// The two connection points of a driver object: the driver events (Advise takes a sink
// that answers kIidLocaliserDriverEvents; events reach it through its IDispatch) and
// IPropertyNotifySink (accepted, never fired).
// The driver object answers IConnectionPointContainer::FindConnectionPoint with Find.
class ShellConnectionPoints {
 public:
  explicit ShellConnectionPoints(IUnknown* owner);

  // E_POINTER for null `point`; CONNECT_E_NOCONNECTION for any other interface.
  HRESULT Find(const IID& iid, IConnectionPoint** point);
  // The sinks of the driver events, for the event sender.
  ComConnectionPointSinks& EventSinks() { return m_eventSinks; }

 private:
  ComConnectionPointSinks m_eventSinks;
  ComConnectionPointSinks m_propertySinks;
  ShellConnectionPoint m_eventPoint;
  ShellConnectionPoint m_propertyPoint;
};
