#pragma once
// The logger's insides, for KLogger.cpp and the tests that look at them: the ring's
// slots and the locked name tables that turn identifiers into names when it is dumped.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "BasicLib/KLogger.h"

// A ring slot: the same 40 bytes as ten 32-bit words (little-endian halves for the 64-bit
// fields), each an atomic so that posters and the dump never race. The thread word is
// cleared first and written last, so a reader can tell a slot that is being written.
struct KLoggerSlot {
  std::atomic<uint32_t> words[10];
};
static_assert(sizeof(KLoggerSlot) == sizeof(KLoggerEvent));

// A recursive lock with a valid flag: entering or leaving it once it is being torn down
// does nothing.
class KLoggerLock {
 public:
  KLoggerLock() { m_valid.store(true, std::memory_order_release); }
  ~KLoggerLock() { m_valid.store(false, std::memory_order_release); }
  KLoggerLock(const KLoggerLock&) = delete;
  KLoggerLock& operator=(const KLoggerLock&) = delete;
  void Enter() {
    if (m_valid.load(std::memory_order_acquire)) m_mutex.lock();
  }
  void Leave() {
    if (m_valid.load(std::memory_order_acquire)) m_mutex.unlock();
  }
  // For the crash path: never blocks.
  bool TryEnter() { return m_valid.load(std::memory_order_acquire) && m_mutex.try_lock(); }

 private:
  std::recursive_mutex m_mutex;
  std::atomic<bool> m_valid{false};
};

// One name table and its lock. A table only grows and a stored name never changes, so a
// found name stays valid after the lock is left.
template <class Key>
struct KLoggerNameTable {
  mutable KLoggerLock lock;
  std::map<Key, std::string> names;
};

// The tables of one logger. The kind names are fixed at construction and need no lock.
struct KLoggerNames {
  std::map<int32_t, const char*> kinds;
  KLoggerNameTable<uint32_t> threads;
  KLoggerNameTable<uint32_t> ids;      // classes, functions, code words, numbers
  KLoggerNameTable<uint32_t> states;   // state and message names
  KLoggerNameTable<uint64_t> objects;  // by address
};
