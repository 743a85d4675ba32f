#pragma once
// A late-bound object that tests steer: it counts its Invoke calls, runs a hook in each
// (to unadvise, advise or fail from inside a delivery), and counts the live objects of
// its kind so that a test can see every reference given back.
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

#include "Platform/Com/ComEvents.h"

namespace test_support {

class TestDispatch final : public InvokeOnlyDispatch {
 public:
  // The outgoing interface the test's connection points carry.
  static constexpr IID kEventsIid{0x5E1D0C3A, 0x7B22, 0x4F10, {0x81, 0x3C, 0x2A, 0x90, 0x44, 0x0D, 0x6B, 0x11}};

  using Hook = std::function<HRESULT(TestDispatch& self, DISPID id, DISPPARAMS* parameters)>;

  // Made with one reference for the caller.
  static TestDispatch* Make(Hook hook = {}) { return new TestDispatch(std::move(hook)); }
  static int Live() { return s_live.load(); }

  // Set before the object is shared.
  void SetHook(Hook hook) { m_hook = std::move(hook); }
  uint32_t Calls() const { return m_calls.load(); }
  uint32_t References() const { return m_refs.Get(); }
  // Where the test keeps the sink's cookie, for hooks that unadvise it.
  std::atomic<uint32_t> cookie{0};

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IidOf<IUnknown>() && iid != IidOf<IDispatch>() && iid != kEventsIid) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_refs.Increment(); }
  uint32_t Release() override {
    const uint32_t left = m_refs.Decrement();
    if (left == 0) delete this;
    return left;
  }
  HRESULT Invoke(DISPID id, const IID&, uint32_t, uint16_t, DISPPARAMS* parameters, VARIANT*, void*,
                 uint32_t*) override {
    m_calls.fetch_add(1);
    return m_hook ? m_hook(*this, id, parameters) : S_OK;
  }

 private:
  explicit TestDispatch(Hook hook) : m_hook(std::move(hook)) { s_live.fetch_add(1); }
  ~TestDispatch() { s_live.fetch_sub(1); }

  static inline std::atomic<int> s_live{0};
  ComRefCount m_refs;
  std::atomic<uint32_t> m_calls{0};
  Hook m_hook;
};

}  // namespace test_support
