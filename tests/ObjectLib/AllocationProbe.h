#pragma once
// Watches the allocations that operator new serves on the calling thread.
// AllocationProbe.cpp replaces the global allocation functions of the test program for
// this; they only count, and only while a probe is alive on the thread.
#include <cstddef>

class AllocationProbe {
 public:
  // Counts requests of at least `largeSize` bytes as large.
  explicit AllocationProbe(std::size_t largeSize);
  ~AllocationProbe();
  AllocationProbe(const AllocationProbe&) = delete;
  AllocationProbe& operator=(const AllocationProbe&) = delete;

  // Every request served while the probe is alive, whatever its size.
  std::size_t Count() const;
  std::size_t LargeCount() const;
  std::size_t Largest() const;
};
