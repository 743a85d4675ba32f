#pragma once
// Building and looking into matrices in tests: values are given row by row, as they
// are read; storage is compared as it is kept (column-major).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"

namespace matrix_test {

// The stored values in storage order.
inline std::vector<double> Storage(const FltMatrix& m) {
  const std::size_t count = static_cast<std::size_t>(std::max(m.Rows(), 0)) * static_cast<std::size_t>(std::max(m.Cols(), 0));
  return m.Data() == nullptr ? std::vector<double>() : std::vector<double>(m.Data(), m.Data() + count);
}

// A rows x cols matrix from values given row by row.
inline FltMatrix Rows(int32_t rows, int32_t cols, std::initializer_list<double> rowMajor) {
  FltMatrix m(rows, cols);
  auto it = rowMajor.begin();
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) m(r, c) = *it++;
  return m;
}

// A frame with the given rotation block (row by row), origin and bottom row.
inline Frame MakeFrame(const FltMatrix& block, double ox = 10.0, double oy = 20.0, double oz = 30.0) {
  Frame f;
  f.SetIdentity();
  f.SetSubMatrix(0, block);
  f(0, 3) = ox;
  f(1, 3) = oy;
  f(2, 3) = oz;
  return f;
}

inline double MaxAbsDifference(const FltMatrix& a, const FltMatrix& b) {
  double worst = 0.0;
  for (int32_t r = 0; r < a.Rows(); ++r)
    for (int32_t c = 0; c < a.Cols(); ++c) worst = std::max(worst, std::fabs(a(r, c) - b(r, c)));
  return worst;
}

inline double MaxAbs(const FltMatrix& a) {
  double worst = 0.0;
  for (int32_t r = 0; r < a.Rows(); ++r)
    for (int32_t c = 0; c < a.Cols(); ++c) worst = std::max(worst, std::fabs(a(r, c)));
  return worst;
}

// Bitwise equality of dimensions and storage (tells -0.0 from 0.0).
inline ::testing::AssertionResult SameMatrix(const FltMatrix& expected, const FltMatrix& actual) {
  if (expected.Rows() != actual.Rows() || expected.Cols() != actual.Cols())
    return ::testing::AssertionFailure() << "dimensions " << actual.Rows() << " x " << actual.Cols() << ", expected "
                                         << expected.Rows() << " x " << expected.Cols();
  const std::vector<double> e = Storage(expected);
  const std::vector<double> a = Storage(actual);
  for (std::size_t i = 0; i < e.size(); ++i)
    if (std::signbit(e[i]) != std::signbit(a[i]) || !(e[i] == a[i] || (std::isnan(e[i]) && std::isnan(a[i]))))
      return ::testing::AssertionFailure() << "value " << i << " is " << a[i] << ", expected " << e[i];
  return ::testing::AssertionSuccess();
}

}  // namespace matrix_test
