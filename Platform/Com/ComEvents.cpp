/*
 * Connects event sinks to sources and supplies stock answers for objects without a type library.
 * The Atl helpers ask an object for its connection point container, then for the point of one
 * interface, and call that point. A ComConnectionPointSinks can stand behind such a point: its
 * array of owned references never shrinks, so a cookie keeps its meaning as a position while sinks
 * come and go. Deliveries walk that array or take a referenced copy of it.
 */
#include "Platform/Com/ComEvents.h"

#include <new>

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
  // The reset that follows also nulls the text pointer, so clearing the same variant twice does
  // not free the text twice.
  if (variant->vt == VT_BSTR) SysFreeString(variant->bstrVal);
  *variant = VARIANT{};
  return S_OK;
}

const VARIANT* DispatchArgument(const DISPPARAMS* parameters, uint32_t position) {
  if (parameters == nullptr || parameters->rgvarg == nullptr || position >= parameters->cArgs) return nullptr;
  // With three arguments, position 0 reads rgvarg[2] and position 2 reads rgvarg[0]. The range
  // check above keeps the unsigned subtraction from wrapping.
  return &parameters->rgvarg[parameters->cArgs - 1 - position];
}

HRESULT InvokeOnlyDispatch::GetTypeInfoCount(uint32_t* count) {
  if (count != nullptr) *count = 0;
  return E_NOTIMPL;
}

HRESULT InvokeOnlyDispatch::GetTypeInfo(uint32_t /*index*/, uint32_t /*locale*/, void** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT InvokeOnlyDispatch::GetIDsOfNames(const IID& /*iid*/, const char16_t** /*names*/, uint32_t /*count*/,
                                          uint32_t /*locale*/, DISPID* /*ids*/) {
  return E_NOTIMPL;
}

HRESULT ClassInfoWithoutTypeLibrary(void** typeInfo) {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT DefaultSourceGuid(const IID& defaultSource, uint32_t kind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  *guid = GUID_NULL;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = defaultSource;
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

// Takes no lock, so no other call on this object may still be running when it is destroyed.
ComConnectionPointSinks::~ComConnectionPointSinks() {
  for (IUnknown* sink : m_sinks) {
    if (sink != nullptr) sink->Release();
  }
}

HRESULT ComConnectionPointSinks::Advise(IUnknown* sink, uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  void* queried = nullptr;
  if (FAILED(sink->QueryInterface(m_iid, &queried)) || queried == nullptr) return CONNECT_E_CANNOTCONNECT;
  // Declared before the lock, so on an early return the lock is given up first and the sink is
  // released after it.
  ComPtr<IUnknown> held;
  // Adopts the reference QueryInterface added, without another AddRef. The stored pointer is the
  // one for `m_iid`, which may differ from the `sink` passed in.
  held.Attach(static_cast<IUnknown*>(queried));
  std::lock_guard<std::mutex> lock(m_mutex);
  // With the positions A, free, C, the search stops at 1 and the cookie is 2.
  size_t position = 0;
  while (position < m_sinks.size() && m_sinks[position] != nullptr) ++position;
  // Every cookie must fit, and 0 is none.
  if (position >= UINT32_MAX) return CONNECT_E_ADVISELIMIT;
  try {
    // The array grows by an empty position while `held` still owns the reference, so running out
    // of memory leaks nothing.
    if (position == m_sinks.size()) m_sinks.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  m_sinks[position] = held.Detach();
  *cookie = static_cast<uint32_t>(position + 1);
  return S_OK;
}

HRESULT ComConnectionPointSinks::Unadvise(uint32_t cookie) { return Unadvise(cookie, nullptr); }

HRESULT ComConnectionPointSinks::Unadvise(uint32_t cookie, IUnknown* sink) {
  ComPtr<IUnknown> removed;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (cookie == 0 || cookie > m_sinks.size()) return CONNECT_E_NOCONNECTION;
    IUnknown*& position = m_sinks[cookie - 1];
    // The comparison is by pointer, so `sink` must be the queried pointer that was stored; null
    // skips the comparison.
    if (position == nullptr || (sink != nullptr && position != sink)) return CONNECT_E_NOCONNECTION;
    removed.Attach(std::exchange(position, nullptr));
  }
  return S_OK;  // the sink is released outside the lock
}

void ComConnectionPointSinks::ForEach(const std::function<void(uint32_t cookie, IUnknown* sink)>& visit) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The size is read again on each round, under the lock, because a visit may have made the array
  // grow.
  for (size_t position = 0; position < m_sinks.size(); ++position) {
    if (m_sinks[position] == nullptr) continue;
    ComPtr<IUnknown> sink(m_sinks[position]);
    lock.unlock();
    visit(static_cast<uint32_t>(position + 1), sink.Get());
    // Released before locking again: the last Release may run the sink's destructor, and if that
    // called back here the non-recursive mutex would deadlock.
    sink.Reset();
    lock.lock();
  }
}

std::vector<ComPtr<IUnknown>> ComConnectionPointSinks::Sinks() {
  std::vector<ComPtr<IUnknown>> sinks;
  for (auto& [cookie, sink] : SinksWithCookies()) sinks.push_back(std::move(sink));
  return sinks;
}

// Takes a snapshot, unlike ForEach: a sink unadvised afterwards stays in the result and is kept
// alive by it.
std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> ComConnectionPointSinks::SinksWithCookies() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> sinks;
  for (size_t position = 0; position < m_sinks.size(); ++position) {
    if (m_sinks[position] != nullptr) sinks.emplace_back(static_cast<uint32_t>(position + 1), ComPtr<IUnknown>(m_sinks[position]));
  }
  return sinks;
}

size_t ComConnectionPointSinks::Count() {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t count = 0;
  // Free positions are not counted, so the result can be lower than the highest cookie in use.
  for (IUnknown* sink : m_sinks) count += sink != nullptr ? 1 : 0;
  return count;
}
