/*
 * Checks how a frame judges and repairs the 3 x 3 block that holds its axes. The blocks range from
 * exact and scaled rotations to mirrored, singular and noisy ones, and Eigen supplies the
 * references. Repairs must leave the last column and the bottom row alone, and a refused repair
 * must leave the whole frame as it was. The random generators have fixed seeds, so a failing trial
 * can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/Math/EigenBridge.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

using matrix_test::FromEigen;
using matrix_test::MakeFrame;
using matrix_test::MaxAbsDifference;
using matrix_test::Rows;
using matrix_test::SameMatrix;
using matrix_test::ToEigen;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Four normally distributed numbers, scaled to length one, give a unit quaternion with no
// preferred direction, so the rotations are spread evenly. The generator is passed by reference
// and moves on with each call.
Eigen::Matrix3d RandomRotation(std::mt19937_64& random) {
  std::normal_distribution<double> normal;
  Eigen::Quaterniond q(normal(random), normal(random), normal(random), normal(random));
  return q.normalized().toRotationMatrix();
}

FltMatrix Block(const Frame& f) { return f.GetSubMatrix(2, 0, 2); }

// A frame with an unusual bottom row, to show that nothing but the block changes.
Frame WithMarkedEdges(const FltMatrix& block) {
  Frame f = MakeFrame(block, 7.5, -8.25, 9.125);
  // None of these four values equals its counterpart in the usual bottom row 0, 0, 0, 1, so code
  // that rewrites that row is caught.
  f(3, 0) = 0.5;
  f(3, 1) = -0.25;
  f(3, 2) = 0.125;
  f(3, 3) = 2.0;
  return f;
}

// Compares the seven values outside the block, the last column and the rest of the bottom row, and
// demands equality without a tolerance.
void ExpectEdgesKept(const Frame& before, const Frame& after) {
  EXPECT_TRUE(SameMatrix(before.GetSubMatrix(3, 3, 3), after.GetSubMatrix(3, 3, 3)));
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(before(3, c), after(3, c));
}

struct IsFrameRow {
  const char* name;
  FltMatrix block;
  double tolerance;
  bool expected;
};

// The expectations follow |determinant - 1| < tolerance. Scaling by 1.02 gives 1.02 cubed =
// 1.061208, which passes 0.1 but not 0.0612. A determinant of 0.5 fails at exactly 0.5. A mirror
// is 2 away and passes only a tolerance above that. NaN fails every comparison. The sheared block
// has determinant 1 and passes, so a true result does not mean that the axes are perpendicular.
TEST(FrameIsFrame, StrictAgainstTheTolerance) {
  const IsFrameRow rows[] = {
      {"Identity", Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), 0.1, true},
      {"ScaledBy1.02", Rows(3, 3, {1.02, 0, 0, 0, 1.02, 0, 0, 0, 1.02}), 0.1, true},
      {"ScaledBy1.02Tight", Rows(3, 3, {1.02, 0, 0, 0, 1.02, 0, 0, 0, 1.02}), 0.0612, false},
      {"DeterminantOneHalfAtTolerance", Rows(3, 3, {0.5, 0, 0, 0, 1, 0, 0, 0, 1}), 0.5, false},
      {"DeterminantOneHalfJustInside", Rows(3, 3, {0.5, 0, 0, 0, 1, 0, 0, 0, 1}), 0.5000001, true},
      {"Mirror", Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -1}), 0.1, false},
      {"MirrorWideTolerance", Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -1}), 2.5, true},
      {"NaN", Rows(3, 3, {1, 0, 0, 0, kNaN, 0, 0, 0, 1}), 1e300, false},
      {"Sheared", Rows(3, 3, {1, 0.5, 0, 0, 1, 0, 0, 0, 1}), 0.1, true},
  };
  for (const IsFrameRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(MakeFrame(row.block).IsFrame(row.tolerance), row.expected);
  }
}

TEST(FrameIsFrame, ScaledRotationDeterminant) {
  std::mt19937_64 random(1);
  Frame f = MakeFrame(FromEigen(1.02 * RandomRotation(random)));
  // A rotation has determinant 1, so scaling all three axes by 1.02 leaves 1.02 cubed whatever the
  // rotation.
  EXPECT_NEAR(ToEigen(Block(f)).determinant(), 1.061208, 1e-12);
  EXPECT_TRUE(f.IsFrame(0.1));
}

TEST(FrameOrthonormalize, IdentityStays) {
  const Frame before = WithMarkedEdges(Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}));
  Frame f = before;
  // The marked bottom row does not count against the frame: the block alone decides.
  EXPECT_TRUE(f.IsFrame(0.1));
  EXPECT_TRUE(f.Orthonormalize());
  EXPECT_LE(MaxAbsDifference(Block(before), Block(f)), 1e-15);
  ExpectEdgesKept(before, f);
}

// Scaling all axes by the same positive factor leaves the nearest rotation unchanged, so the
// original rotation itself serves as the reference.
TEST(FrameOrthonormalize, ScaledRotationBecomesTheRotation) {
  std::mt19937_64 random(2);
  for (int trial = 0; trial < 50; ++trial) {
    const FltMatrix rotation = FromEigen(RandomRotation(random));
    FltMatrix scaled = rotation;
    for (int32_t i = 0; i < 9; ++i) scaled.Data()[i] *= 1.02;
    const Frame before = WithMarkedEdges(scaled);
    Frame f = before;
    ASSERT_TRUE(f.IsFrame(0.1));
    ASSERT_TRUE(f.Orthonormalize());
    EXPECT_LE(MaxAbsDifference(rotation, Block(f)), 1e-12);
    ExpectEdgesKept(before, f);
  }
}

TEST(FrameOrthonormalize, MirrorIsRefusedAndKept) {
  std::mt19937_64 random(3);
  for (int trial = 0; trial < 20; ++trial) {
    Eigen::Matrix3d mirror = RandomRotation(random);
    // Negating one axis turns the determinant to -1. The axis changes with the trial, so refusal
    // cannot depend on which one is mirrored.
    mirror.col(trial % 3) *= -1.0;
    const Frame before = WithMarkedEdges(FromEigen(mirror));
    Frame f = before;
    EXPECT_FALSE(f.Orthonormalize());
    EXPECT_TRUE(SameMatrix(before, f));
  }
}

// With the third axis missing the decomposition picks either null direction; the
// result is always the right-handed completion.
TEST(FrameOrthonormalize, MissingThirdAxisBecomesTheCrossProduct) {
  std::mt19937_64 random(4);
  for (int trial = 0; trial < 200; ++trial) {
    const Eigen::Matrix3d rotation = RandomRotation(random);
    Eigen::Matrix3d block = rotation;
    // Without its third column the block has determinant 0, and the first two columns alone
    // determine the result.
    block.col(2).setZero();
    const Frame before = WithMarkedEdges(FromEigen(block));
    Frame f = before;
    ASSERT_TRUE(f.Orthonormalize()) << trial;
    // The first two columns are perpendicular unit vectors, so their cross product is the unit
    // vector that completes them with determinant +1.
    const Eigen::Vector3d cross = rotation.col(0).cross(rotation.col(1));
    EXPECT_LE(MaxAbsDifference(FromEigen(rotation.leftCols(2)), f.GetSubMatrix(2, 0, 1)), 1e-12);
    EXPECT_LE(MaxAbsDifference(FromEigen(cross), f.GetSubMatrix(2, 2, 2)), 1e-12);
    ExpectEdgesKept(before, f);
  }
}

// A block just short of the reflection bound whose small direction no diagonal value
// of the symmetric factor shows: the reflection cannot be resolved.
TEST(FrameOrthonormalize, UnresolvableNearSingularReflectionIsRefused) {
  std::mt19937_64 random(5);
  const Eigen::Vector3d diagonal(1, 1, 1);
  // Turns the z axis onto the diagonal (1, 1, 1), so the factor 5e-6 below shrinks the block along
  // that direction. All three diagonal values of the symmetric matrix then come out near 2/3, and
  // none of them points to the small direction.
  Eigen::Matrix3d basis = Eigen::Quaterniond::FromTwoVectors(Eigen::Vector3d::UnitZ(), diagonal).toRotationMatrix();
  const Eigen::Matrix3d symmetric = basis * Eigen::Vector3d(1.0, 1.0, 5e-6).asDiagonal() * basis.transpose();
  Eigen::Matrix3d reflection = RandomRotation(random);
  reflection.col(0) *= -1.0;
  const Eigen::Matrix3d block = reflection * symmetric;
  // Secures the premise of the test: the determinant is about -5e-6, negative but not beyond
  // -1e-5.
  ASSERT_GT(block.determinant(), -1e-5);
  ASSERT_LT(block.determinant(), 0.0);
  const Frame before = WithMarkedEdges(FromEigen(block));
  Frame f = before;
  EXPECT_FALSE(f.Orthonormalize());
  EXPECT_TRUE(SameMatrix(before, f));
}

// Just short of the reflection bound along an axis: that axis is flipped.
TEST(FrameOrthonormalize, NearSingularReflectionAlongAnAxisIsResolved) {
  const Frame before = WithMarkedEdges(Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -1e-6}));
  Frame f = before;
  EXPECT_TRUE(f.Orthonormalize());
  // The third axis changes its sign and gets length one, which leaves the identity.
  EXPECT_LE(MaxAbsDifference(Rows(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}), Block(f)), 1e-12);
  ExpectEdgesKept(before, f);
}

// Rotations times scalings within 2 % plus noise of 1e-3: the nearest rotation agrees
// with the polar decomposition computed by an independent SVD.
TEST(FrameOrthonormalize, AgreesWithThePolarDecomposition) {
  std::mt19937_64 random(4112);
  std::uniform_real_distribution<double> scaling(0.98, 1.02);
  std::uniform_real_distribution<double> noise(-1e-3, 1e-3);
  for (int trial = 0; trial < 1000; ++trial) {
    SCOPED_TRACE(trial);
    // The scalings alone keep the determinant between 0.98 cubed = 0.941192 and 1.02 cubed =
    // 1.061208. The noise moves it by less than 0.01, so IsFrame must accept every block at 0.1.
    Eigen::Matrix3d block = RandomRotation(random) * Eigen::Vector3d(scaling(random), scaling(random), scaling(random)).asDiagonal();
    for (int i = 0; i < 9; ++i) block.data()[i] += noise(random);
    const Frame before = WithMarkedEdges(FromEigen(block));
    Frame f = before;
    ASSERT_TRUE(f.IsFrame(0.1));
    ASSERT_TRUE(f.Orthonormalize());
    const FltMatrix q = Block(f);
    // With noise on all nine values the starting rotation is no longer the exact answer, so the
    // reference is computed from the disturbed block.
    EXPECT_LE(MaxAbsDifference(FromEigen(matrix_test::PolarRotation(block)), q), 1e-9);
    const Eigen::Matrix3d qe = ToEigen(q);
    // Orthogonality is held to a tighter bound than the agreement with the reference, because the
    // result must be a rotation in its own right.
    EXPECT_LT((qe.transpose() * qe - Eigen::Matrix3d::Identity()).norm(), 1e-12);
    ExpectEdgesKept(before, f);
  }
}

}  // namespace
