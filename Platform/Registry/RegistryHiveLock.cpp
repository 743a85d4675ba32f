#include "Platform/Registry/RegistryHiveLock.h"

#include <atomic>
#include <cerrno>

#include "Platform/Registry/RegistryStore.h"

namespace Platform {

namespace {

std::atomic<uint32_t> g_lockWaitMs{kRegistryLockWaitMs};
std::atomic<uint64_t> g_waitsRunOut{0};

}  // namespace

namespace RegistryDetail {

int HiveLock::Acquire(const std::string& hiveFile, bool exclusive) {
  const FileLock::Mode mode = exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared;
  // The store's own writes hold the lock for milliseconds: one that stays held is a
  // process that hangs, and must not hang its callers. A free lock is taken at once,
  // which also names the file it guards before any wait.
  int error = m_lock.Acquire(hiveFile, mode, true, 0);
  if (error == ETIMEDOUT && !LockWaitStillBlocked(m_lock.Target())) {
    error = m_lock.Acquire(hiveFile, mode, true, g_lockWaitMs.load());
    if (error == ETIMEDOUT) g_waitsRunOut.fetch_add(1);
  }
  return error;
}

}  // namespace RegistryDetail

void SetRegistryLockWait(uint32_t milliseconds) { g_lockWaitMs.store(milliseconds); }

uint32_t RegistryLockWait() { return g_lockWaitMs.load(); }

uint64_t RegistryLockWaitsRunOut() { return g_waitsRunOut.load(); }

}  // namespace Platform
