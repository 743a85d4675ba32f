/*
 * Exercises the matrix class and its point, vector and frame subclasses: shapes and storage,
 * elementwise operations, products, blocks and point arithmetic. The early tests use small
 * matrices with results worked out by hand. The parameterized suite at the end repeats copying,
 * moving, resizing and computing for shapes on both sides of the 16-value line. Values are stored
 * column by column while the Rows helper lists them row by row, so the two orders differ in many
 * expectations. Several tests also pass one matrix as both operand and result, which the
 * operations have to survive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "tests/ObjectLib/Math/MatrixTestSupport.h"

namespace {

using matrix_test::Rows;
using matrix_test::SameMatrix;
using matrix_test::Storage;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// rows x cols holding 0, 1, 2, ... in storage order.
FltMatrix Counting(int32_t rows, int32_t cols) {
  // Data() runs down the columns, so value (r, c) is c * rows + r: in a 5 x 5 matrix (0, 1) holds
  // 5 and (4, 4) holds 24.
  FltMatrix m(rows, cols);
  for (int32_t i = 0; i < rows * cols; ++i) m.Data()[i] = i;
  return m;
}

// Negative dimensions hold nothing either; they never reach the allocator.
TEST(FltMatrixShape, ZeroProductIsZeroByZeroWithoutStorage) {
  // The last pair needs care: -2 x -2 has the positive product 4, so looking at the product alone
  // would let it through as a matrix of four values.
  for (const auto& [rows, cols] : {std::pair{0, 0}, std::pair{4, 0}, std::pair{0, 3}, std::pair{-1, 3}, std::pair{-2, -2}}) {
    const FltMatrix m(rows, cols);
    EXPECT_EQ(m.Rows(), 0);
    EXPECT_EQ(m.Cols(), 0);
    EXPECT_EQ(m.Data(), nullptr);
    // A matrix that already holds values must drop both its dimensions and its storage, and end up
    // just like one constructed with these dimensions.
    FltMatrix resized(2, 2);
    resized.Resize(rows, cols);
    EXPECT_EQ(resized.Rows(), 0);
    EXPECT_EQ(resized.Cols(), 0);
    EXPECT_EQ(resized.Data(), nullptr);
  }
  // A point list constructed with no points has 0 rows, unlike the parsed empty list below, which
  // keeps its 4 rows.
  const VectorArray none(0, 1.0);
  EXPECT_EQ(none.Rows(), 0);
}

// The only way to a 4 x 0 matrix: the empty point list.
VectorArray FourByZero() {
  VectorArray a;
  // Parsing empty brackets reports false for a point list but still sets the 4 x 0 shape, so the
  // result is discarded.
  std::istringstream in("[]");
  (void)VectorArray::Parse(a, in);
  return a;
}

// A copy carries the dimensions over literally. It must not go through the rule that makes a
// constructed 4 x 0 matrix 0 x 0, and it must not return early because there are no values: the 2
// x 2 target would then keep its old shape.
TEST(FltMatrixShape, AssignmentCopiesFourByZeroAsItIs) {
  const VectorArray source = FourByZero();
  ASSERT_EQ(source.Rows(), 4);
  FltMatrix m = Rows(2, 2, {1, 2, 3, 4});
  m = source;
  EXPECT_EQ(m.Rows(), 4);
  EXPECT_EQ(m.Cols(), 0);
  EXPECT_EQ(m.Data(), nullptr);
  const FltMatrix copy(source);
  EXPECT_EQ(copy.Rows(), 4);
  EXPECT_EQ(copy.Data(), nullptr);
}

// Assignment is tried on a target of equal shape, on one of other dimensions and on the source
// itself.
TEST(FltMatrixShape, AssignmentCopiesValuesAndKeepsStorageOfEqualShape) {
  const FltMatrix source = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  FltMatrix same(2, 3);
  const double* storage = same.Data();
  same = source;
  EXPECT_EQ(same.Data(), storage);
  EXPECT_TRUE(SameMatrix(source, same));

  // 3 x 2 holds six values just like the 2 x 3 source, so comparing the number of values instead
  // of the dimensions would leave the wrong shape.
  FltMatrix other(3, 2);
  other = source;
  EXPECT_TRUE(SameMatrix(source, other));

  FltMatrix& alias = same;
  same = alias;
  EXPECT_TRUE(SameMatrix(source, same));
}

// Heap storage changes hands; the values of a small matrix are copied across.
TEST(FltMatrixShape, MoveHandsStorageOverAndLeavesZeroByZero) {
  // 25 values are more than fit inside the matrix, so there is a heap block whose address can be
  // followed from owner to owner.
  FltMatrix source = Counting(5, 5);
  const double* storage = source.Data();
  FltMatrix taken(std::move(source));
  EXPECT_EQ(taken.Data(), storage);
  EXPECT_EQ(source.Rows(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is promised
  EXPECT_EQ(source.Cols(), 0);
  EXPECT_EQ(source.Data(), nullptr);

  // The target owns a heap block of its own; after the move it must hold the source's block and
  // take the source's dimensions, not keep its 6 x 6.
  FltMatrix target(6, 6);
  target = std::move(taken);
  EXPECT_EQ(target.Data(), storage);
  EXPECT_EQ(target.Rows(), 5);
  EXPECT_EQ(taken.Rows(), 0);  // NOLINT(bugprone-use-after-move)

  // Storage inside the object cannot change owner, so only the values are compared here. The
  // source is still emptied, so callers see the same moved-from state for both kinds.
  FltMatrix small = Rows(2, 2, {1, 2, 3, 4});
  FltMatrix smallTaken(std::move(small));
  EXPECT_TRUE(SameMatrix(Rows(2, 2, {1, 2, 3, 4}), smallTaken));
  EXPECT_EQ(small.Rows(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(small.Data(), nullptr);
}

// Resizing to the present dimensions changes nothing. After a real change only the shape and the
// presence of storage are checked, so code should not count on particular values there.
TEST(FltMatrixShape, ResizeToSameDimensionsKeepsValues) {
  FltMatrix m = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const double* storage = m.Data();
  m.Resize(2, 3);
  EXPECT_EQ(m.Data(), storage);
  EXPECT_TRUE(SameMatrix(Rows(2, 3, {1, 2, 3, 4, 5, 6}), m));
  m.Resize(3, 2);
  EXPECT_EQ(m.Rows(), 3);
  EXPECT_EQ(m.Cols(), 2);
  EXPECT_NE(m.Data(), nullptr);
}

// Ones go where row equals column and stop at the shorter side: three of them in 3 x 4, two in 3 x
// 2, whose last row stays zero.
TEST(FltMatrixShape, SetIdentityOnNonSquare) {
  FltMatrix m(3, 4);
  m.SetIdentity();
  EXPECT_TRUE(SameMatrix(Rows(3, 4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), m));
  FltMatrix tall(3, 2);
  tall.SetIdentity();
  EXPECT_TRUE(SameMatrix(Rows(3, 2, {1, 0, 0, 1, 0, 0}), tall));
}

TEST(FltMatrixShape, SubclassConstructors) {
  // Three points become three columns of four rows; the second argument fills row 3 of every
  // column. The other rows are not checked here.
  const VectorArray points(3, 1.0);
  EXPECT_EQ(points.Rows(), 4);
  EXPECT_EQ(points.Cols(), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(points(3, i), 1.0);

  const Vector v(1, 2, 3, 0);
  EXPECT_EQ(Storage(v), (std::vector<double>{1, 2, 3, 0}));
  // A vector built from a larger matrix takes its first four values in storage order: the columns
  // (1, 4) and (2, 5). The third column, 3 and 6, is dropped.
  const Vector head(Rows(2, 3, {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Storage(head), (std::vector<double>{1, 4, 2, 5}));

  EXPECT_EQ(FltArray(5).Rows(), 5);
  EXPECT_EQ(FltArray(5).Cols(), 1);
  EXPECT_EQ(Frame().Rows(), 4);
  EXPECT_EQ(Frame().Cols(), 4);
}

// Negation has to flip the sign bit and not subtract from zero, since 0.0 - 0.0 is +0.0 while the
// negative of 0.0 is expected to be -0.0.
TEST(FltMatrixElementwise, NegateFlipsTheSignBit) {
  const FltMatrix source = Rows(1, 4, {0.0, -0.0, 2.5, kNaN});
  FltMatrix result;
  FltMatrix::Negate(result, source);
  ASSERT_EQ(result.Cols(), 4);
  EXPECT_TRUE(std::signbit(result(0, 0)));
  // -0.0 compares equal to 0.0, so this line checks the magnitude and the signbit line above
  // checks the sign.
  EXPECT_EQ(result(0, 0), 0.0);
  EXPECT_FALSE(std::signbit(result(0, 1)));
  EXPECT_EQ(result(0, 2), -2.5);
  EXPECT_TRUE(std::isnan(result(0, 3)));
  // NaN is unequal to everything, itself included, so its negation can only be seen by comparing
  // sign bits with the source.
  EXPECT_NE(std::signbit(result(0, 3)), std::signbit(source(0, 3)));

  FltMatrix alias = source;
  FltMatrix::Negate(alias, alias);
  EXPECT_TRUE(SameMatrix(result, alias));
  EXPECT_TRUE(SameMatrix(result, -source));
}

TEST(FltMatrixElementwise, SqrtOfEachValue) {
  FltMatrix m = Rows(2, 2, {4, 9, 0, 2.25});
  FltMatrix::Sqrt(m, m);
  EXPECT_TRUE(SameMatrix(Rows(2, 2, {2, 3, 0, 1.5}), m));
}

// In place, the dimensions change from 2 x 3 to 3 x 2 and the stored order from 1, 4, 2, 5, 3, 6
// to 1, 2, 3, 4, 5, 6, so no value may be overwritten before it has been read. A target of any
// earlier size takes the new shape.
TEST(FltMatrixAlgebra, TransposeInPlaceAndInto) {
  const FltMatrix source = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const FltMatrix expected = Rows(3, 2, {1, 4, 2, 5, 3, 6});
  FltMatrix m = source;
  FltMatrix::Transpose(m, m);
  EXPECT_TRUE(SameMatrix(expected, m));
  EXPECT_TRUE(SameMatrix(expected, FltMatrix::Transposed(source)));
  FltMatrix into(7, 7);
  FltMatrix::Transpose(into, source);
  EXPECT_TRUE(SameMatrix(expected, into));

  // Transposing 4 x 0 gives 0 x 0, not 0 x 4, in line with what the constructor makes of a zero
  // dimension.
  FltMatrix empty = FourByZero();
  FltMatrix::Transpose(empty, empty);
  EXPECT_EQ(empty.Rows(), 0);
  EXPECT_EQ(empty.Cols(), 0);
}

TEST(FltMatrixAlgebra, ZerosFillsEveryValue) {
  EXPECT_TRUE(SameMatrix(Rows(2, 3, {0, 0, 0, 0, 0, 0}), FltMatrix::Zeros(2, 3)));
  EXPECT_EQ(FltMatrix::Zeros(0, 3).Rows(), 0);
}

// The 2 x 2 result has another shape than either operand, so resizing or filling the result before
// the operands are used up would destroy the input. The first value is 1 * 7 + 2 * 9 + 3 * 11 =
// 58.
TEST(FltMatrixAlgebra, MultiplyWithResultAliasingEitherOperand) {
  const FltMatrix a = Rows(2, 3, {1, 2, 3, 4, 5, 6});
  const FltMatrix b = Rows(3, 2, {7, 8, 9, 10, 11, 12});
  const FltMatrix expected = Rows(2, 2, {58, 64, 139, 154});

  EXPECT_TRUE(SameMatrix(expected, a * b));
  FltMatrix first = a;
  FltMatrix::Multiply(first, first, b);
  EXPECT_TRUE(SameMatrix(expected, first));
  FltMatrix second = b;
  FltMatrix::Multiply(second, a, second);
  EXPECT_TRUE(SameMatrix(expected, second));
  FltMatrix square = Rows(2, 2, {1, 2, 3, 4});
  FltMatrix::Multiply(square, square, square);
  EXPECT_TRUE(SameMatrix(Rows(2, 2, {7, 10, 15, 22}), square));
}

TEST(FltMatrixAlgebra, MultiplyShapes) {
  // An inner dimension of 0 sums nothing: zeros.
  FltMatrix outer;
  FltMatrix::Multiply(outer, Rows(3, 1, {1, 2, 3}), Rows(1, 2, {4, 5}));
  EXPECT_TRUE(SameMatrix(Rows(3, 2, {4, 5, 8, 10, 12, 15}), outer));
  // The old value 9 must be replaced, not added to: 1 * 4 + 2 * 5 + 3 * 6 = 32.
  FltMatrix inner = Rows(1, 1, {9});
  FltMatrix::Multiply(inner, Rows(1, 3, {1, 2, 3}), Rows(3, 1, {4, 5, 6}));
  EXPECT_TRUE(SameMatrix(Rows(1, 1, {32}), inner));
  // The product of two empty matrices is 0 x 0 without storage, and the receiver gives up its
  // former 1 x 1 shape.
  FltMatrix none = Rows(1, 1, {9});
  FltMatrix::Multiply(none, FltMatrix(), FltMatrix());
  EXPECT_EQ(none.Rows(), 0);
  EXPECT_EQ(none.Data(), nullptr);
}

// The bottom row is overwritten as well, with 3, 7, 11 and 15. This is no usable coordinate frame,
// but each value names its own position, so a wrong row or column shows at once.
Frame CountingFrame() {
  Frame f;
  for (int32_t i = 0; i < 16; ++i) f.Data()[i] = i;  // (r, c) = 4c + r
  return f;
}

// The arguments are the last row, the first column and the last column, all inclusive, and rows
// start at 0: (2, 0, 2) is the upper left 3 x 3 block. Bounds past the edge are clipped, so (9, 2,
// 9) gives all four rows of columns 2 and 3. An empty matrix yields 0 x 0.
TEST(FltMatrixBlocks, GetSubMatrixOfAFrame) {
  const Frame f = CountingFrame();
  EXPECT_TRUE(SameMatrix(Rows(3, 3, {0, 4, 8, 1, 5, 9, 2, 6, 10}), f.GetSubMatrix(2, 0, 2)));
  EXPECT_TRUE(SameMatrix(Rows(4, 1, {12, 13, 14, 15}), f.GetSubMatrix(3, 3, 3)));
  EXPECT_TRUE(SameMatrix(Rows(4, 2, {8, 12, 9, 13, 10, 14, 11, 15}), f.GetSubMatrix(9, 2, 9)));
  EXPECT_TRUE(SameMatrix(Rows(1, 1, {4}), f.GetSubMatrix(0, 1, 1)));
  EXPECT_EQ(FourByZero().GetSubMatrix(2, 0, 2).Rows(), 0);
  EXPECT_EQ(FltMatrix().GetSubMatrix(0, 0, 0).Data(), nullptr);
}

// The block goes in at row 0 and the given column. At column 2 of a 4 x 4 matrix only two of its
// three columns fit, so -3, -6 and -9 are lost, and the bottom row keeps 11 and 15. A start column
// past the edge writes nothing.
TEST(FltMatrixBlocks, SetSubMatrixClipsAndKeepsTheRest) {
  Frame f = CountingFrame();
  f.SetSubMatrix(2, Rows(3, 3, {-1, -2, -3, -4, -5, -6, -7, -8, -9}));
  EXPECT_TRUE(SameMatrix(Rows(4, 4, {0, 4, -1, -2, 1, 5, -4, -5, 2, 6, -7, -8, 3, 7, 11, 15}), f));

  FltMatrix small = Rows(2, 2, {1, 2, 3, 4});
  small.SetSubMatrix(0, Rows(3, 1, {7, 8, 9}));
  EXPECT_TRUE(SameMatrix(Rows(2, 2, {7, 2, 8, 4}), small));
  small.SetSubMatrix(2, Rows(1, 1, {0}));
  EXPECT_TRUE(SameMatrix(Rows(2, 2, {7, 2, 8, 4}), small));
}

// Each column gives one value, computed from its first three rows. The point (3, 4, 0) with 1 in
// row 3 gives 25, not 26, and a vector with only its fourth value set has length 0.
TEST(FltMatrixPoints, DotNormsAndLength) {
  VectorArray a(2, 1.0);
  a(0, 0) = 3;
  a(1, 0) = 4;
  a(2, 0) = 0;
  a(0, 1) = 1;
  a(1, 1) = 2;
  a(2, 1) = 2;
  EXPECT_TRUE(SameMatrix(Rows(2, 1, {25, 9}), VectorArray::Dot(a, a)));
  EXPECT_TRUE(SameMatrix(Rows(2, 1, {5, 3}), VectorArray::Norms(a)));
  EXPECT_EQ(Vector(3, 4, 0, 1).Length(), 5.0);
  EXPECT_EQ(Vector(0, 0, 0, 7).Length(), 0.0);
  EXPECT_EQ(VectorArray::Dot(VectorArray(), VectorArray()).Rows(), 0);
}

// Both ways of reading the origin deliver the whole last column, including the value in the bottom
// row.
TEST(FltMatrixPoints, FrameOrigin) {
  const Frame f = CountingFrame();
  EXPECT_TRUE(SameMatrix(Rows(4, 1, {12, 13, 14, 15}), f.OriginColumn()));
  Vector origin(0, 0, 0, 0);
  f.GetOrigin(origin);
  EXPECT_TRUE(SameMatrix(Rows(4, 1, {12, 13, 14, 15}), origin));
}

// Up to 16 values live inside the matrix, more on the heap: every way values and
// storage move must work on both sides of that line and across it.
struct StorageCase {
  int32_t rows;
  int32_t cols;
  // Whether rows * cols values are expected to fit inside the matrix.
  bool inside;
};
// 4 x 4 and 16 x 1 hold exactly 16 values, the most that fit; 17 x 1 is the first size beyond.
// What counts is the number of values, not the length of a side.
constexpr StorageCase kStorageCases[] = {
    {1, 1, true}, {4, 4, true}, {16, 1, true}, {4, 5, false}, {17, 1, false}, {5, 5, false},
};

// The addresses are compared as integers because ordering pointers into different objects with <
// has no specified result. The range is half open: the address just after the object is outside.
bool StoredInside(const FltMatrix& m) {
  const auto data = reinterpret_cast<std::uintptr_t>(m.Data());
  const auto object = reinterpret_cast<std::uintptr_t>(&m);
  return data >= object && data < object + sizeof m;
}

class FltMatrixStorage : public ::testing::TestWithParam<StorageCase> {};

TEST_P(FltMatrixStorage, CopyKeepsItsOwnStorage) {
  const auto [rows, cols, inside] = GetParam();
  const FltMatrix source = Counting(rows, cols);
  EXPECT_EQ(StoredInside(source), inside);
  FltMatrix copy(source);
  EXPECT_TRUE(SameMatrix(source, copy));
  // A copied address would make both matrices use the same block, or point the copy into the
  // source object when the values live inside.
  EXPECT_NE(copy.Data(), source.Data());
  EXPECT_EQ(StoredInside(copy), inside);
  copy(0, 0) = -1;
  EXPECT_EQ(source(0, 0), 0.0);

  // Into a matrix of either kind: the storage follows the new dimensions.
  for (const auto& [otherRows, otherCols] : {std::pair{2, 2}, std::pair{6, 6}}) {
    FltMatrix target = Counting(otherRows, otherCols);
    target = source;
    EXPECT_TRUE(SameMatrix(source, target));
    EXPECT_EQ(StoredInside(target), inside);
  }

  // The -1 written above marks this copy, so self-assignment must keep the current values, not
  // just any valid ones.
  FltMatrix& alias = copy;
  copy = alias;
  EXPECT_EQ(copy(0, 0), -1.0);
  EXPECT_EQ(copy.Rows(), rows);
}

TEST_P(FltMatrixStorage, MoveTakesTheValuesAndEmptiesTheSource) {
  const auto [rows, cols, inside] = GetParam();
  const FltMatrix expected = Counting(rows, cols);

  FltMatrix source = Counting(rows, cols);
  FltMatrix taken(std::move(source));
  EXPECT_TRUE(SameMatrix(expected, taken));
  EXPECT_EQ(StoredInside(taken), inside);
  EXPECT_EQ(source.Rows(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is promised
  EXPECT_EQ(source.Data(), nullptr);
  source = Counting(2, 3);  // a moved-from matrix is usable
  EXPECT_TRUE(SameMatrix(Counting(2, 3), source));

  for (const auto& [otherRows, otherCols] : {std::pair{2, 2}, std::pair{6, 6}}) {
    FltMatrix target = Counting(otherRows, otherCols);
    FltMatrix moved = Counting(rows, cols);
    target = std::move(moved);
    EXPECT_TRUE(SameMatrix(expected, target));
    EXPECT_EQ(StoredInside(target), inside);
    EXPECT_EQ(moved.Data(), nullptr);  // NOLINT(bugprone-use-after-move)
  }

  // A move that took the storage and then emptied its source would lose everything when both are
  // the same matrix; here the values must survive.
  FltMatrix& alias = taken;
  taken = std::move(alias);
  EXPECT_TRUE(SameMatrix(expected, taken));
}

// Resizing to the case's dimensions from inside and from the heap, and back.
TEST_P(FltMatrixStorage, ResizeAcrossTheLineBothWays) {
  const auto [rows, cols, inside] = GetParam();
  for (const auto& [fromRows, fromCols] : {std::pair{2, 2}, std::pair{6, 6}}) {
    FltMatrix m = Counting(fromRows, fromCols);
    m.Resize(rows, cols);
    EXPECT_EQ(m.Rows(), rows);
    EXPECT_EQ(m.Cols(), cols);
    EXPECT_EQ(StoredInside(m), inside);
    // Writing through the full extent shows that the storage is as large as the new dimensions
    // say. The last stored value is the one at (rows - 1, cols - 1).
    for (int32_t i = 0; i < rows * cols; ++i) m.Data()[i] = -i;
    EXPECT_EQ(m(rows - 1, cols - 1), -(rows * cols - 1));
    m.Resize(fromRows, fromCols);
    // Of the two starting shapes 2 x 2 has 4 values and fits inside, while 6 x 6 has 36 and does
    // not.
    EXPECT_EQ(StoredInside(m), fromRows == 2);
    m.SetIdentity();
    EXPECT_EQ(m(fromRows - 1, fromCols - 1), 1.0);
    m.Resize(0, 0);
    EXPECT_EQ(m.Data(), nullptr);
  }
}

// Computed results reach the receiver whole on either side of the line.
TEST_P(FltMatrixStorage, ComputedResults) {
  const auto [rows, cols, inside] = GetParam();
  FltMatrix m = Counting(rows, cols);
  FltMatrix::Transpose(m, m);
  EXPECT_TRUE(SameMatrix(FltMatrix::Transposed(Counting(rows, cols)), m));
  EXPECT_EQ(m(cols - 1, rows - 1), rows * cols - 1);
  const FltMatrix square = Counting(rows, cols) * FltMatrix::Transposed(Counting(rows, cols));
  EXPECT_EQ(square.Rows(), rows);
  // The product is rows x rows, so its side of the line can differ from the operand's: 4 x 5 on
  // the heap gives 4 x 4 inside, and 16 x 1 inside gives 256 values on the heap.
  EXPECT_EQ(StoredInside(square), rows * rows <= 16);
  double last = 0.0;
  // Sums the squares of the last row of the counting matrix. For 4 x 5 that row is 3, 7, 11, 15,
  // 19 and the sum 765; whole numbers this small are exact in double, so equality may be demanded.
  for (int32_t k = 0; k < cols; ++k) last += static_cast<double>(k * rows + rows - 1) * (k * rows + rows - 1);
  EXPECT_EQ(square(rows - 1, rows - 1), last);
  EXPECT_TRUE(SameMatrix(FltMatrix::Zeros(rows, cols), -(-FltMatrix::Zeros(rows, cols))));
}

INSTANTIATE_TEST_SUITE_P(Shapes, FltMatrixStorage, ::testing::ValuesIn(kStorageCases),
                         [](const ::testing::TestParamInfo<StorageCase>& info) {
                           // Names each case by its shape, such as 4x5. GoogleTest needs the names
                           // within a suite to be unique, so a shape may appear only once in the
                           // table.
                           return std::to_string(info.param.rows) + "x" + std::to_string(info.param.cols);
                         });

}  // namespace
