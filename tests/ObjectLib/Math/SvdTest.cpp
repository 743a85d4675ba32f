/*
 * Checks FltMatrix's singular value decomposition by its defining properties and against Eigen's
 * JacobiSVD. ExpectDecomposition is the shared check: it rebuilds the input from the three factors
 * for random and special matrices. Other tests look at what a rebuild cannot show: refusal of a
 * matrix without columns, the order of equal singular values, and the sort and decompose steps
 * called on their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/Math/EigenBridge.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

using matrix_test::MaxAbs;
using matrix_test::MaxAbsDifference;
using matrix_test::Rows;

FltMatrix Identity(int32_t n) {
  FltMatrix m(n, n);
  m.SetIdentity();
  return m;
}

// Off-diagonal values below 1e-10 of the norm count as converged, so that is as close
// as a general matrix is restored; well-separated small cases come out much closer.
constexpr double kConverged = 1e-9;
constexpr double kClose = 1e-12;

// Checks A = U W transpose(V) to `tolerance` of A's largest value, orthogonal U and V,
// the shapes, and a diagonal W holding non-negative values in descending order.
void ExpectDecomposition(const FltMatrix& a, double tolerance) {
  const int32_t m = a.Rows();
  const int32_t n = a.Cols();
  FltMatrix u;
  FltMatrix w;
  FltMatrix v;
  // A failed ASSERT leaves only this helper, and the calling test goes on with its next matrix.
  // The factors are default-constructed, so Svd has to size them itself.
  ASSERT_TRUE(FltMatrix::Svd(a, u, w, v));
  ASSERT_EQ(u.Rows(), m);
  ASSERT_EQ(u.Cols(), m);
  ASSERT_EQ(w.Rows(), m);
  ASSERT_EQ(w.Cols(), n);
  ASSERT_EQ(v.Rows(), n);
  ASSERT_EQ(v.Cols(), n);

  // The floor of 1.0 keeps the allowance from shrinking to zero for the zero matrix. For the case
  // with 1e9 on the diagonal, kClose allows 1e-12 * 1e9 = 1e-3.
  const double scale = std::max(1.0, MaxAbs(a));
  EXPECT_LE(MaxAbsDifference(a, u * w * FltMatrix::Transposed(v)), tolerance * scale);
  EXPECT_LE(MaxAbsDifference(Identity(m), FltMatrix::Transposed(u) * u), 1e-12);
  EXPECT_LE(MaxAbsDifference(Identity(n), FltMatrix::Transposed(v) * v), 1e-12);

  const int32_t k = std::min(m, n);
  for (int32_t r = 0; r < m; ++r)
    for (int32_t c = 0; c < n; ++c)
      if (r != c) {
        EXPECT_EQ(w(r, c), 0.0) << r << ", " << c;
      }
  // Eigen returns singular values in descending order too, so they can be compared index by index.
  // Its U and V are not compared, since singular vectors are not unique: at least their signs may
  // differ.
  const Eigen::VectorXd reference =
      Eigen::JacobiSVD<Eigen::MatrixXd>(matrix_test::ToEigen(a)).singularValues();
  for (int32_t i = 0; i < k; ++i) {
    EXPECT_GE(w(i, i), 0.0);
    if (i > 0) {
      EXPECT_GE(w(i - 1, i - 1), w(i, i));
    }
    EXPECT_NEAR(w(i, i), reference(i), tolerance * scale);
  }
}

FltMatrix Random(int32_t rows, int32_t cols, std::mt19937_64& random) {
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  FltMatrix m(rows, cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) m(r, c) = value(random);
  return m;
}

TEST(Svd, RandomMatricesOfManyShapes) {
  std::mt19937_64 random(4112);
  const std::pair<int32_t, int32_t> shapes[] = {{1, 1}, {2, 3}, {3, 2}, {3, 3}, {4, 4}, {1, 5},
                                                 {5, 1}, {6, 9}, {9, 6}, {12, 12}, {20, 20}};
  for (const auto& [rows, cols] : shapes) {
    for (int trial = 0; trial < 20; ++trial) {
      SCOPED_TRACE(::testing::Message() << rows << " x " << cols << " trial " << trial);
      ExpectDecomposition(Random(rows, cols, random), kConverged);
    }
  }
}

TEST(Svd, SpecialMatrices) {
  const FltMatrix cases[] = {
      Rows(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}),
      Rows(3, 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}),           // rank 2
      Rows(3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}),           // rank 1
      Rows(3, 3, {-3, 0, 0, 0, 2, 0, 0, 0, -1}),         // negative diagonal
      Rows(3, 3, {1e-9, 0, 0, 0, 1, 0, 0, 0, 1e9}),      // wide range
      Rows(2, 3, {1, 0, 0, 0, 0, 0}),
      Rows(4, 2, {1, 2, 3, 4, 5, 6, 7, 8}),
      Rows(3, 3, {0.98, 0.01, 0, -0.01, 1.02, 0.001, 0, 0, 1.0}),
  };
  for (const FltMatrix& a : cases) {
    std::ostringstream text;
    FltMatrix::Print(a, text);
    SCOPED_TRACE(text.str());
    ExpectDecomposition(a, kClose);
  }
}

TEST(Svd, TwoByThreeAndThreeByTwoShapes) {
  // This matrix times its transpose is {17, 8; 8, 17}, with eigenvalues 17 + 8 = 25 and 17 - 8 =
  // 9, so the singular values are 5 and 3.
  const FltMatrix wide = Rows(2, 3, {3, 2, 2, 2, 3, -2});
  ExpectDecomposition(wide, kClose);
  ExpectDecomposition(FltMatrix::Transposed(wide), kClose);
  ExpectDecomposition(Rows(2, 3, {1, -2, 0.5, 4, 0, 3}), kClose);
  ExpectDecomposition(Rows(3, 2, {1, -2, 0.5, 4, 0, 3}), kClose);
  FltMatrix u;
  FltMatrix w;
  FltMatrix v;
  ASSERT_TRUE(FltMatrix::Svd(wide, u, w, v));
  EXPECT_NEAR(w(0, 0), 5.0, 1e-12);
  EXPECT_NEAR(w(1, 1), 3.0, 1e-12);
  // The factors still hold the 2 x 3 result here, so this call also shows that Svd reshapes
  // outputs already in use.
  ASSERT_TRUE(FltMatrix::Svd(FltMatrix::Transposed(wide), u, w, v));
  EXPECT_EQ(u.Rows(), 3);
  EXPECT_EQ(w.Rows(), 3);
  EXPECT_EQ(w.Cols(), 2);
  EXPECT_EQ(v.Rows(), 2);
  EXPECT_NEAR(w(0, 0), 5.0, 1e-12);
  EXPECT_NEAR(w(1, 1), 3.0, 1e-12);
}

TEST(Svd, NoColumnsIsRefused) {
  FltMatrix u;
  FltMatrix w;
  FltMatrix v;
  EXPECT_FALSE(FltMatrix::Svd(FltMatrix(), u, w, v));
  VectorArray fourByZero;
  std::istringstream in("[]");
  (void)VectorArray::Parse(fourByZero, in);
  ASSERT_EQ(fourByZero.Rows(), 4);
  EXPECT_FALSE(FltMatrix::Svd(fourByZero, u, w, v));
}

// A diagonal input keeps its order apart from the sort: the two 2s stay in the order
// they came, the 1 goes last.
TEST(Svd, EqualSingularValuesKeepTheirOrder) {
  FltMatrix u;
  FltMatrix w;
  FltMatrix v;
  ASSERT_TRUE(FltMatrix::Svd(Rows(3, 3, {2, 0, 0, 0, 1, 0, 0, 0, 2}), u, w, v));
  EXPECT_EQ(w(0, 0), 2.0);
  EXPECT_EQ(w(1, 1), 2.0);
  EXPECT_EQ(w(2, 2), 1.0);
  // Column 1 of U points at row 2, the second 2 of the input, and column 2 at row 1. The sign of a
  // singular vector is free, hence the absolute values.
  EXPECT_EQ(std::fabs(u(0, 0)), 1.0);
  EXPECT_EQ(std::fabs(u(2, 1)), 1.0);
  EXPECT_EQ(std::fabs(u(1, 2)), 1.0);
}

struct SortRow {
  const char* name;
  std::vector<double> w;
  std::vector<int> order;  // original positions, in the sorted order
};

// SvdSort swaps the first largest of the remaining values into each position. {1, 3, 3} becomes
// {3, 1, 3} and then {3, 3, 1}, which gives the order 1, 2, 0. Comparisons with NaN are false, so
// a NaN is not picked over another value and, once it stands at the position being filled, is not
// replaced.
TEST(Svd, SortIsSelectionOfTheFirstLargest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const SortRow rows[] = {
      {"Descending", {3, 2, 1}, {0, 1, 2}},
      {"Ascending", {1, 2, 3}, {2, 1, 0}},
      {"EqualsAfterASmallerOne", {1, 3, 3}, {1, 2, 0}},
      {"EqualsStay", {2, 2, 2}, {0, 1, 2}},
      {"NaNFirstStaysFirst", {nan, 1, 2}, {0, 2, 1}},
      {"NaNNeverMovesAhead", {1, nan, 2}, {2, 1, 0}},
      {"Single", {5}, {0}},
  };
  for (const SortRow& row : rows) {
    SCOPED_TRACE(row.name);
    const auto n = static_cast<int32_t>(row.w.size());
    FltArray w(n);
    FltMatrix u(2, n);
    FltMatrix v(n, n);
    for (int32_t i = 0; i < n; ++i) {
      w[i] = row.w[static_cast<std::size_t>(i)];
      // Each column carries its original index, so the checks after the sort can tell where it
      // came from. In V, column 2 of three ends in 10 * 2 + 2 = 22.
      for (int32_t r = 0; r < 2; ++r) u(r, i) = i;
      for (int32_t r = 0; r < n; ++r) v(r, i) = 10 * i + r;
    }
    FltMatrix::SvdSort(u, w, v);
    for (int32_t i = 0; i < n; ++i) {
      const int from = row.order[static_cast<std::size_t>(i)];
      EXPECT_EQ(u(1, i), from);
      EXPECT_EQ(v(n - 1, i), 10 * from + n - 1);
      const double original = row.w[static_cast<std::size_t>(from)];
      if (std::isnan(original))
        EXPECT_TRUE(std::isnan(w[i]));
      else
        EXPECT_EQ(w[i], original);
    }
  }
}

TEST(Svd, DecomposeWorksInPlaceOnASquare) {
  FltMatrix a = Rows(2, 2, {0, 2, 0, 0});
  FltArray w;
  FltMatrix v;
  ASSERT_TRUE(FltMatrix::SvdDecompose(a, w, v));
  ASSERT_EQ(w.Rows(), 2);
  // SvdDecompose is not held to any order of its values here, so the larger and the smaller are
  // looked up.
  EXPECT_EQ(std::max(w[0], w[1]), 2.0);
  EXPECT_EQ(std::min(w[0], w[1]), 0.0);
  EXPECT_EQ(v.Rows(), 2);
}

}  // namespace
