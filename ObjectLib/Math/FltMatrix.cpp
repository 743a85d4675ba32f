/*
 * Implements a dense matrix of doubles, held column by column, and the vector and frame types
 * built on it. Up to kInlineCount elements sit in the object's own m_inline, more go to the heap,
 * and m_data points at the storage in use or is null. Store picks the place but sets no dimensions
 * and fills no elements, so whoever sizes a matrix must write it before reading. The arithmetic
 * writes into a result matrix, and the operators wrap it.
 */
#include "ObjectLib/Math/FltMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Dimensions that hold nothing are kept as none at all.
std::size_t StorageCount(int32_t rows, int32_t cols) {
  if (rows <= 0 || cols <= 0) return 0;
  // Widening comes first: with a 64-bit size_t, 65536 by 65536 gives 4294967296, more than an
  // int32_t product could hold.
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

}  // namespace

FltMatrix::FltMatrix(int32_t rows, int32_t cols) {
  const std::size_t count = StorageCount(rows, cols);
  if (count == 0) return;
  m_rows = rows;
  m_cols = cols;
  Store(count);
}

FltMatrix::FltMatrix(const FltMatrix& source) { *this = source; }

FltMatrix::FltMatrix(FltMatrix&& source) noexcept { TakeOver(source); }

FltMatrix& FltMatrix::operator=(const FltMatrix& source) {
  if (this == &source) return *this;
  if (m_rows != source.m_rows || m_cols != source.m_cols) Store(source.Count());
  m_rows = source.m_rows;
  m_cols = source.m_cols;
  std::copy_n(source.m_data, Count(), m_data);
  return *this;
}

FltMatrix& FltMatrix::operator=(FltMatrix&& source) noexcept {
  if (this != &source) TakeOver(source);
  return *this;
}

void FltMatrix::TakeOver(FltMatrix& source) noexcept {
  m_rows = std::exchange(source.m_rows, 0);
  m_cols = std::exchange(source.m_cols, 0);
  // Inline elements live inside the source object and must be copied, while heap storage changes
  // owner. Count() already reads the dimensions taken over above. An empty source takes the second
  // branch, which frees the old heap storage.
  if (source.m_data == source.m_inline) {
    m_heap.reset();
    m_data = m_inline;
    std::copy_n(source.m_inline, Count(), m_inline);
  } else {
    m_heap = std::move(source.m_heap);
    m_data = m_heap.get();
  }
  source.m_data = nullptr;
}

void FltMatrix::Store(std::size_t count) {
  // Released first, so that old and new heap storage are never held together.
  m_heap.reset();
  if (count == 0) {
    m_data = nullptr;
  } else if (count <= kInlineCount) {
    m_data = m_inline;
  } else {
    m_heap.reset(new double[count]);  // deliberately not initialised
    m_data = m_heap.get();
  }
}

std::size_t FltMatrix::Count() const { return StorageCount(m_rows, m_cols); }

void FltMatrix::MakeEmpty(int32_t rows, int32_t cols) {
  Store(0);
  m_rows = rows;
  m_cols = cols;
}

void FltMatrix::Resize(int32_t rows, int32_t cols) {
  // Matching dimensions keep the elements, so Negate and Sqrt may be given the same matrix as
  // result and source.
  if (rows == m_rows && cols == m_cols) return;
  const std::size_t count = StorageCount(rows, cols);
  if (count == 0) {
    MakeEmpty(0, 0);
    return;
  }
  Store(count);
  m_rows = rows;
  m_cols = cols;
}

void FltMatrix::SetIdentity() {
  std::fill_n(m_data, Count(), 0.0);
  const int32_t diagonal = std::min(m_rows, m_cols);
  for (int32_t i = 0; i < diagonal; ++i) (*this)(i, i) = 1.0;
}

void FltMatrix::Negate(FltMatrix& result, const FltMatrix& source) {
  result.Resize(source.m_rows, source.m_cols);
  const std::size_t count = source.Count();
  // Unary minus is the IEEE negation: it flips the sign bit of zeros and NaNs too.
  for (std::size_t i = 0; i < count; ++i) result.m_data[i] = -source.m_data[i];
}

void FltMatrix::Sqrt(FltMatrix& result, const FltMatrix& source) {
  result.Resize(source.m_rows, source.m_cols);
  const std::size_t count = source.Count();
  for (std::size_t i = 0; i < count; ++i) result.m_data[i] = std::sqrt(source.m_data[i]);
}

void FltMatrix::Transpose(FltMatrix& result, const FltMatrix& source) {
  const int32_t rows = source.m_rows;
  const int32_t cols = source.m_cols;
  if (rows <= 0 || cols <= 0) {
    result.Resize(0, 0);
    return;
  }
  // Built aside so that result may be the source.
  FltMatrix built(cols, rows);
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) built(c, r) = source(r, c);
  result = std::move(built);
}

ReturnFltMatrix FltMatrix::Transposed(const FltMatrix& matrix) {
  ReturnFltMatrix result;
  Transpose(result, matrix);
  return result;
}

ReturnFltMatrix FltMatrix::Zeros(int32_t rows, int32_t cols) {
  ReturnFltMatrix result(FltMatrix(rows, cols));
  std::fill_n(result.m_data, result.Count(), 0.0);
  return result;
}

void FltMatrix::Multiply(FltMatrix& result, const FltMatrix& a, const FltMatrix& b) {
  const int32_t rows = a.m_rows;
  const int32_t cols = b.m_cols;
  // The sum takes its length from b, so callers must pass an a with at least b.m_rows columns.
  const int32_t inner = b.m_rows;
  const std::size_t count = StorageCount(rows, cols);
  if (count == 0) {
    result.Resize(0, 0);
    return;
  }
  // Built aside so that result may be a or b.
  FltMatrix built(rows, cols);
  for (int32_t j = 0; j < cols; ++j) {
    for (int32_t i = 0; i < rows; ++i) {
      double sum = 0.0;
      for (int32_t k = 0; k < inner; ++k) sum += a(i, k) * b(k, j);
      built(i, j) = sum;
    }
  }
  result = std::move(built);
}

ReturnFltMatrix operator-(const FltMatrix& matrix) {
  ReturnFltMatrix result;
  FltMatrix::Negate(result, matrix);
  return result;
}

ReturnFltMatrix operator*(const FltMatrix& a, const FltMatrix& b) {
  ReturnFltMatrix result;
  FltMatrix::Multiply(result, a, b);
  return result;
}

// Both last bounds are inclusive and cut to the matrix: on a 4 by 4 matrix, (2, 1, 9) gives 3 rows
// and 3 - 1 + 1 = 3 columns. firstColumn is used as given and must not be negative.
ReturnFltMatrix FltMatrix::GetSubMatrix(int32_t lastRow, int32_t firstColumn, int32_t lastColumn) const {
  if (m_rows <= 0 || m_cols <= 0) return ReturnFltMatrix();
  const int32_t rows = std::min(lastRow, m_rows - 1) + 1;
  const int32_t cols = std::min(lastColumn, m_cols - 1) - firstColumn + 1;
  ReturnFltMatrix result(FltMatrix(rows, cols));
  for (int32_t c = 0; c < result.m_cols; ++c)
    std::copy_n(m_data + Index(0, firstColumn + c), result.m_rows, &result(0, c));
  return result;
}

// Overwrites from row 0 and the given column on, dropping what does not fit: a 4 by 2 source at
// column 3 of a 4 by 4 matrix writes one column.
void FltMatrix::SetSubMatrix(int32_t column, const FltMatrix& source) {
  const int32_t rows = std::min(m_rows, source.m_rows);
  const int32_t cols = std::min(source.m_cols, m_cols - column);
  if (rows <= 0) return;
  for (int32_t c = 0; c < cols; ++c) std::copy_n(source.m_data + source.Index(0, c), rows, &(*this)(0, column + c));
}

VectorArray::VectorArray(int32_t count, double w) : FltMatrix(4, count) {
  for (int32_t i = 0; i < m_cols; ++i) (*this)(3, i) = w;
}

// Row 3, the w value, stays out of the product. The result has one entry per column of a, so b
// needs at least as many.
ReturnFltArray VectorArray::Dot(const VectorArray& a, const VectorArray& b) {
  ReturnFltArray result(FltArray(a.m_cols));
  for (int32_t i = 0; i < result.Rows(); ++i)
    result[i] = ((0.0 + a(0, i) * b(0, i)) + a(1, i) * b(1, i)) + a(2, i) * b(2, i);
  return result;
}

ReturnFltArray VectorArray::Norms(const VectorArray& a) {
  ReturnFltArray result = Dot(a, a);
  // Works in place because Resize finds equal dimensions and returns. A column starting 3, 4, 0
  // has the dot product 25 and so the norm 5.
  Sqrt(result, result);
  return result;
}

Vector::Vector(double x, double y, double z, double w) : Vector() {
  m_data[0] = x;
  m_data[1] = y;
  m_data[2] = z;
  m_data[3] = w;
}

// Reads the first four stored elements, so the source must hold at least four; in a 4-row matrix
// they are the first column.
Vector::Vector(const FltMatrix& source) : Vector() { std::copy_n(source.Data(), 4, m_data); }

double Vector::Length() const {
  const Vector copy(*this);
  return Norms(copy)[0];
}

// Both column bounds are 3, so the fourth column comes back alone, with at most four rows.
ReturnVectorArray Frame::OriginColumn() const { return ReturnVectorArray(GetSubMatrix(3, 3, 3)); }

void Frame::GetOrigin(Vector& origin) const { origin = Vector(OriginColumn()); }
