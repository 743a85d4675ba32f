/*
 * Replaces the global new and delete operators so that a test can count the allocations made while
 * a probe lives. Constructing a probe clears and arms a record, each new on that thread adds to
 * it, and the destructor disarms it.
 */
#include "tests/ObjectLib/AllocationProbe.h"

#include <cstdlib>
#include <new>

namespace {

struct Record {
  bool armed = false;
  std::size_t largeSize = 0;
  std::size_t count = 0;
  std::size_t largeCount = 0;
  std::size_t largest = 0;
};

// One record for each thread: allocations on other threads are not counted, and probes on the same
// thread share it.
thread_local Record t_record;

void Note(std::size_t size) {
  if (!t_record.armed) return;
  ++t_record.count;
  // With largeSize 100, requests of 40, 100 and 300 give count 3, largest 300 and largeCount 2, as
  // the limit itself counts as large.
  if (size > t_record.largest) t_record.largest = size;
  if (size >= t_record.largeSize) ++t_record.largeCount;
}

void* Allocate(std::size_t size) {
  Note(size);
  // malloc may return null for size 0, but new must not, so at least one byte is requested.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
  Note(size);
  return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
// Every form of new above takes its block from malloc, so every delete has to use free.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

AllocationProbe::AllocationProbe(std::size_t largeSize) { t_record = Record{true, largeSize, 0, 0, 0}; }

AllocationProbe::~AllocationProbe() { t_record.armed = false; }

std::size_t AllocationProbe::Count() const { return t_record.count; }

std::size_t AllocationProbe::LargeCount() const { return t_record.largeCount; }

std::size_t AllocationProbe::Largest() const { return t_record.largest; }
