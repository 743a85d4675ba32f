#pragma once
// Counts every allocation of the program, so a benchmark can report allocations per
// item beside its time. Replaces the global operator new and delete: include it in the
// one source file of a benchmark program, never in a library or a second file.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {

inline std::atomic<std::size_t> g_allocations{0};

// Allocations made so far by the whole program.
inline std::size_t AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }

inline void* CountedAllocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace bench

void* operator new(std::size_t size) { return bench::CountedAllocate(size); }
void* operator new[](std::size_t size) { return bench::CountedAllocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
