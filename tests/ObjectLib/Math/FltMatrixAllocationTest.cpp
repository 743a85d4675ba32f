// Computed matrices reach their caller without a copy. This file replaces the global
// allocation functions of the test program to count allocations; they count only on
// the calling thread and only while a test has armed them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

thread_local bool t_counting = false;
thread_local int t_allocations = 0;

void* Allocate(std::size_t size) {
  if (t_counting) ++t_allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

// Allocations made by `operation` on this thread.
template <class Operation>
int CountAllocations(Operation operation) {
  t_allocations = 0;
  t_counting = true;
  operation();
  t_counting = false;
  return t_allocations;
}

TEST(FltMatrixReturn, ComputedMatrixIsAllocatedOnce) {
  const FltMatrix a = matrix_test::Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const FltMatrix b = matrix_test::Rows(3, 2, {1, 0, 0, 1, 1, 1});
  const Frame f = matrix_test::MakeFrame(matrix_test::Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  FltMatrix kept(4, 4);

  EXPECT_EQ(CountAllocations([&] { const FltMatrix p = a * b; }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix t = FltMatrix::Transposed(a); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix n = -a; }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix z = FltMatrix::Zeros(3, 3); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix r = f.GetSubMatrix(2, 0, 2); }), 1);
  EXPECT_EQ(CountAllocations([&] { const VectorArray o = f.OriginColumn(); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltArray d = VectorArray::Dot(f, f); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltArray n = VectorArray::Norms(f); }), 1);
  EXPECT_EQ(CountAllocations([&] { kept = a * b; }), 1);
  EXPECT_EQ(kept.Rows(), 2);
  EXPECT_EQ(CountAllocations([&] { kept = FltMatrix::Transposed(kept) * kept; }), 2);
}

TEST(FltMatrixReturn, ReceiverTakesTheTemporarysStorage) {
  const FltMatrix a = matrix_test::Rows(2, 2, {1, 2, 3, 4});
  ReturnFltMatrix product = a * a;
  const double* storage = product.Data();
  FltMatrix kept;
  kept = std::move(product);
  EXPECT_EQ(kept.Data(), storage);
  EXPECT_EQ(product.Rows(), 0);  // NOLINT(bugprone-use-after-move): the emptied temporary is promised
  EXPECT_EQ(product.Data(), nullptr);
}

}  // namespace
