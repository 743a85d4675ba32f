// The pose-to-tool-frame conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "Astrolabe/Acquisition/PoseConversion.h"

namespace {

using Astrolabe::EulerToMatrix;
using Astrolabe::PoseToToolFrame;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Zero angles alone would give the identity, yet the first and third axes come out negated, so
// PoseToToolFrame adds a half turn that EulerToMatrix does not have. Values holds three axis
// triples followed by the position.
TEST(PoseConversion, ZeroAnglesGiveAHalfTurnAboutTheSecondAxis) {
  MSampledFrame frame{};
  PoseToToolFrame(0, 0, 0, 1, 2, 3, frame);
  const double expected[12] = {-1, 0, 0, 0, 1, 0, 0, 0, -1, 1, 2, 3};
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(frame.Values[i], expected[i]) << i;
  EXPECT_EQ(frame.Status, 0u);
}

TEST(PoseConversion, FirstAngleTurnsAboutZ) {
  const auto m = EulerToMatrix(std::numbers::pi / 2, 0, 0, 0, 0, 0);
  // The cosine of the double nearest pi / 2 is about 6e-17 rather than zero, hence the tolerance.
  // The first column, m[0] to m[2], shows the X axis landing on Y.
  EXPECT_NEAR(m[0], 0, 1e-15);
  EXPECT_NEAR(m[1], 1, 1e-15);
  EXPECT_NEAR(m[2], 0, 1e-15);
  EXPECT_NEAR(m[4], -1, 1e-15);
  EXPECT_NEAR(m[5], 0, 1e-15);
  EXPECT_NEAR(m[6], 0, 1e-15);
  EXPECT_EQ(m[15], 1.0);
}

// The matrix is Rz(a1) Ry(a2) Rx(a3): check it against the product for general angles.
TEST(PoseConversion, MatrixIsTheProductOfTheThreeTurns) {
  // Three different nonzero angles make a swapped order or a flipped sign show up in the product.
  const double a1 = 0.3, a2 = -1.1, a3 = 2.4;
  auto mul = [](const double (&a)[3][3], const double (&b)[3][3], double (&out)[3][3]) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        // The sum builds up in place, so `out` must not be one of the inputs; hence the separate
        // `t` and `r`.
        out[r][c] = 0;
        for (int k = 0; k < 3; ++k) out[r][c] += a[r][k] * b[k][c];
      }
  };
  const double rz[3][3] = {{std::cos(a1), -std::sin(a1), 0}, {std::sin(a1), std::cos(a1), 0}, {0, 0, 1}};
  const double ry[3][3] = {{std::cos(a2), 0, std::sin(a2)}, {0, 1, 0}, {-std::sin(a2), 0, std::cos(a2)}};
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a3), -std::sin(a3)}, {0, std::sin(a3), std::cos(a3)}};
  double t[3][3], r[3][3];
  mul(rz, ry, t);
  mul(t, rx, r);
  const auto m = EulerToMatrix(a1, a2, a3, 4, 5, 6);
  // EulerToMatrix stores columns of four, while `r` is indexed by row first: r[1][2] is compared
  // with m[9].
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(m[c * 4 + row], r[row][c], 1e-14) << c << "," << row;
  EXPECT_EQ(m[12], 4.0);
  EXPECT_EQ(m[13], 5.0);
  EXPECT_EQ(m[14], 6.0);
}

TEST(PoseConversion, AnInvalidPoseIsNaNWithTheNeverMeasuredStatus) {
  MSampledFrame frame{};
  PoseToToolFrame(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, frame);
  for (double value : frame.Values) EXPECT_TRUE(std::isnan(value));
  EXPECT_EQ(frame.Status, 0xF00FFFFFu);
}

}  // namespace
