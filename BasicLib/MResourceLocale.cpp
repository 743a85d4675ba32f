#include "BasicLib/MResourceLocale.h"

#include <atomic>
#include <string>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"

namespace {

std::atomic<Platform::ResourceModuleHandle> g_resourceModule{nullptr};

// Thrown without a location or trace event: callers dismiss it as one unit.
[[noreturn]] void RaiseLoadError(const char16_t* codeWord, int32_t lastError) {
  MError error(MError::MakeCode("MResourceLocale", "LoadStringResource", codeWord));
  error.AddParameter(u"win32ErrorCode", lastError);
  throw MException(error);
}

}  // namespace

void MResourceLocale::SetResourceModule(Platform::ResourceModuleHandle module) {
  g_resourceModule.store(module, std::memory_order_release);
}

Platform::ResourceModuleHandle MResourceLocale::GetResourceModule() {
  return g_resourceModule.load(std::memory_order_acquire);
}

MString MResourceLocale::LoadStringResource(uint32_t id) {
  Platform::ResourceModuleHandle module = GetResourceModule();
  if (module == nullptr) module = Platform::ProgramModule();
  if (module == nullptr) RaiseLoadError(u"GetModuleHandle", 0);

  int32_t capacity = 256;
  std::u16string buffer;
  for (;;) {
    buffer.assign(static_cast<size_t>(capacity), u'\0');
    int32_t lastError = 0;
    const int32_t copied = Platform::LoadStringResource(module, id, buffer.data(), capacity, &lastError);
    if (copied == 0) RaiseLoadError(u"LoadString", lastError);
    // A full buffer may have cut the text short: try again with twice the room.
    if (copied < capacity - 1) {
      buffer.resize(static_cast<size_t>(copied));
      return MString(std::move(buffer));
    }
    capacity *= 2;
  }
}
