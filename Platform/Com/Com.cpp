/*
 * Implements a set of COM runtime services on the standard library: GUID text conversion,
 * length-prefixed strings, per-thread error objects, a ProgID registry and message texts for
 * result codes. The parts build on each other in small ways: error objects hand their texts out as
 * BSTRs made by the string functions, the registry orders its classes by the GUID comparison, and
 * hex output shares one digit table. Error information is kept per thread, while the registry is
 * one table for the process behind a mutex. Failures are reported through HRESULTs, null or false
 * rather than through logging.
 */
#include "Platform/Com/Com.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

// ---- identifiers ----

bool operator<(const GUID& a, const GUID& b) {
  // Orders by the bytes in memory, which is enough for a map key but is not numeric order: on a
  // little-endian machine Data1 = 0x100 is stored as 00 01 00 00 and sorts before Data1 = 1,
  // stored as 01 00 00 00.
  return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// Writes exactly `digits` characters, highest first, keeping leading zeros: 0x1A2 with 4 digits
// uses shifts 12, 8, 4 and 0 and gives 01A2. Higher bits of the value are dropped.
void AppendHex(std::u16string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
}

int HexValue(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') return ch - u'0';
  if (ch >= u'a' && ch <= u'f') return ch - u'a' + 10;
  if (ch >= u'A' && ch <= u'F') return ch - u'A' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at `pos` and moves past them.
bool ReadHex(std::u16string_view text, size_t& pos, int digits, uint32_t& value) {
  // Checked once for the whole group, so the indexing in the loop stays inside the text.
  if (pos + static_cast<size_t>(digits) > text.size()) return false;
  value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = HexValue(text[pos++]);
    // Leaves pos and value partly advanced; ParseBare gives up on the first failure, so neither is
    // used afterwards.
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return true;
}

bool ReadDash(std::u16string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != u'-') return false;
  ++pos;
  return true;
}

// Parses the 8-4-4-4-12 form without braces, in either letter case. The length test makes a check
// for trailing text unnecessary: 32 digits and 4 dashes use up exactly 36 characters. The result
// is built aside, so out is unchanged on failure.
bool ParseBare(std::u16string_view text, GUID& out) {
  if (text.size() != 36) return false;
  GUID guid{};
  size_t pos = 0;
  uint32_t value = 0;
  if (!ReadHex(text, pos, 8, value)) return false;
  guid.Data1 = value;
  if (!ReadDash(text, pos) || !ReadHex(text, pos, 4, value)) return false;
  guid.Data2 = static_cast<uint16_t>(value);
  if (!ReadDash(text, pos) || !ReadHex(text, pos, 4, value)) return false;
  guid.Data3 = static_cast<uint16_t>(value);
  if (!ReadDash(text, pos)) return false;
  for (int i = 0; i < 8; ++i) {
    // The fourth group is the first two bytes of Data4 and the fifth is the other six, so the last
    // dash comes before byte 2.
    if (i == 2 && !ReadDash(text, pos)) return false;
    if (!ReadHex(text, pos, 2, value)) return false;
    guid.Data4[i] = static_cast<uint8_t>(value);
  }
  out = guid;
  return true;
}

}  // namespace

std::u16string StringFromGuid(const GUID& guid) {
  std::u16string out;
  // 32 digits, 4 dashes and 2 braces.
  out.reserve(38);
  out += u'{';
  AppendHex(out, guid.Data1, 8);
  out += u'-';
  AppendHex(out, guid.Data2, 4);
  out += u'-';
  AppendHex(out, guid.Data3, 4);
  out += u'-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out += u'-';
    AppendHex(out, guid.Data4[i], 2);
  }
  out += u'}';
  return out;
}

bool GuidFromBracedString(std::u16string_view text, GUID& out) {
  // The size test has to come first, because front() and back() need a non-empty view.
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  return ParseBare(text.substr(1, 36), out);
}

// Takes only the form without braces; a braced text has 38 characters and fails the length test.
bool UuidFromString(std::u16string_view text, GUID& out) { return ParseBare(text, out); }

// ---- COM strings ----

namespace {

// The length prefix sits just in front of the text.
using BstrPrefix = uint32_t;

}  // namespace

// The text ends at its first zero character; use SysAllocStringLen for text that contains zeros.
BSTR SysAllocString(const char16_t* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<char16_t>::length(text)));
}

// Allocates one block holding prefix, text and terminator, and returns a pointer to the text, not
// to the block. A null text gives `length` zero characters for the caller to fill. The result is
// released with SysFreeString, and null means too long or out of memory.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
  // The byte count must fit the prefix.
  if (length > (UINT32_MAX - sizeof(BstrPrefix)) / sizeof(char16_t) - 1) return nullptr;
  const size_t bytes = sizeof(BstrPrefix) + (static_cast<size_t>(length) + 1) * sizeof(char16_t);
  auto* block = static_cast<unsigned char*>(std::malloc(bytes));
  if (block == nullptr) return nullptr;
  // Counts bytes and leaves the terminator out: for "abc" the prefix is 6, while the block takes 4
  // + 8 = 12 bytes.
  const BstrPrefix byteLength = length * static_cast<uint32_t>(sizeof(char16_t));
  std::memcpy(block, &byteLength, sizeof byteLength);
  auto* chars = reinterpret_cast<char16_t*>(block + sizeof(BstrPrefix));
  if (text != nullptr) {
    std::memcpy(chars, text, static_cast<size_t>(length) * sizeof(char16_t));
  } else {
    std::memset(chars, 0, static_cast<size_t>(length) * sizeof(char16_t));
  }
  chars[length] = 0;
  return chars;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  // malloc returned the address of the prefix, so that is the address free must get.
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(BstrPrefix));
}

// Read from the prefix rather than by scanning, so embedded zeros count as characters. A null
// string has length 0, like an empty one.
uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  BstrPrefix byteLength = 0;
  std::memcpy(&byteLength, reinterpret_cast<unsigned char*>(text) - sizeof(BstrPrefix), sizeof byteLength);
  return byteLength / static_cast<uint32_t>(sizeof(char16_t));
}

// ---- error information ----

namespace {

// One reference-counted object with two faces: it is filled through ICreateErrorInfo and read
// through IErrorInfo. The mutex guards the fields, so setters and getters may run on different
// threads.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IUnknown is answered through the IErrorInfo base whichever face is asked, since COM compares
    // objects by their IUnknown pointer and it must be the same each time.
    if (iid == IUnknown::kIid || iid == IErrorInfo::kIid) {
      *out = static_cast<IErrorInfo*>(this);
    } else if (iid == ICreateErrorInfo::kIid) {
      *out = static_cast<ICreateErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // The pointer handed out carries its own reference, which the caller releases.
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return m_references.Increment(); }
  uint32_t Release() override {
    // The count is kept in a local because no member may be touched once the object has deleted
    // itself.
    const uint32_t left = m_references.Decrement();
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* out) override {
    if (out == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    *out = m_guid;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(m_source, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(m_description, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(m_helpFile, out); }
  HRESULT GetHelpContext(uint32_t* out) override {
    if (out == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    *out = m_helpContext;
    return S_OK;
  }

  HRESULT SetGUID(const GUID& guid) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_guid = guid;
    return S_OK;
  }
  HRESULT SetSource(const char16_t* text) override { return Assign(m_source, text); }
  HRESULT SetDescription(const char16_t* text) override { return Assign(m_description, text); }
  HRESULT SetHelpFile(const char16_t* text) override { return Assign(m_helpFile, text); }
  HRESULT SetHelpContext(uint32_t context) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_helpContext = context;
    return S_OK;
  }

 private:
  // `set` tells a missing text from an empty one: a field never assigned, or assigned null, reads
  // back as a null BSTR, while an assigned "" reads back as an allocated string of length 0.
  struct Field {
    bool set = false;
    std::u16string text;
  };

  // Private, so that an instance can only live on the heap and end through Release.
  ~ErrorInfo() = default;

  // Gives the caller a BSTR of its own to free. An unset field is a success with null, so null
  // counts as out of memory only after the field is known to be set.
  HRESULT Copy(const Field& field, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    *out = nullptr;
    if (!field.set) return S_OK;
    *out = SysAllocStringLen(field.text.data(), static_cast<uint32_t>(field.text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT Assign(Field& field, const char16_t* text) {
    // Exceptions must not cross a COM interface, so a failed allocation becomes a result code.
    try {
      std::lock_guard<std::mutex> lock(m_mutex);
      field.set = text != nullptr;
      field.text = text != nullptr ? text : u"";
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  ComRefCount m_references;
  std::mutex m_mutex;
  GUID m_guid = GUID_NULL;
  Field m_source;
  Field m_description;
  Field m_helpFile;
  uint32_t m_helpContext = 0;
};

// Released when the thread ends.
thread_local ComPtr<IErrorInfo> t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  auto* info = new (std::nothrow) ErrorInfo();
  // There is no AddRef on this path: the caller's reference is the one the object's count starts
  // with.
  if (info == nullptr) return E_OUTOFMEMORY;
  *out = info;
  return S_OK;
}

// Replaces whatever the calling thread held; other threads have their own slot and see no change.
HRESULT SetErrorInfo(uint32_t reserved, IErrorInfo* info) {
  if (reserved != 0) return E_INVALIDARG;
  t_errorInfo = ComPtr<IErrorInfo>(info);
  return S_OK;
}

// Reading takes the object out: Detach empties the thread's slot and passes its reference to the
// caller, so a second call without a new SetErrorInfo gives S_FALSE and null.
HRESULT GetErrorInfo(uint32_t reserved, IErrorInfo** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  if (reserved != 0) return E_INVALIDARG;
  *out = t_errorInfo.Detach();
  return *out != nullptr ? S_OK : S_FALSE;
}

// ---- ProgIDs ----

namespace {

// `byClass` is touched only with `mutex` held.
struct ProgIdTable {
  std::mutex mutex;
  std::map<GUID, std::u16string> byClass;
};

ProgIdTable& ProgIds() {
  // Never deleted, so static objects that revoke their ProgID while the process is shutting down
  // still find a live table.
  static ProgIdTable* table = new ProgIdTable();  // used until the process ends
  return *table;
}

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so the result does not depend on the
// locale; other characters must match exactly.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void RegisterProgID(const CLSID& clsid, std::u16string_view progId) {
  ProgIdTable& table = ProgIds();
  std::lock_guard<std::mutex> lock(table.mutex);
  // A class has one ProgID; registering it again replaces the earlier one.
  table.byClass[clsid] = std::u16string(progId);
}

void RevokeProgID(const CLSID& clsid) {
  ProgIdTable& table = ProgIds();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.byClass.erase(clsid);
}

HRESULT ProgIDFromCLSID(const CLSID& clsid, std::u16string& out) {
  ProgIdTable& table = ProgIds();
  std::lock_guard<std::mutex> lock(table.mutex);
  const auto found = table.byClass.find(clsid);
  if (found == table.byClass.end()) return REGDB_E_CLASSNOTREG;
  try {
    // Copied while the lock is held, because a revocation on another thread would destroy the
    // stored text.
    out = found->second;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CLSIDFromProgID(std::u16string_view progId, CLSID& out) {
  ProgIdTable& table = ProgIds();
  std::lock_guard<std::mutex> lock(table.mutex);
  // The map is keyed by class, so this direction is a linear search. If several classes share a
  // ProgID, the first in GUID order is returned.
  for (const auto& [clsid, name] : table.byClass) {
    if (EqualsNoCase(name, progId)) {
      out = clsid;
      return S_OK;
    }
  }
  return CO_E_CLASSSTRING;
}

// ---- message texts ----

namespace {

struct MessageEntry {
  uint32_t code;
  const char16_t* text;
};

// The system's texts for the results this system meets. Codes of the Win32 facility
// (0x8007xxxx) and plain Win32 numbers share the second table.
constexpr MessageEntry kHResultMessages[] = {
    {0x80004001u, u"Not implemented\r\n"},
    {0x80004002u, u"No such interface supported\r\n"},
    {0x80004003u, u"Invalid pointer\r\n"},
    {0x80004004u, u"Operation aborted\r\n"},
    {0x80004005u, u"Unspecified error\r\n"},
    {0x8000FFFFu, u"Catastrophic failure\r\n"},
    {0x80010105u, u"The server threw an exception.\r\n"},
    {0x80010106u, u"Cannot change thread mode after it is set.\r\n"},
    {0x80010108u, u"The object invoked has disconnected from its clients.\r\n"},
    {0x80020003u, u"Member not found.\r\n"},
    {0x80020004u, u"Parameter not found.\r\n"},
    {0x80020005u, u"Type mismatch.\r\n"},
    {0x80020006u, u"Unknown name.\r\n"},
    {0x80020009u, u"Exception occurred.\r\n"},
    {0x8002000Bu, u"Invalid index.\r\n"},
    {0x8002000Eu, u"Invalid number of parameters.\r\n"},
    {0x80040110u, u"Class does not support aggregation (or class object is remote)\r\n"},
    {0x80040111u, u"ClassFactory cannot supply requested class\r\n"},
    {0x80040154u, u"Class not registered\r\n"},
    {0x800401F0u, u"CoInitialize has not been called.\r\n"},
    {0x800401F3u, u"Invalid class string\r\n"},
    {0x800401F4u, u"Invalid interface string\r\n"},
    {0x800401FDu, u"Object is not connected to server\r\n"},
};

constexpr MessageEntry kWin32Messages[] = {
    {0u, u"The operation completed successfully.\r\n"},
    {1u, u"Incorrect function.\r\n"},
    {2u, u"The system cannot find the file specified.\r\n"},
    {3u, u"The system cannot find the path specified.\r\n"},
    {5u, u"Access is denied.\r\n"},
    {6u, u"The handle is invalid.\r\n"},
    {8u, u"Not enough memory resources are available to process this command.\r\n"},
    {14u, u"Not enough memory resources are available to complete this operation.\r\n"},
    {87u, u"The parameter is incorrect.\r\n"},
    {1813u, u"The specified resource type cannot be found in the image file.\r\n"},
    {1814u, u"The specified resource name cannot be found in the image file.\r\n"},
};

// Null when the code has no entry, which callers use to go on to the next source of text.
const char16_t* Find(const MessageEntry* begin, const MessageEntry* end, uint32_t code) {
  for (const MessageEntry* entry = begin; entry != end; ++entry) {
    if (entry->code == code) return entry->text;
  }
  return nullptr;
}

}  // namespace

// Looks for the full code first, then for a Win32 number. 0x80070005 is not in the first table, is
// masked to 5 and gives "Access is denied."; a bare 5 gives the same. The text keeps its closing
// line break, and out is unchanged when nothing is found.
bool SystemMessageText(HRESULT hr, std::u16string& out) {
  const auto code = static_cast<uint32_t>(hr);
  const char16_t* text = Find(std::begin(kHResultMessages), std::end(kHResultMessages), code);
  if (text == nullptr) {
    // A Win32 number, bare or wrapped in the Win32 facility.
    uint32_t win32 = UINT32_MAX;
    if (code <= 0xFFFFu) {
      win32 = code;
    } else if ((code & 0xFFFF0000u) == 0x80070000u) {
      win32 = code & 0xFFFFu;
    }
    // UINT32_MAX marks a code that is no Win32 number; it cannot clash with one, as those taken
    // above are at most 0xFFFF.
    if (win32 != UINT32_MAX) text = Find(std::begin(kWin32Messages), std::end(kWin32Messages), win32);
  }
  if (text == nullptr) return false;
  out = text;
  return true;
}

// Always gives some text: the system's without its line break, else a numbered IDispatch error,
// else the code in hex.
std::u16string ComErrorMessage(HRESULT hr) {
  std::u16string text;
  if (SystemMessageText(hr, text)) {
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, u"\r\n") == 0) {
      text.resize(text.size() - 2);
    } else if (!text.empty() && text.back() == u'\n') {
      text.pop_back();
    }
    return text;
  }
  const auto code = static_cast<uint32_t>(hr);
  std::u16string out;
  // Numbered from the base 0x80040200, so 0x80040201 becomes "IDispatch error #1" and 0x8004FFFF
  // becomes #65023.
  if (code >= 0x80040201u && code <= 0x8004FFFFu) {
    out = u"IDispatch error #";
    const std::string digits = std::to_string(code - 0x80040200u);
    out.append(digits.begin(), digits.end());
    return out;
  }
  out = u"Unknown error 0x";
  bool leading = true;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const uint32_t digit = (code >> shift) & 0xF;
    // Skips leading zeros, so 0x000004D2 ends in 4D2; the test on shift keeps the last digit even
    // if it is zero.
    if (leading && digit == 0 && shift != 0) continue;
    leading = false;
    out += kHexDigits[digit];
  }
  return out;
}
