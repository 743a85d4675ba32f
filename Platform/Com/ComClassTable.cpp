#include "Platform/Com/ComClassTable.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, ComClassFactory> factories;
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;  // outlives every static user
  return *table;
}

}  // namespace

void RegisterComClass(const CLSID& clsid, std::u16string_view progId, ComClassFactory factory) {
  ClassTable& table = Classes();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    table.factories[clsid] = std::move(factory);
  }
  if (progId.empty()) {
    RevokeProgID(clsid);
  } else {
    RegisterProgID(clsid, progId);
  }
}

void RevokeComClass(const CLSID& clsid) {
  ClassTable& table = Classes();
  {
    std::lock_guard<std::mutex> lock(table.mutex);
    table.factories.erase(clsid);
  }
  RevokeProgID(clsid);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  ComClassFactory factory;
  {
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.factories.find(clsid);
    if (found == table.factories.end()) return REGDB_E_CLASSNOTREG;
    factory = found->second;
  }
  const HRESULT hr = factory ? factory(iid, out) : E_UNEXPECTED;
  if (FAILED(hr)) *out = nullptr;
  return hr;
}
