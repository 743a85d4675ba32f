#include "Platform/Com/ComEvents.h"

namespace {

HRESULT FindPoint(IUnknown* object, const IID& iid, ComPtr<IConnectionPoint>& point) {
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = object->QueryInterface(IidOf<IConnectionPointContainer>(),
                                      reinterpret_cast<void**>(container.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  return container->FindConnectionPoint(iid, point.ReleaseAndGetAddressOf());
}

}  // namespace

HRESULT VariantClear(VARIANT* variant) {
  if (variant == nullptr) return E_INVALIDARG;
  if (variant->vt == VT_BSTR) SysFreeString(variant->bstrVal);
  *variant = VARIANT{};
  return S_OK;
}

HRESULT AtlAdvise(IUnknown* object, IUnknown* sink, const IID& iid, uint32_t* cookie) {
  if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
  *cookie = 0;
  ComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(object, iid, point);
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

HRESULT AtlUnadvise(IUnknown* object, const IID& iid, uint32_t cookie) {
  if (object == nullptr) return E_INVALIDARG;
  ComPtr<IConnectionPoint> point;
  const HRESULT hr = FindPoint(object, iid, point);
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

ComConnectionPointSinks::~ComConnectionPointSinks() {
  for (auto& [cookie, sink] : m_sinks) sink->Release();
}

HRESULT ComConnectionPointSinks::Advise(IUnknown* sink, uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  void* held = nullptr;
  if (FAILED(sink->QueryInterface(m_iid, &held)) || held == nullptr) return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_nextCookie == 0) {  // every cookie handed out once
    static_cast<IUnknown*>(held)->Release();
    return CONNECT_E_ADVISELIMIT;
  }
  *cookie = m_nextCookie++;
  m_sinks.emplace_back(*cookie, static_cast<IUnknown*>(held));
  return S_OK;
}

HRESULT ComConnectionPointSinks::Unadvise(uint32_t cookie) {
  IUnknown* sink = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
      if (it->first == cookie) {
        sink = it->second;
        m_sinks.erase(it);
        break;
      }
    }
  }
  if (sink == nullptr) return CONNECT_E_NOCONNECTION;
  sink->Release();
  return S_OK;
}

std::vector<ComPtr<IUnknown>> ComConnectionPointSinks::Sinks() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ComPtr<IUnknown>> sinks;
  sinks.reserve(m_sinks.size());
  for (auto& [cookie, sink] : m_sinks) sinks.emplace_back(sink);
  return sinks;
}

std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> ComConnectionPointSinks::SinksWithCookies() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> sinks;
  sinks.reserve(m_sinks.size());
  for (auto& [cookie, sink] : m_sinks) sinks.emplace_back(cookie, ComPtr<IUnknown>(sink));
  return sinks;
}

size_t ComConnectionPointSinks::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sinks.size();
}
