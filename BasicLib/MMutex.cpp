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

bool MMutex::Lock() {
  if (m_imp == nullptr || !m_imp->Lock()) {
    return false;
  }
  m_count.fetch_add(1);
  return true;
}

void MMutex::Unlock() {
  if (m_imp == nullptr) {
    return;
  }
  int32_t count = m_count.load();
  while (!m_count.compare_exchange_weak(count, count < 1 ? 0 : count - 1)) {
  }
  m_imp->Unlock();
}
