#pragma once
// The in-process COM layer: result codes, identifiers, reference-counted interfaces,
// COM strings, per-thread error information and the ProgID table. Activation stays
// inside the process; nothing here marshals.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using HRESULT = int32_t;

constexpr HRESULT MakeHResult(uint32_t value) { return static_cast<HRESULT>(value); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005u);
constexpr HRESULT E_HANDLE = MakeHResult(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057u);
constexpr HRESULT RPC_E_SERVERFAULT = MakeHResult(0x80010105u);
constexpr HRESULT RPC_E_CHANGED_MODE = MakeHResult(0x80010106u);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009u);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000Eu);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154u);
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHResult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHResult(0x800401F3u);
constexpr HRESULT CO_E_IIDSTRING = MakeHResult(0x800401F4u);
constexpr HRESULT CO_E_OBJISREG = MakeHResult(0x800401FCu);
constexpr HRESULT CO_E_OBJNOTCONNECTED = MakeHResult(0x800401FDu);
// The drivers' own results for the driver statuses 1 to 4.
constexpr HRESULT DRIVER_E_BLOCKED = MakeHResult(0x80040301u);
constexpr HRESULT DRIVER_E_WRONGSTATE = MakeHResult(0x80040302u);
constexpr HRESULT DRIVER_E_INVALIDARG = MakeHResult(0x80040303u);
constexpr HRESULT DRIVER_E_FAILED = MakeHResult(0x80040304u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// ---- identifiers ----

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// An arbitrary but fixed order, for tables keyed by identifier.
bool operator<(const GUID& a, const GUID& b);

constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits.
std::u16string StringFromGuid(const GUID& guid);
// The braced form; digits of either case. False (and `out` untouched) for anything else.
[[nodiscard]] bool GuidFromBracedString(std::u16string_view text, GUID& out);
// The same without braces, as the system's string-to-UUID conversion takes it.
[[nodiscard]] bool UuidFromString(std::u16string_view text, GUID& out);

// ---- interfaces ----

// Every interface names its identifier as `static constexpr IID kIid`.
template <class Interface>
constexpr const IID& IidOf() {
  return Interface::kIid;
}

class IUnknown {
 public:
  static constexpr IID kIid{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

  // S_OK with one reference added; E_NOINTERFACE (and null) when not supported;
  // E_POINTER for a null `out`.
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  IUnknown() = default;
  IUnknown(const IUnknown&) = default;
  IUnknown& operator=(const IUnknown&) = default;
  ~IUnknown() = default;
};

// The reference count of an object; it starts at one for the creator.
class ComRefCount {
 public:
  uint32_t Increment() { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count left; the object deletes itself at 0.
  uint32_t Decrement() { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  uint32_t Get() const { return m_count.load(std::memory_order_acquire); }

 private:
  std::atomic<uint32_t> m_count{1};
};

// Holds one reference to an interface and gives it back when done.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  // Adds a reference of its own.
  explicit ComPtr(T* pointer) : m_pointer(pointer) {
    if (m_pointer != nullptr) m_pointer->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_pointer) {}
  ComPtr(ComPtr&& other) noexcept : m_pointer(std::exchange(other.m_pointer, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) {
    ComPtr(other).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    ComPtr(std::move(other)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already owns.
  void Attach(T* pointer) {
    Reset();
    m_pointer = pointer;
  }
  // Hands the reference to the caller.
  T* Detach() { return std::exchange(m_pointer, nullptr); }
  void Reset() {
    if (T* old = std::exchange(m_pointer, nullptr)) old->Release();
  }
  void Swap(ComPtr& other) noexcept { std::swap(m_pointer, other.m_pointer); }

  T* Get() const { return m_pointer; }
  T* operator->() const { return m_pointer; }
  explicit operator bool() const { return m_pointer != nullptr; }
  // For out parameters: releases what is held first.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &m_pointer;
  }

  // QueryInterface for another interface.
  template <class U>
  [[nodiscard]] HRESULT As(ComPtr<U>& out) const {
    if (m_pointer == nullptr) return E_POINTER;
    return m_pointer->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
  }

 private:
  T* m_pointer = nullptr;
};

// ---- COM strings ----

// A nullable UTF-16 text preceded by its length in bytes; null is the empty string.
using BSTR = char16_t*;

// Null only for a null text or when memory runs out.
[[nodiscard]] BSTR SysAllocString(const char16_t* text);
// `length` units copied from `text` (zeros when `text` is null), then a terminating 0.
[[nodiscard]] BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
void SysFreeString(BSTR text);
// Units, not counting the terminator; 0 for null.
uint32_t SysStringLen(BSTR text);

// Owns one BSTR.
class ComBstr {
 public:
  ComBstr() = default;
  // Null when memory runs out; test with Get.
  explicit ComBstr(std::u16string_view text) : m_text(SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()))) {}
  ComBstr(const ComBstr&) = delete;
  ComBstr& operator=(const ComBstr&) = delete;
  ComBstr(ComBstr&& other) noexcept : m_text(std::exchange(other.m_text, nullptr)) {}
  ComBstr& operator=(ComBstr&& other) noexcept {
    std::swap(m_text, other.m_text);
    return *this;
  }
  ~ComBstr() { SysFreeString(m_text); }

  BSTR Get() const { return m_text; }
  BSTR Detach() { return std::exchange(m_text, nullptr); }
  BSTR* ReleaseAndGetAddressOf() {
    SysFreeString(std::exchange(m_text, nullptr));
    return &m_text;
  }
  std::u16string_view View() const { return m_text == nullptr ? std::u16string_view() : std::u16string_view(m_text, SysStringLen(m_text)); }

 private:
  BSTR m_text = nullptr;
};

// ---- error information ----

class IErrorInfo : public IUnknown {
 public:
  static constexpr IID kIid{0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  virtual HRESULT GetGUID(GUID* out) = 0;
  // Each text is a new BSTR owned by the caller; null when never set.
  virtual HRESULT GetSource(BSTR* out) = 0;
  virtual HRESULT GetDescription(BSTR* out) = 0;
  virtual HRESULT GetHelpFile(BSTR* out) = 0;
  virtual HRESULT GetHelpContext(uint32_t* out) = 0;

 protected:
  ~IErrorInfo() = default;
};

class ICreateErrorInfo : public IUnknown {
 public:
  static constexpr IID kIid{0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  virtual HRESULT SetGUID(const GUID& guid) = 0;
  // A null text clears the field.
  virtual HRESULT SetSource(const char16_t* text) = 0;
  virtual HRESULT SetDescription(const char16_t* text) = 0;
  virtual HRESULT SetHelpFile(const char16_t* text) = 0;
  virtual HRESULT SetHelpContext(uint32_t context) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};

class ISupportErrorInfo : public IUnknown {
 public:
  static constexpr IID kIid{0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
  // S_OK when the interface's methods set error information, S_FALSE otherwise.
  virtual HRESULT InterfaceSupportsErrorInfo(const IID& iid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};

// A new, empty error-information object (it also answers for IErrorInfo).
[[nodiscard]] HRESULT CreateErrorInfo(ICreateErrorInfo** out);
// Replaces the calling thread's error information (null clears it). `reserved` must be 0.
[[nodiscard]] HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info);
// Hands the calling thread's error information to the caller and clears it: S_OK with
// a reference, or S_FALSE and null when there is none.
[[nodiscard]] HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** out);

// ---- ProgIDs ----

// The classes of this process name their ProgIDs here; a later registration of the
// same CLSID replaces the earlier one.
void RegisterProgID(const CLSID& clsid, std::u16string_view progId);
void RevokeProgID(const CLSID& clsid);
// S_OK with the ProgID, REGDB_E_CLASSNOTREG when the class has none.
[[nodiscard]] HRESULT ProgIDFromCLSID(const CLSID& clsid, std::u16string& out);
// The ProgID is matched ignoring ASCII case; CO_E_CLASSSTRING when unknown.
[[nodiscard]] HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID& out);

// ---- message texts ----

// The system's message for a result code, as the system gives it (with its final line
// break); false when the system has none.
[[nodiscard]] bool SystemMessageText(HRESULT hr, std::u16string& out);
// The text COM support classes show for a result: the system message without its final
// line break, else "IDispatch error #n" for 0x80040201 to 0x8004FFFF, else
// "Unknown error 0x..." in upper-case hexadecimal.
std::u16string ComErrorMessage(HRESULT hr);
