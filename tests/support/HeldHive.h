#pragma once
// A hive of the registry store whose lock another process holds (a writer that hangs,
// or with Mode::Shared a reader that hangs), with this process's wait for a hive's lock
// set to `waitMs` while this object lives (the wait in force before is put back after),
// and the waits for a lock that ran out since the hold began.
#include <cstdint>
#include <memory>

#include "Platform/Registry/RegistryStore.h"
#include "tests/support/LockHolder.h"

namespace test_support {

class HeldHive {
 public:
  HeldHive(Platform::RegistryHive hive, uint32_t waitMs, LockHolder::Mode mode = LockHolder::Mode::Exclusive)
      : m_holder(std::make_unique<LockHolder>(Platform::RegistryHiveFile(hive), mode)),
        m_runOutBefore(Platform::RegistryLockWaitsRunOut()),
        m_waitBefore(Platform::RegistryLockWait()) {
    Platform::SetRegistryLockWait(waitMs);
  }
  ~HeldHive() { Platform::SetRegistryLockWait(m_waitBefore); }
  HeldHive(const HeldHive&) = delete;
  HeldHive& operator=(const HeldHive&) = delete;

  bool Held() const { return m_holder != nullptr && m_holder->Held(); }
  // The holder lets go; on return its process has ended. (A wait of this process that ran
  // out may still take the lock for a moment when it gets it, before it lets it go.)
  void LetGo() { m_holder.reset(); }
  // Waits of this process for a hive's lock that ran out since the hold began.
  uint64_t RunOutWaits() const { return Platform::RegistryLockWaitsRunOut() - m_runOutBefore; }

 private:
  std::unique_ptr<LockHolder> m_holder;
  uint64_t m_runOutBefore;
  uint32_t m_waitBefore;
};

}  // namespace test_support
