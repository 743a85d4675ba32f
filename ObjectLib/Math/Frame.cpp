// The frame test and the repair of a frame's rotation block to the nearest rotation.
#include <cmath>

#include "ObjectLib/Math/FltMatrix.h"

namespace {

constexpr double kReflectionBound = -1e-5;
constexpr double kDiagonalThreshold = 1e-5;
constexpr double kDeterminantTolerance = 0.001;

// Rule of Sarrus over rows and columns 0 to 2, summed in this order.
double Determinant3(const FltMatrix& m) {
  return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
         m(0, 2) * m(1, 1) * m(2, 0) - m(0, 0) * m(1, 2) * m(2, 1) - m(0, 1) * m(1, 0) * m(2, 2);
}

void NegateColumn(FltMatrix& m, int32_t c) {
  for (int32_t r = 0; r < m.Rows(); ++r) m(r, c) = -m(r, c);
}

}  // namespace

bool Frame::IsFrame(double tolerance) const { return tolerance > std::fabs(1.0 - Determinant3(*this)); }

bool Frame::Orthonormalize() {
  const FltMatrix r = GetSubMatrix(2, 0, 2);
  if (Determinant3(r) < kReflectionBound) return false;
  FltMatrix u;
  FltMatrix w;
  FltMatrix v;
  if (!Svd(r, u, w, v)) return false;

  // The polar decomposition R = Q S, with S symmetric.
  FltMatrix q = u * Transposed(v);
  double d = Determinant3(q);
  const FltMatrix s = Transposed(q) * r;
  for (int32_t i = 0; i < 3; ++i) {
    if (std::fabs(s(i, i)) > kDiagonalThreshold && s(i, i) < 0.0) {
      NegateColumn(q, i);
      d = -d;
    }
  }
  if (d < 0.0) {
    // A reflection left in a near-singular block is resolved along the axis that the
    // block does not determine.
    int32_t free = 0;
    while (free < 3 && std::fabs(s(free, free)) > kDiagonalThreshold) ++free;
    if (free == 3) return false;
    NegateColumn(q, free);
  }
  if (std::fabs(Determinant3(q) - 1.0) > kDeterminantTolerance) return false;
  SetSubMatrix(0, q);
  return true;
}
