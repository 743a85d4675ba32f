#pragma once
// The framework's recursive lock: the owner may lock again, and each Lock needs its
// own Unlock.
#include <atomic>
#include <cstdint>
#include <mutex>

class MMutexImp {
 public:
  virtual ~MMutexImp() = default;
  virtual bool Lock() = 0;
  virtual bool TryLock() = 0;
  virtual void Unlock() = 0;
};

// The stand-in for a critical section.
class MMutexStdImp : public MMutexImp {
 public:
  bool Lock() override;
  bool TryLock() override;
  void Unlock() override;

 private:
  std::recursive_mutex m_mutex;
};

class MMutex {
 public:
  MMutex();
  MMutex(const MMutex&) = delete;
  MMutex& operator=(const MMutex&) = delete;
  ~MMutex();

  // False only without an implementation.
  bool Lock();
  // Pair every Unlock with an earlier successful Lock on the same thread.
  void Unlock();

 private:
  MMutexImp* m_imp;
  std::atomic<int32_t> m_count{0};  // successful locks not yet released; changed by the holder only
};
