#include "Platform/Com/ComServerProcess.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<uint32_t> g_locks{0};
// Held while the event is set, so that the module can clear it and destroy the event.
std::mutex g_eventMutex;
Platform::Event* g_shutdown = nullptr;

}  // namespace

uint32_t CoAddRefServerProcess() { return g_locks.fetch_add(1, std::memory_order_acq_rel) + 1; }

uint32_t CoReleaseServerProcess() {
  uint32_t count = g_locks.load(std::memory_order_acquire);
  do {
    if (count == 0) return 0;
  } while (!g_locks.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire));
  if (count != 1) return count - 1;
  std::lock_guard<std::mutex> lock(g_eventMutex);
  if (g_shutdown != nullptr) g_shutdown->Set();
  return 0;
}

uint32_t ServerProcessLockCount() { return g_locks.load(std::memory_order_acquire); }

void SetServerProcessShutdownEvent(Platform::Event* event) {
  std::lock_guard<std::mutex> lock(g_eventMutex);
  g_shutdown = event;
}
