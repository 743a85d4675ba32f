#pragma once
// MTypedPtrArray<E>: a small growable array of owned element pointers. The registry
// filers keep their section path in one.
#include <climits>
#include <cstdint>
#include <new>
#include <stdexcept>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"

template <class E>
class MTypedPtrArray {
 public:
  MTypedPtrArray() = default;
  MTypedPtrArray(const MTypedPtrArray&) = delete;
  MTypedPtrArray& operator=(const MTypedPtrArray&) = delete;

  virtual ~MTypedPtrArray() {
    RemoveAll();
    delete[] m_elements;
  }

  virtual void SetGrowthFactor(float factor) { m_growthFactor = factor; }

  // New capacity: the larger of `minimum` and capacity + growth step; with a growth
  // factor above 1 at least capacity x factor. New slots are null.
  virtual void Grow(int32_t minimum) {
    int64_t wanted = static_cast<int64_t>(m_capacity) + m_growthStep;
    if (minimum > wanted) wanted = minimum;
    if (m_growthFactor > 1.0f) {
      const double scaled = static_cast<double>(m_capacity) * m_growthFactor;
      if (scaled > static_cast<double>(INT32_MAX)) RaiseOutOfMemory();
      const int64_t byFactor = static_cast<int64_t>(scaled);
      if (byFactor > wanted) wanted = byFactor;
    }
    if (wanted > INT32_MAX) RaiseOutOfMemory();
    if (wanted <= m_capacity) return;
    E** block = new (std::nothrow) E*[static_cast<size_t>(wanted)];
    if (block == nullptr) RaiseOutOfMemory();
    for (int32_t i = 0; i < m_capacity; ++i) block[i] = m_elements[i];
    for (int64_t i = m_capacity; i < wanted; ++i) block[i] = nullptr;
    delete[] m_elements;
    m_elements = block;
    m_capacity = static_cast<int32_t>(wanted);
  }

  // Stores a copy of `value` at the end; returns its index.
  int32_t Add(const E& value) {
    if (m_count == m_capacity) Grow(0);
    E* copy = nullptr;
    try {
      copy = new E(value);
    } catch (const std::bad_alloc&) {
      RaiseOutOfMemory();
    }
    m_elements[m_count] = copy;
    return m_count++;
  }

  // A null slot is filled with a default element first.
  E& ElementAt(int32_t index) {
    CheckIndex(index);
    if (m_elements[index] == nullptr) {
      try {
        m_elements[index] = new E();
      } catch (const std::bad_alloc&) {
        RaiseOutOfMemory();
      }
    }
    return *m_elements[index];
  }

  void RemoveAt(int32_t index) {
    CheckIndex(index);
    delete m_elements[index];
    for (int32_t i = index; i + 1 < m_count; ++i) m_elements[i] = m_elements[i + 1];
    m_elements[--m_count] = nullptr;
  }

  void RemoveAll() {
    for (int32_t i = 0; i < m_count; ++i) {
      delete m_elements[i];
      m_elements[i] = nullptr;
    }
    m_count = 0;
  }

  int32_t GetCount() const { return m_count; }
  int32_t GetCapacity() const { return m_capacity; }

 private:
  [[noreturn]] static void RaiseOutOfMemory() { throw MException(MErrorOutOfMemory()); }

  void CheckIndex(int32_t index) const {
    if (index < 0 || index >= m_count) throw std::out_of_range("MTypedPtrArray index");
  }

  E** m_elements = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  int32_t m_growthStep = 1;
  float m_growthFactor = 0.0f;
};
