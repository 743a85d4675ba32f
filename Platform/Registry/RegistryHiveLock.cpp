#include "Platform/Registry/RegistryHiveLock.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "Platform/Registry/RegistryStore.h"

namespace Platform {

namespace {

std::atomic<uint32_t> g_lockWaitMs{kRegistryLockWaitMs};
std::atomic<uint64_t> g_waitsRunOut{0};

// The modes in which a wait for a hive's lock gives up at once.
struct HeldModes {
  bool shared = false;
  bool exclusive = false;
};

// The hives found held, by the file their lock guards. `any` spares the takers of hives
// never found held the mutex. Never destroyed: a thread may still read a hive at exit.
struct HeldHives {
  std::mutex mutex;
  std::unordered_map<std::string, HeldModes> byTarget;
  std::atomic<bool> any{false};
};

HeldHives& TheHeldHives() {
  static HeldHives* const hives = new HeldHives;
  return *hives;
}

bool GivesUpAtOnce(const std::string& target, bool exclusive) {
  HeldHives& hives = TheHeldHives();
  if (!hives.any.load()) return false;
  std::lock_guard<std::mutex> guard(hives.mutex);
  const auto found = hives.byTarget.find(target);
  if (found == hives.byTarget.end()) return false;
  return exclusive ? found->second.exclusive : found->second.shared;
}

void NoteRunOut(const std::string& target, bool exclusive) {
  g_waitsRunOut.fetch_add(1);
  if (target.empty()) return;  // a hive that cannot be named cannot be told from others
  HeldHives& hives = TheHeldHives();
  std::lock_guard<std::mutex> guard(hives.mutex);
  // Forgetting a hive costs one more wait at most: the table stays small however many
  // data roots a process goes through.
  if (hives.byTarget.size() >= 16 && hives.byTarget.find(target) == hives.byTarget.end()) hives.byTarget.clear();
  HeldModes& modes = hives.byTarget[target];
  modes.exclusive = true;
  if (!exclusive) modes.shared = true;
  hives.any.store(true);
}

void NoteGranted(const std::string& target, bool exclusive) {
  HeldHives& hives = TheHeldHives();
  if (!hives.any.load()) return;
  std::lock_guard<std::mutex> guard(hives.mutex);
  const auto found = hives.byTarget.find(target);
  if (found == hives.byTarget.end()) return;
  found->second.shared = false;
  if (exclusive || !found->second.exclusive) hives.byTarget.erase(found);
  if (hives.byTarget.empty()) hives.any.store(false);
}

}  // namespace

namespace RegistryDetail {

int HiveLock::Acquire(const std::string& hiveFile, bool exclusive) {
  const FileLock::Mode mode = exclusive ? FileLock::Mode::Exclusive : FileLock::Mode::Shared;
  // The store's own writes hold the lock for milliseconds: one that stays held is a
  // process that hangs, and must not hang its callers. A free lock is taken at once,
  // which also names the file it guards before any wait.
  int error = m_lock.Acquire(hiveFile, mode, true, 0);
  if (error == ETIMEDOUT && !GivesUpAtOnce(m_lock.Target(), exclusive)) {
    error = m_lock.Acquire(hiveFile, mode, true, g_lockWaitMs.load());
    if (error == ETIMEDOUT) NoteRunOut(m_lock.Target(), exclusive);
  }
  if (error == 0) NoteGranted(m_lock.Target(), exclusive);
  return error;
}

}  // namespace RegistryDetail

void SetRegistryLockWait(uint32_t milliseconds) { g_lockWaitMs.store(milliseconds); }

uint64_t RegistryLockWaitsRunOut() { return g_waitsRunOut.load(); }

}  // namespace Platform
