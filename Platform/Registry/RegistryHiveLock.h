#pragma once
// Private to the registry store: the lock of one hive, and what a hive held elsewhere
// costs this process. Every call of the store takes the lock once, and an operation of
// the programs makes many calls: each waiting out the bound anew would turn one process
// that hangs into minutes for its users. So once a wait for a hive's lock ran out, later
// takers of that hive give up unless the lock is free at once, for as long as the wait
// that ran out is still blocked, that is until the holder it met lets go (FileLock's
// LockWaitStillBlocked); a hive that was never found held costs nothing more than the
// lock. The hives are told apart by their lock, which is that of the file a hive's path
// leads to, so that links of several data roots to one file count as one hive.
#include <string>

#include "Platform/Files/FileLock.h"

namespace Platform::RegistryDetail {

// Holds the hive's lock (shared or exclusive) while alive. Through a link it is the lock
// of the file the link leads to: hives of several data roots linked to one shared file
// share one lock, so their writers keep each other out.
class HiveLock {
 public:
  // 0, ETIMEDOUT when another process holds the lock (after the store's wait, or at once
  // as above), or the errno value of the failed link, lock file or lock.
  [[nodiscard]] int Acquire(const std::string& hiveFile, bool exclusive);
  // The hive file with its links followed: what is read and replaced under the lock.
  const std::string& Target() const { return m_lock.Target(); }

 private:
  FileLock m_lock;
};

}  // namespace Platform::RegistryDetail
