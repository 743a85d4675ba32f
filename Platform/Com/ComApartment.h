#pragma once
// Apartment calls of the in-process COM layer: per-thread initialisation and the
// cutting off of an object's clients.
#include <cstdint>

#include "Platform/Com/Com.h"

constexpr uint32_t COINIT_MULTITHREADED = 0x0;
constexpr uint32_t COINIT_APARTMENTTHREADED = 0x2;

// Counts per thread: S_OK for the first call on a thread, S_FALSE for each further one
// of the same model, RPC_E_CHANGED_MODE for another model (not counted).
// `reserved` must be null.
[[nodiscard]] HRESULT CoInitializeEx(void* reserved, uint32_t model);
// Undoes one successful CoInitializeEx of the calling thread; nothing when none is left.
void CoUninitialize();
// How many successful CoInitializeEx calls of the calling thread are not yet undone.
uint32_t CoInitializeCount();

// An object whose clients hold connections that can be cut (its event sinks, in
// this process) implements this; CoDisconnectObject calls it.
class IComDisconnectable : public IUnknown {
 public:
  static constexpr IID kIid{0x6A1F3C52, 0x0B7E, 0x4C11, {0x9D, 0x23, 0x5E, 0x40, 0x7A, 0x12, 0xC8, 0x01}};
  virtual HRESULT DisconnectClients() = 0;

 protected:
  ~IComDisconnectable() = default;
};

// Cuts every client connection of the object. Nothing is marshalled in this process, so
// an object without IComDisconnectable has nothing to cut and answers S_OK.
// E_INVALIDARG for a null object or a non-zero `reserved`.
[[nodiscard]] HRESULT CoDisconnectObject(IUnknown* object, uint32_t reserved);
