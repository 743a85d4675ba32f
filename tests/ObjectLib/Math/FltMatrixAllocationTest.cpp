// Computed matrices reach their caller without a copy: each is allocated once, and
// only when its values do not fit inside the matrix.
#include <gtest/gtest.h>

#include <cstdint>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/AllocationProbe.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

// Allocations made by `operation` on this thread.
template <class Operation>
int CountAllocations(Operation operation) {
  const AllocationProbe probe(SIZE_MAX);
  operation();
  return static_cast<int>(probe.Count());
}

// Above 16 values; smaller results live inside the matrix and allocate nothing.
TEST(FltMatrixReturn, ComputedMatrixIsAllocatedOnce) {
  const FltMatrix a = matrix_test::Rows(5, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  const FltMatrix b = FltMatrix::Transposed(a);
  const VectorArray points(17, 1.0);
  FltMatrix kept(6, 6);

  EXPECT_EQ(CountAllocations([&] { const FltMatrix p = a * b; }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix t = FltMatrix::Transposed(a); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix n = -a; }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix z = FltMatrix::Zeros(5, 5); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix r = a.GetSubMatrix(4, 0, 3); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltArray d = VectorArray::Dot(points, points); }), 1);
  EXPECT_EQ(CountAllocations([&] { const FltArray n = VectorArray::Norms(points); }), 1);
  EXPECT_EQ(CountAllocations([&] { kept = a * b; }), 1);
  EXPECT_EQ(kept.Rows(), 5);
  EXPECT_EQ(CountAllocations([&] { kept = FltMatrix::Transposed(kept) * kept; }), 2);
}

// Points, frames and whatever is computed from them up to 4 x 4 allocate nothing.
TEST(FltMatrixReturn, SmallMatricesAllocateNothing) {
  const FltMatrix a = matrix_test::Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const FltMatrix b = matrix_test::Rows(3, 2, {1, 0, 0, 1, 1, 1});
  const Frame f = matrix_test::MakeFrame(matrix_test::Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  FltMatrix kept(5, 5);

  EXPECT_EQ(CountAllocations([&] { const Frame g; }), 0);
  EXPECT_EQ(CountAllocations([&] { const Vector v(1, 2, 3, 1); }), 0);
  EXPECT_EQ(CountAllocations([&] { const Frame g(f); }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix p = a * b; }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix t = FltMatrix::Transposed(a); }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix n = -a; }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix z = FltMatrix::Zeros(4, 4); }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltMatrix r = f.GetSubMatrix(2, 0, 2); }), 0);
  EXPECT_EQ(CountAllocations([&] { const VectorArray o = f.OriginColumn(); }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltArray d = VectorArray::Dot(f, f); }), 0);
  EXPECT_EQ(CountAllocations([&] { const FltArray n = VectorArray::Norms(f); }), 0);
  EXPECT_EQ(CountAllocations([&] { kept = a * b; }), 0);  // the heap storage goes
  EXPECT_EQ(kept.Rows(), 2);
  EXPECT_EQ(CountAllocations([&] { kept = FltMatrix::Transposed(kept) * kept; }), 0);
}

TEST(FltMatrixReturn, ReceiverTakesTheTemporarysStorage) {
  const FltMatrix a = matrix_test::Rows(5, 1, {1, 2, 3, 4, 5});
  ReturnFltMatrix product = a * FltMatrix::Transposed(a);
  const double* storage = product.Data();
  FltMatrix kept;
  kept = std::move(product);
  EXPECT_EQ(kept.Data(), storage);
  EXPECT_EQ(product.Rows(), 0);  // NOLINT(bugprone-use-after-move): the emptied temporary is promised
  EXPECT_EQ(product.Data(), nullptr);
}

}  // namespace
