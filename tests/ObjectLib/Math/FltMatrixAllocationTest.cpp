// Computed matrices reach their caller without a copy: each is allocated once.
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
