#pragma once
// Holds an MMutex for the life of a scope.
#include "BasicLib/MMutex.h"

class MMutexGuard {
 public:
  explicit MMutexGuard(MMutex& mutex) : m_mutex(mutex), m_locked(mutex.Lock()) {}
  ~MMutexGuard() {
    if (m_locked) m_mutex.Unlock();
  }
  MMutexGuard(const MMutexGuard&) = delete;
  MMutexGuard& operator=(const MMutexGuard&) = delete;

 private:
  MMutex& m_mutex;
  bool m_locked;
};
