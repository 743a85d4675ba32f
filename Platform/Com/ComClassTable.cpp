/*
 * Keeps a process-wide map from class identifier to factory, cookie and creation flags, and makes
 * objects from it. Registration and revocation change the map and the ProgID table under one lock.
 * Creation looks the class up under that lock, copies the factory and runs it unlocked. Creation
 * by ProgID first resolves the identifier, then takes the same path.
 */
#include "Platform/Com/ComClassTable.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t kKnownFlags = REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED | kComClassNotCreatable;

struct ClassEntry {
  ComClassFactory factory;
  uint32_t cookie = 0;
  bool creatable = true;
  bool suspended = false;
};

// The ProgID table is changed under this table's lock, so that a class and its ProgID
// come and go together; the ProgID table never calls back here.
struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, ClassEntry> classes;
  uint32_t lastCookie = 0;

  // Never 0, and never one still in use after the counter wrapped.
  uint32_t NextCookie() {
    // The caller must hold the table's mutex. After 0xFFFFFFFF the counter becomes 0, which is
    // skipped, and 1 is then tried against the registered cookies.
    for (;;) {
      if (++lastCookie == 0) continue;
      bool used = false;
      for (const auto& [clsid, entry] : classes) used = used || entry.cookie == lastCookie;
      if (!used) return lastCookie;
    }
  }
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;  // outlives every static user
  return *table;
}

// An empty ProgID revokes instead of doing nothing, so replacing a class that had a ProgID leaves
// no old name behind.
void SetProgId(const CLSID& clsid, std::u16string_view progId) {
  if (progId.empty()) {
    RevokeProgID(clsid);
  } else {
    RegisterProgID(clsid, progId);
  }
}

void SetAllSuspended(bool suspended) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  // Suspension is a flag on each entry, not on the table, so a class registered after this loop is
  // unaffected by it.
  for (auto& [clsid, entry] : table.classes) entry.suspended = suspended;
}

}  // namespace

HRESULT CoRegisterClassObject(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory, uint32_t flags,
                              uint32_t* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  const bool creatable = (flags & kComClassNotCreatable) == 0;
  if ((flags & ~kKnownFlags) != 0 || (creatable && !factory)) return E_INVALIDARG;
  ClassTable& table = Classes();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    // Tested before a cookie is taken or the ProgID is set, so a refused registration leaves the
    // existing class as it was.
    if (table.classes.count(clsid) != 0) return CO_E_OBJISREG;
    ClassEntry entry;
    entry.factory = std::move(factory);
    entry.cookie = table.NextCookie();
    entry.creatable = creatable;
    entry.suspended = (flags & REGCLS_SUSPENDED) != 0;
    *cookie = entry.cookie;
    table.classes.emplace(clsid, std::move(entry));
    SetProgId(clsid, progId);
  }
  return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.classes.begin();
  while (it != table.classes.end() && (cookie == 0 || it->second.cookie != cookie)) ++it;
  if (it == table.classes.end()) return E_INVALIDARG;
  // Must come before the erase, because the identifier passed here is the key inside the entry
  // that the erase destroys.
  RevokeProgID(it->first);
  table.classes.erase(it);
  return S_OK;
}

HRESULT CoSuspendClassObjects() {
  SetAllSuspended(true);
  return S_OK;
}

HRESULT CoResumeClassObjects() {
  SetAllSuspended(false);
  return S_OK;
}

void RegisterComClass(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory) {
  ClassTable& table = Classes();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    ClassEntry entry;
    entry.factory = std::move(factory);
    entry.cookie = table.NextCookie();
    // Replacing an entry gives it a new cookie and clears its suspension; the replaced entry's
    // cookie no longer revokes anything.
    table.classes[clsid] = std::move(entry);
    SetProgId(clsid, progId);
  }
}

void RevokeComClass(const CLSID& clsid) {
  ClassTable& table = Classes();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.classes.erase(clsid);
  RevokeProgID(clsid);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  HRESULT hr = E_UNEXPECTED;
  // The last guard of the caller's process: a factory's exception never reaches a
  // client, which knows only HRESULTs.
  try {
    // A copy of its own keeps the callable alive if another thread revokes or replaces the class
    // while the factory runs.
    ComClassFactory factory;
    {
      ClassTable& table = Classes();
      std::lock_guard<std::mutex> lock(table.mutex);
      const auto found = table.classes.find(clsid);
      // Suspension is tested first, so a class that is both suspended and not creatable answers as
      // an unknown one.
      if (found == table.classes.end() || found->second.suspended) return REGDB_E_CLASSNOTREG;
      if (!found->second.creatable) return CLASS_E_CLASSNOTAVAILABLE;
      factory = found->second.factory;
    }
    // RegisterComClass accepts an empty factory; creating such a class leaves `hr` at
    // E_UNEXPECTED.
    if (factory) hr = factory(iid, out);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  } catch (...) {
    hr = E_UNEXPECTED;
  }
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

HRESULT CoCreateInstanceByProgID(std::u16string_view progId, uint32_t context, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  CLSID clsid = GUID_NULL;
  const HRESULT hr = CLSIDFromProgID(progId, clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, context, iid, out);
}
