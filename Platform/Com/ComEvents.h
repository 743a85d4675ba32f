#pragma once
// Late-bound event calls and connection points, as far as event sources and their
// sinks in this process need them: IDispatch::Invoke with integer, truth-value and
// COM-string arguments, the class information without a type library, and the advise
// and unadvise of a sink at an object's connection point.
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Com/Com.h"

using DISPID = int32_t;
using VARTYPE = uint16_t;

constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI4 = 19;

constexpr uint16_t DISPATCH_METHOD = 0x1;

// An automation truth value: true is all bits set.
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// The subset of a VARIANT that the events carry. Only the member of `vt` is meaningful;
// a VT_BSTR variant owns its text until VariantClear.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  int32_t lVal = 0;
  uint8_t bVal = 0;
  uint32_t ulVal = 0;
  BSTR bstrVal = nullptr;
  VARIANT_BOOL boolVal = VARIANT_FALSE;
};

// Frees what the variant owns and makes it VT_EMPTY. S_OK; E_INVALIDARG for null.
HRESULT VariantClear(VARIANT* variant);

// Arguments in reverse order, as the caller of Invoke passes them: the last argument
// of the method is rgvarg[0].
struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  uint32_t cArgs = 0;
  uint32_t cNamedArgs = 0;
};

// The argument at `position` as the method declares it (0 = the first), or null when
// the call has fewer arguments or none at all.
const VARIANT* DispatchArgument(const DISPPARAMS* parameters, uint32_t position);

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

// An event sink or other late-bound object that answers Invoke only: there is no type
// information, and names are not looked up (each of those answers E_NOTIMPL with its
// outputs cleared). The derived class supplies IUnknown and Invoke.
class InvokeOnlyDispatch : public IDispatch {
 public:
  HRESULT GetTypeInfoCount(uint32_t* count) override;
  HRESULT GetTypeInfo(uint32_t index, uint32_t locale, void** info) override;
  HRESULT GetIDsOfNames(const IID& iid, const char16_t** names, uint32_t count, uint32_t locale,
                        DISPID* ids) override;

 protected:
  ~InvokeOnlyDispatch() = default;
};

// The class information of an object as a client asks for it (IProvideClassInfo2).
// No type library is carried: GetClassInfo answers E_NOTIMPL, GetGUID names the default
// source interface.
class IProvideClassInfo : public IUnknown {
 public:
  static constexpr IID kIid{0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  virtual HRESULT GetClassInfo(void** typeInfo) = 0;

 protected:
  ~IProvideClassInfo() = default;
};

inline constexpr uint32_t GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

class IProvideClassInfo2 : public IProvideClassInfo {
 public:
  static constexpr IID kIid{0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT GetGUID(uint32_t kind, GUID* guid) = 0;

 protected:
  ~IProvideClassInfo2() = default;
};

// The two answers of an object without a type library, for its IProvideClassInfo2:
// E_POINTER for a null output, which is otherwise cleared; E_NOTIMPL for the class
// information; for GetGUID, `defaultSource` for GUIDKIND_DEFAULT_SOURCE_DISP_IID and
// E_INVALIDARG (GUID_NULL) for any other kind.
HRESULT ClassInfoWithoutTypeLibrary(void** typeInfo);
HRESULT DefaultSourceGuid(const IID& defaultSource, uint32_t kind, GUID* guid);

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

// The sinks of one outgoing interface of an event source: a dynamic array of sinks
// with holes, where a sink's cookie is its position plus 1 and a freed position is
// taken again by the next Advise (the lowest free one first). Advise queries each sink
// for the interface and keeps that reference.
//
// Guarantees:
// - Every call may run on any thread, several at once. The lock is never held while a
//   sink is called or released, so a sink may advise or unadvise (itself or another)
//   from its own event.
// - ForEach visits the positions in order and re-reads the array after each sink: a
//   sink unadvised meanwhile is skipped if not yet visited, the sinks after it are
//   still visited, and a sink advised meanwhile is visited only if it took a position
//   not yet reached.
class ComConnectionPointSinks {
 public:
  explicit ComConnectionPointSinks(const IID& iid) : m_iid(iid) {}
  ~ComConnectionPointSinks();
  ComConnectionPointSinks(const ComConnectionPointSinks&) = delete;
  ComConnectionPointSinks& operator=(const ComConnectionPointSinks&) = delete;

  const IID& Iid() const { return m_iid; }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie);
  HRESULT Unadvise(uint32_t cookie);
  // The same only while the cookie's position holds `sink` (as ForEach passed it): a
  // position given back and taken again by another sink meanwhile keeps that sink.
  HRESULT Unadvise(uint32_t cookie, IUnknown* sink);
  // Calls `visit` with each advised sink and its cookie, holding a reference of its own
  // to the sink for the call and none of the lock. `visit` may be called on several
  // threads at once when several deliveries run.
  void ForEach(const std::function<void(uint32_t cookie, IUnknown* sink)>& visit);
  // Referenced copies of the sinks advised now, in position order.
  std::vector<ComPtr<IUnknown>> Sinks();
  // The same with each sink's cookie.
  std::vector<std::pair<uint32_t, ComPtr<IUnknown>>> SinksWithCookies();
  size_t Count();

 private:
  IID m_iid;
  std::mutex m_mutex;
  std::vector<IUnknown*> m_sinks;  // null: a free position
};
