#pragma once
// A stand-in for the maker's internal button-event handler, registered in the class
// table under its ProgID: creation, advise and Register can be told to fail, and it
// fires buttons to the sinks advised to it. Header-only and without the test framework,
// so that the demo uses it too.
#include <atomic>
#include <cstdint>

#include "Astrolabe/Driver/InternalButtonEventHandler.h"
#include "Platform/Com/ComClassTable.h"
#include "Platform/Com/ComEvents.h"

namespace test_support {

class ButtonHandlerDouble final : public IInternalButtonEventHandler,
                            public IConnectionPointContainer,
                            public IConnectionPoint {
 public:
  // {6F1C2E7A-3B44-4C1D-9E2A-5A7B8C9D0E1F}, a class identifier of the double's own.
  static constexpr CLSID kClsid{0x6F1C2E7A, 0x3B44, 0x4C1D, {0x9E, 0x2A, 0x5A, 0x7B, 0x8C, 0x9D, 0x0E, 0x1F}};

  // What the next objects do; shared by every object of the class.
  struct Behaviour {
    std::atomic<HRESULT> create{S_OK};
    std::atomic<HRESULT> advise{S_OK};
    std::atomic<HRESULT> registerResult{S_OK};
    std::atomic<int> registered{0};
    std::atomic<int> live{0};
    std::atomic<ButtonHandlerDouble*> last{nullptr};
  };
  static Behaviour& Told() {
    static Behaviour behaviour;
    return behaviour;
  }

  // Registers the class under the handler's ProgID.
  static void RegisterClass() {
    RegisterComClass(kClsid, kInternalButtonEventHandlerProgId, [](const IID& iid, void** out) -> HRESULT {
      const HRESULT told = Told().create.load();
      if (FAILED(told)) return told;
      auto* object = new ButtonHandlerDouble;
      const HRESULT hr = object->QueryInterface(iid, out);
      object->Release();
      return hr;
    });
  }
  static void RevokeClass() { RevokeComClass(kClsid); }

  // Fires dispatch id 1 with (button, action) to every advised sink; the number of sinks.
  size_t Fire(int32_t button, int32_t action) {
    size_t fired = 0;
    for (const ComPtr<IUnknown>& sink : m_sinks.Sinks()) {
      ComPtr<IDispatch> dispatch;
      if (FAILED(sink.As(dispatch))) continue;
      VARIANT arguments[2];  // in reverse order
      arguments[0].vt = VT_I4;
      arguments[0].lVal = action;
      arguments[1].vt = VT_I4;
      arguments[1].lVal = button;
      DISPPARAMS parameters{arguments, nullptr, 2, 0};
      if (SUCCEEDED(dispatch->Invoke(kInternalButtonEventDispId, GUID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr,
                                     nullptr, nullptr)))
        ++fired;
    }
    return fired;
  }
  size_t SinkCount() { return m_sinks.Count(); }

  // ---- IUnknown ----
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == IUnknown::kIid || iid == IInternalButtonEventHandler::kIid) {
      *out = static_cast<IInternalButtonEventHandler*>(this);
    } else if (iid == IConnectionPointContainer::kIid) {
      *out = static_cast<IConnectionPointContainer*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }

  // ---- IInternalButtonEventHandler ----
  HRESULT Register() override {
    Told().registered.fetch_add(1);
    return Told().registerResult.load();
  }

  // ---- IConnectionPointContainer ----
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    if (iid != kInternalButtonEventsIid) return CONNECT_E_NOCONNECTION;
    *point = this;
    AddRef();
    return S_OK;
  }

  // ---- IConnectionPoint ----
  HRESULT GetConnectionInterface(IID* iid) override {
    if (iid == nullptr) return E_POINTER;
    *iid = kInternalButtonEventsIid;
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    const HRESULT told = Told().advise.load();
    if (FAILED(told)) {
      if (cookie != nullptr) *cookie = 0;
      return told;
    }
    return m_sinks.Advise(sink, cookie);
  }
  HRESULT Unadvise(uint32_t cookie) override { return m_sinks.Unadvise(cookie); }

 private:
  ButtonHandlerDouble() {
    Told().live.fetch_add(1);
    Told().last.store(this);
  }
  ~ButtonHandlerDouble() {
    ButtonHandlerDouble* self = this;
    Told().last.compare_exchange_strong(self, nullptr);
    Told().live.fetch_sub(1);
  }

  ComRefCount m_refs;
  ComConnectionPointSinks m_sinks{kInternalButtonEventsIid};
};

}  // namespace test_support
