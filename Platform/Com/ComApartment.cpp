/*
 * Tracks each thread's initialisations in a thread-local record, so no lock is needed, and
 * forwards a request to cut an object's clients to the object itself.
 */
#include "Platform/Com/ComApartment.h"

namespace {

struct Apartment {
  uint32_t count = 0;
  uint32_t model = 0;
};

thread_local Apartment t_apartment;

}  // namespace

HRESULT CoInitializeEx(void* reserved, uint32_t model) {
  if (reserved != nullptr) return E_INVALIDARG;
  if (model != COINIT_MULTITHREADED && model != COINIT_APARTMENTTHREADED) return E_INVALIDARG;
  if (t_apartment.count == 0) {
    t_apartment.model = model;
    t_apartment.count = 1;
    return S_OK;
  }
  // The model binds only while the count is above 0: once every call is undone, the thread may
  // start again with the other model.
  if (t_apartment.model != model) return RPC_E_CHANGED_MODE;
  ++t_apartment.count;
  return S_FALSE;
}

void CoUninitialize() {
  if (t_apartment.count > 0) --t_apartment.count;
}

uint32_t CoInitializeCount() { return t_apartment.count; }

HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved) {
  if (object == nullptr || reserved != 0) return E_INVALIDARG;
  ComPtr<IComDisconnectable> target;
  if (FAILED(object->QueryInterface(IidOf<IComDisconnectable>(),
                                    reinterpret_cast<void**>(target.ReleaseAndGetAddressOf()))) ||
      !target) {
    return S_OK;
  }
  return target->DisconnectClients();
}
