#pragma once
// A lock-protected ring of elements with a manual-reset "not empty" event, so that
// an engine thread can wait on the queue among its other events.
//
// Push signals the event after releasing the lock: the woken consumer can take the
// element at once instead of blocking on a lock its producer still holds. A consumer
// may therefore take an element before its Push has signalled; that late signal
// finds the queue empty, and the next Pop, finding nothing, resets the event again.
#include <cstdint>
#include <new>
#include <utility>

#include "Platform/Threads/Event.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MMutex.h"
#include "BasicLib/MMutexGuard.h"

// The reading side, for the one consumer.
template <class T>
class MThreadSafeFifoInput {
 public:
  virtual bool Peek(T& out) = 0;
  virtual bool Pop(T& out) = 0;
  virtual bool IsEmpty() = 0;
  virtual uint32_t GetCount() = 0;
  virtual bool Wait(uint32_t timeoutMs) = 0;
  virtual Platform::Event* GetEvent() = 0;

 protected:
  ~MThreadSafeFifoInput() = default;
};

// The writing side, for any number of producers.
template <class T>
class MThreadSafeFifoOutput {
 public:
  virtual void Push(T value) = 0;
  virtual void Clear() = 0;

 protected:
  ~MThreadSafeFifoOutput() = default;
};

// Pointer elements are stored, never deleted: what Pop hands out belongs to the taker.
template <class T>
class MThreadSafeFifo : public MThreadSafeFifoInput<T>, public MThreadSafeFifoOutput<T> {
 public:
  MThreadSafeFifo() : m_notEmpty(Platform::Event::Mode::ManualReset) {}
  ~MThreadSafeFifo() { delete[] m_ring; }
  MThreadSafeFifo(const MThreadSafeFifo&) = delete;
  MThreadSafeFifo& operator=(const MThreadSafeFifo&) = delete;

  bool Peek(T& out) override {
    Guard guard(m_mutex);
    if (m_count == 0) return false;
    out = m_ring[m_head];
    return true;
  }

  bool Pop(T& out) override {
    Guard guard(m_mutex);
    if (m_count == 0) {
      m_notEmpty.Reset();
      return false;
    }
    out = std::move(m_ring[m_head]);
    m_ring[m_head] = T();
    if (++m_head == m_capacity) m_head = 0;
    if (--m_count == 0) m_notEmpty.Reset();
    return true;
  }

  bool IsEmpty() override {
    Guard guard(m_mutex);
    return m_count == 0;
  }

  uint32_t GetCount() override {
    Guard guard(m_mutex);
    return m_count;
  }

  bool Wait(uint32_t timeoutMs) override { return m_notEmpty.Wait(timeoutMs); }

  Platform::Event* GetEvent() override { return &m_notEmpty; }

  // An allocation failure while growing raises MErrorOutOfMemory and leaves the queue
  // as it was; the value is not stored.
  void Push(T value) override {
    bool wasEmpty = false;
    {
      Guard guard(m_mutex);
      if (m_count == m_capacity) SetCapacity(m_capacity + m_growthStep);
      uint32_t index = m_head + m_count;
      if (index >= m_capacity) index -= m_capacity;
      m_ring[index] = std::move(value);
      wasEmpty = ++m_count == 1;
    }
    // Already signalled (or about to be) unless the queue was empty; saves a kernel
    // call per push.
    if (wasEmpty) m_notEmpty.Set();
  }

  void Clear() override {
    Guard guard(m_mutex);
    delete[] m_ring;
    m_ring = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_head = 0;
    m_notEmpty.Reset();
  }

  uint32_t GetCapacity() {
    Guard guard(m_mutex);
    return m_capacity;
  }

 private:
  using Guard = MMutexGuard;

  void SetCapacity(uint32_t capacity) {
    if (capacity == m_capacity) return;
    T* ring = nullptr;
    try {
      ring = new T[capacity];
    } catch (const std::bad_alloc&) {
      throw MException(MErrorOutOfMemory());
    }
    // Moves of the element types used here do not throw.
    for (uint32_t i = 0; i < m_count; ++i) {
      uint32_t from = m_head + i;
      if (from >= m_capacity) from -= m_capacity;
      ring[i] = std::move(m_ring[from]);
    }
    delete[] m_ring;
    m_ring = ring;
    m_head = 0;
    m_capacity = capacity;
  }

  T* m_ring = nullptr;
  uint32_t m_count = 0;
  uint32_t m_capacity = 0;
  uint32_t m_growthStep = 1;
  uint32_t m_head = 0;
  MMutex m_mutex;
  Platform::Event m_notEmpty;
};
