/*
 * Gives a demo program its console output, its pass or fail state and a COM event sink. Step and
 * Expect check results on the demo's own thread and clear one shared flag on a mismatch, without
 * stopping the run; the demo turns that flag into its exit code. Driver events enter through the
 * sink's Invoke, which prints them and raises atomic counters, and the demo polls those counters
 * with WaitFor. All output goes through Print, whose lock keeps lines from different threads
 * whole.
 */
#pragma once
// What the demos share as measuring applications: the printed lines, the record of
// whether every step went as expected, and the COM event sink that prints each driver
// event as it arrives.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "DeviceDriver/MCycleSamplingTool.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "Platform/Com/Com.h"
#include "Platform/Text/Utf.h"

namespace demo {

// One printed line at a time, from whichever thread the driver calls on.
inline void Print(const std::string& line) {
  // A static local of an inline function is a single object across the program, so every source
  // file that includes this header shares the same lock.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::printf("%s\n", line.c_str());
  // Flushing each line keeps output timely when stdout is a pipe or file, and keeps the lines
  // already printed if the process dies.
  std::fflush(stdout);
}

// Out-of-range values, such as the -1 of a failed query, give "?" instead of reading past the
// table; 3 gives "Running".
inline const char* StateName(int32_t localiserState) {
  static const char* const kNames[] = {"Disconnected", "Idle", "Busy", "Running", "Interrupted", "Error"};
  return localiserState >= 0 && localiserState < 6 ? kNames[localiserState] : "?";
}

inline const char* ButtonEventName(int32_t event) {
  static const char* const kNames[] = {"Down", "ShortUp", "LongDown", "LongUp", "DoubleDown", "DoubleUp"};
  return event >= 0 && event < 6 ? kNames[event] : "?";
}

inline std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// The twelve values are read as four triples: the x axis in 0 to 2 and the position in 9 to 11.
// The two triples between are not printed. snprintf cuts text that would exceed the buffer.
inline std::string Pose(const LocaliserFrameRecord& frame) {
  char text[160];
  std::snprintf(text, sizeof text, "at (%.3f, %.3f, %.3f) x axis (%.3f, %.3f, %.3f) status 0x%08X", frame.Values[9],
                frame.Values[10], frame.Values[11], frame.Values[0], frame.Values[1], frame.Values[2], frame.Status);
  return text;
}

inline std::string Pose(const ClientCycleRecord::Frame& frame) {
  LocaliserFrameRecord record{};
  for (int i = 0; i < 12; ++i) record.Values[i] = frame.Values[i];
  record.Status = frame.Status;
  return Pose(record);
}

// Whether every step so far went as expected: the demo's exit code.
inline std::atomic<bool> g_ok{true};

// Compares for equality, so a different success code such as S_FALSE also counts as a failure. The
// flag is only ever cleared, so one bad step decides the result while the later ones still run.
inline void Step(const char* what, HRESULT hr, HRESULT expected = S_OK) {
  Print(std::string("> ") + what + ": " + Hex(hr));
  if (hr != expected) {
    Print(std::string("! ") + what + " gave " + Hex(hr) + ", expected " + Hex(expected));
    g_ok = false;
  }
}

inline void Expect(bool condition, const std::string& what) {
  if (condition) return;
  Print("! " + what);
  g_ok = false;
}

// Tests the condition before the clock, so one that already holds returns without sleeping.
// Otherwise it polls every 10 ms; time spent inside the condition can carry the wait past the
// limit.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The application's event sink: prints each driver event as it arrives and counts them.
class PrintingSink final : public IDispatch {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The event interface's own id is accepted besides the two base ones, and all three get the
    // same IDispatch pointer, since events are delivered through Invoke.
    if (iid != IUnknown::kIid && iid != IDispatch::kIid && iid != kIidLocaliserDriverEvents) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  // Counts but never deletes, so the owner must keep the sink alive until the driver has let go of
  // it.
  uint32_t Release() override { return m_refs.Decrement(); }  // lives in main
  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t**, uint32_t, uint32_t, DISPID*) override { return E_NOTIMPL; }
  // Needs non-null parameters. An unknown id or an unexpected argument count is ignored and still
  // answers S_OK; the count checks also keep the indexing inside the array.
  HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t, DISPPARAMS* parameters, VARIANT*, void*,
                 uint32_t*) override {
    // Arguments arrive last first.
    const VARIANT* arguments = parameters->rgvarg;
    const uint32_t count = parameters->cArgs;
    switch (id) {
      case kDispIdOnButtonEvent:
        // For two arguments, index 1 is therefore the first, the button, and index 0 the second,
        // the event.
        if (count == 2) {
          Print("  button   " + std::to_string(arguments[1].bVal) + " " + ButtonEventName(arguments[0].lVal));
          buttons.fetch_add(1);
        }
        break;
      case kDispIdOnError:
        if (count == 2) {
          Print("  error    " + Utf8(Text(arguments[1])) + "  [" + RootCode(Text(arguments[0])) + "]");
          // Raised after printing, so a thread that sees the new count knows the line is already
          // out.
          errors.fetch_add(1);
        }
        break;
      case kDispIdOnStateChange:
        if (count == 1) Print("  state    " + std::string(StateName(arguments[0].lVal)));
        break;
      case kDispIdOnMeasurementEvent:
        if (count == 2) {
          Print("  scan line " + std::string(arguments[1].lVal == 0 ? "started" : "stopped") + " at " +
                std::to_string(arguments[0].ulVal));
          measurementEvents.fetch_add(1);
        }
        break;
      case kDispIdOnDeviceChange:
        if (count == 2) Print("  device   " + Utf8(Text(arguments[1])) + " changed");
        break;
      case kDispIdOnStatusMessage:
        statusMessages.fetch_add(1);  // the driver's heartbeat
        break;
      default:
        break;
    }
    return S_OK;
  }

  std::atomic<int> buttons{0};
  std::atomic<int> errors{0};
  std::atomic<int> measurementEvents{0};
  std::atomic<int> statusMessages{0};

 private:
  static std::string Utf8(const std::u16string& text) { return Platform::Utf16ToUtf8(text); }
  // Takes the length from the BSTR itself, so embedded nulls survive. A variant of another type or
  // a null string gives empty text, for which RootCode returns "?".
  static std::u16string Text(const VARIANT& variant) {
    return variant.vt == VT_BSTR && variant.bstrVal != nullptr
               ? std::u16string(variant.bstrVal, SysStringLen(variant.bstrVal))
               : std::u16string();
  }
  // The first error code of the "ExceptionChain" document: the root cause.
  static std::string RootCode(const std::u16string& chain) {
    const std::string text = Utf8(chain);
    // The search leaves out the closing bracket so that a tag with attributes matches too: `<Code
    // a="1">0x5</Code>` yields "0x5". A missing tag or bracket yields "?".
    size_t at = text.find("<Code");
    if (at == std::string::npos) return "?";
    at = text.find('>', at);
    const size_t end = at == std::string::npos ? std::string::npos : text.find('<', at);
    return end == std::string::npos ? "?" : text.substr(at + 1, end - at - 1);
  }

  ComRefCount m_refs;
};

}  // namespace demo
