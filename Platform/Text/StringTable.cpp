/*
 * Keeps modules with their tables of texts by id and answers a text by copying it into the
 * caller's buffer. One mutex guards the module map and every table, so a text cannot change while
 * it is copied. Modules are created on demand and not removed, which keeps handles valid. The
 * current resource instance is an atomic pointer outside that mutex.
 */
#include "Platform/Text/StringTable.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Platform {

struct ResourceModule {
  std::u16string name;
  std::map<uint32_t, std::u16string> strings;
};

namespace {

// Tables are written at start-up and read from any thread afterwards.
struct Modules {
  std::mutex mutex;
  std::map<std::u16string, std::unique_ptr<ResourceModule>> byName;
  ResourceModule program;
};

Modules& AllModules() {
  static Modules* modules = new Modules();  // used until the process ends
  return *modules;
}

std::atomic<ResourceModuleHandle>& ResourceInstance() {
  static std::atomic<ResourceModuleHandle> instance{ProgramModule()};
  return instance;
}

}  // namespace

ResourceModuleHandle ProgramModule() { return &AllModules().program; }

ResourceModuleHandle GetResourceModule(std::u16string_view name) {
  Modules& modules = AllModules();
  std::lock_guard<std::mutex> lock(modules.mutex);
  // A new name gets an empty slot here. The module sits behind a pointer, so its address stays the
  // same as the map grows.
  auto& slot = modules.byName[std::u16string(name)];
  if (!slot) {
    slot = std::make_unique<ResourceModule>();
    slot->name = std::u16string(name);
  }
  return slot.get();
}

void AddStringResource(ResourceModuleHandle module, uint32_t id, std::u16string_view text) {
  if (module == nullptr) return;
  std::lock_guard<std::mutex> lock(AllModules().mutex);
  module->strings[id] = std::u16string(text);
}

void RemoveStringResource(ResourceModuleHandle module, uint32_t id) {
  if (module == nullptr) return;
  std::lock_guard<std::mutex> lock(AllModules().mutex);
  module->strings.erase(id);
}

int32_t LoadStringResource(ResourceModuleHandle module, uint32_t id, char16_t* buffer, int32_t capacity,
                           WinError* lastError) {
  WinError error = kErrorSuccess;
  int32_t copied = 0;
  // The buffer is left untouched in this case, whereas a missing id makes it an empty string.
  if (module == nullptr || buffer == nullptr || capacity <= 0) {
    error = kErrorInvalidParameter;
  } else {
    std::lock_guard<std::mutex> lock(AllModules().mutex);
    const auto found = module->strings.find(id);
    if (found == module->strings.end()) {
      error = kErrorResourceNameNotFound;
      buffer[0] = 0;
    } else {
      const std::u16string& text = found->second;
      // One unit is kept for the ending 0: with capacity 4, "Hello" gives "Hel" and 3; capacity 1
      // gives just the 0.
      copied = static_cast<int32_t>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
      std::copy_n(text.data(), copied, buffer);
      buffer[copied] = 0;
    }
  }
  if (lastError != nullptr) *lastError = error;
  return copied;
}

ResourceModuleHandle GetResourceInstance() { return ResourceInstance().load(std::memory_order_acquire); }

ResourceModuleHandle SetResourceInstance(ResourceModuleHandle module) {
  // Answers the previous module, so a caller can put it back.
  return ResourceInstance().exchange(module, std::memory_order_acq_rel);
}

}  // namespace Platform
