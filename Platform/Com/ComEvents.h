#pragma once
// Late-bound event calls and connection points, as far as event sources and their
// sinks in this process need them: IDispatch::Invoke with integer and COM-string
// arguments, and the advise and unadvise of a sink at an object's connection point.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Com/Com.h"

using DISPID = int32_t;
using VARTYPE = uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;

constexpr uint16_t DISPATCH_METHOD = 0x1;

// The subset of a VARIANT that the events carry. Only the member of `vt` is meaningful;
// a VT_BSTR variant owns its text until VariantClear.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  int32_t lVal = 0;
  uint8_t bVal = 0;
  uint32_t ulVal = 0;
  BSTR bstrVal = nullptr;
};

// Frees what the variant owns and makes it VT_EMPTY. S_OK; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* variant);

// Arguments in reverse order, as the caller of Invoke passes them.
struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  uint32_t cArgs = 0;
  uint32_t cNamedArgs = 0;
};

class IDispatch : public IUnknown {
 public:
  static constexpr IID kIid{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  virtual HRESULT GetTypeInfoCount(uint32_t* count) = 0;
  // No type libraries exist here; `info` stands for the type-information pointer.
  virtual HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) = 0;
  virtual HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, uint32_t count, uint32_t locale,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, const IID& iid, uint32_t locale, uint16_t flags, DISPPARAMS* parameters,
                         VARIANT* result, void* exceptionInfo, uint32_t* argumentError) = 0;

 protected:
  ~IDispatch() = default;
};

class IConnectionPoint : public IUnknown {
 public:
  static constexpr IID kIid{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  // S_OK with a cookie other than 0; CONNECT_E_CANNOTCONNECT when the sink lacks the
  // interface; CONNECT_E_ADVISELIMIT when no more sinks are taken.
  virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie not handed out or already given back.
  virtual HRESULT Unadvise(uint32_t cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public IUnknown {
 public:
  static constexpr IID kIid{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

  // CONNECT_E_NOCONNECTION when the object has no connection point for the interface.
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

// The object's connection point for `iid`, then its Advise. E_INVALIDARG for a null
// object or cookie; otherwise the first failing result.
[[nodiscard]] HRESULT AtlAdvise(IUnknown* object, IUnknown* sink, const IID& iid, uint32_t* cookie);
[[nodiscard]] HRESULT AtlUnadvise(IUnknown* object, const IID& iid, uint32_t cookie);

// The sinks of one outgoing interface of an event source. Advise queries each sink for
// the interface and keeps that reference; Sinks hands out referenced copies so that
// events are fired outside the lock and a sink may unadvise from its own event.
class ComConnectionPointSinks {
 public:
  explicit ComConnectionPointSinks(const IID& iid) : m_iid(iid) {}
  ~ComConnectionPointSinks();
  ComConnectionPointSinks(const ComConnectionPointSinks&) = delete;
  ComConnectionPointSinks& operator=(const ComConnectionPointSinks&) = delete;

  const IID& Iid() const { return m_iid; }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie);
  HRESULT Unadvise(uint32_t cookie);
  std::vector<ComPtr<IUnknown>> Sinks();
  // The same with each sink's cookie, for a source that unadvises a sink that failed.
  std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> SinksWithCookies();
  size_t Count();

 private:
  IID m_iid;
  std::mutex m_mutex;
  uint32_t m_nextCookie = 1;
  std::vector<std::pair<uint32_t, IUnknown*>> m_sinks;
};
