#pragma once
// Moving 3 x 3 blocks and general matrices between FltMatrix and Eigen, whose
// decompositions serve the tests as the reference.
#include <Eigen/Dense>

#include "ObjectLib/Math/FltMatrix.h"

namespace matrix_test {

inline Eigen::MatrixXd ToEigen(const FltMatrix& m) {
  Eigen::MatrixXd e(m.Rows(), m.Cols());
  for (int32_t r = 0; r < m.Rows(); ++r)
    for (int32_t c = 0; c < m.Cols(); ++c) e(r, c) = m(r, c);
  return e;
}

inline FltMatrix FromEigen(const Eigen::MatrixXd& e) {
  FltMatrix m(static_cast<int32_t>(e.rows()), static_cast<int32_t>(e.cols()));
  for (int32_t r = 0; r < m.Rows(); ++r)
    for (int32_t c = 0; c < m.Cols(); ++c) m(r, c) = e(r, c);
  return m;
}

// The rotation of the polar decomposition A = Q S, made proper (det +1) by flipping the
// singular vector of the smallest singular value when A is a reflection.
inline Eigen::Matrix3d PolarRotation(const Eigen::Matrix3d& a) {
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d u = svd.matrixU();
  if ((u * svd.matrixV().transpose()).determinant() < 0.0) u.col(2) = -u.col(2);
  return u * svd.matrixV().transpose();
}

}  // namespace matrix_test
