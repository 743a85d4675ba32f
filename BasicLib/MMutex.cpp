#include "BasicLib/MMutex.h"

bool MMutexStdImp::Lock() {
  m_mutex.lock();
  return true;
}

bool MMutexStdImp::TryLock() { return m_mutex.try_lock(); }

void MMutexStdImp::Unlock() { m_mutex.unlock(); }

MMutex::MMutex() : m_imp(new MMutexStdImp()) {}

MMutex::~MMutex() {
  delete m_imp;
  m_imp = nullptr;
}

// Only the holder changes the count, between taking the lock and letting it go, so a
// load and a store are a whole increment or decrement: no other thread can come
// between them. A locked read-modify-write here would hold every other thread waiting
// for the lock back by one more transfer of a contended cache line.
bool MMutex::Lock() {
  if (m_imp == nullptr || !m_imp->Lock()) {
    return false;
  }
  m_count.store(m_count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  return true;
}

void MMutex::Unlock() {
  if (m_imp == nullptr) {
    return;
  }
  const int32_t count = m_count.load(std::memory_order_relaxed);
  m_count.store(count < 1 ? 0 : count - 1, std::memory_order_relaxed);
  m_imp->Unlock();
}
