#pragma once
// A client's sink of the driver events: records every Invoke (its DISPID and the
// arguments in call order, texts copied) and answers what it is told to. Header-only and
// without the test framework, so that benchmarks and the demo use it too.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Com/ComEvents.h"
#include "LocaliserShell/LocaliserInterfaces.h"

namespace test_support {

struct RecordedArgument {
  VARTYPE type = VT_EMPTY;
  int64_t number = 0;  // VT_I4, VT_UI1 and VT_UI4
  std::u16string text;  // VT_BSTR
};

struct RecordedEvent {
  DISPID id = 0;
  std::vector<RecordedArgument> arguments;  // first argument first
};

class RecordingEventSink final : public IDispatch {
 public:
  // Made with one reference for the caller.
  static RecordingEventSink* Make() { return new RecordingEventSink; }

  // What Invoke answers from now on.
  void FailWith(HRESULT hr) { m_answer.store(hr); }
  // Whether QueryInterface answers IDispatch (the event interface is always answered).
  void AnswerDispatch(bool answer) { m_answerDispatch.store(answer); }
  // When set, only counted: nothing is copied (for benchmarks).
  void CountOnly(bool countOnly) { m_countOnly.store(countOnly); }

  std::vector<RecordedEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  size_t Count() const { return m_count.load(); }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    const bool dispatch = iid == IidOf<IDispatch>() && m_answerDispatch.load();
    if (iid == IidOf<IUnknown>() || dispatch || iid == kIidLocaliserDriverEvents) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }
  uint32_t References() const { return m_refs.Get(); }

  HRESULT GetTypeInfoCount(uint32_t* count) override {
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(uint32_t, uint32_t, void**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(const IID&, const char16_t**, uint32_t, uint32_t, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t, DISPPARAMS* parameters, VARIANT*, void*,
                 uint32_t*) override {
    m_count.fetch_add(1);
    if (!m_countOnly.load()) {
      RecordedEvent event;
      event.id = id;
      for (uint32_t i = parameters->cArgs; i > 0; --i) {
        const VARIANT& variant = parameters->rgvarg[i - 1];
        RecordedArgument argument;
        argument.type = variant.vt;
        if (variant.vt == VT_I4) argument.number = variant.lVal;
        if (variant.vt == VT_UI1) argument.number = variant.bVal;
        if (variant.vt == VT_UI4) argument.number = variant.ulVal;
        if (variant.vt == VT_BSTR && variant.bstrVal != nullptr) {
          argument.text.assign(variant.bstrVal, SysStringLen(variant.bstrVal));
        }
        event.arguments.push_back(argument);
      }
      std::lock_guard<std::mutex> lock(m_mutex);
      m_events.push_back(std::move(event));
    }
    return m_answer.load();
  }

 private:
  RecordingEventSink() = default;
  ~RecordingEventSink() = default;

  ComRefCount m_refs;
  std::atomic<HRESULT> m_answer{S_OK};
  std::atomic<bool> m_answerDispatch{true};
  std::atomic<bool> m_countOnly{false};
  std::atomic<size_t> m_count{0};
  std::mutex m_mutex;
  std::vector<RecordedEvent> m_events;
};

// A recording sink advised at an object's driver-event point. `cookie` stays 0 when the
// object has no such point or refuses the sink; the caller unadvises with `point`.
struct AdvisedSink {
  ComPtr<RecordingEventSink> sink;
  ComPtr<IConnectionPoint> point;
  uint32_t cookie = 0;
  bool Advised() const { return cookie != 0; }
};

template <class Interface>
AdvisedSink AdviseRecordingSink(const ComPtr<Interface>& object) {
  AdvisedSink advised;
  ComPtr<IConnectionPointContainer> container;
  if (!object || object.As(container) != S_OK ||
      container->FindConnectionPoint(kIidLocaliserDriverEvents, advised.point.ReleaseAndGetAddressOf()) != S_OK)
    return advised;
  advised.sink.Attach(RecordingEventSink::Make());
  if (advised.point->Advise(advised.sink.Get(), &advised.cookie) != S_OK) advised.cookie = 0;
  return advised;
}

}  // namespace test_support
