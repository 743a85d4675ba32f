#pragma once
// Dense matrices of doubles, stored column-major: element (r, c) is at c * rows + r.
//
// Up to kInlineCount values (a 4 x 4 frame) live inside the matrix object, so that
// points and frames cost no allocation of their own; larger matrices keep theirs on
// the heap. Data() of a matrix is therefore only stable while it keeps its dimensions
// and is not moved from.
//
// No operation checks indices or shapes against each other; each states what its
// caller must guarantee. A matrix owns its storage alone. Storage from construction
// and from Resize to other dimensions is not initialised: only the operations that
// say so fill it. Constructing or resizing to a zero product gives 0 x 0 without
// storage; assignment copies the dimensions as they are, so a 4 x 0 source gives a
// 4 x 0 result without storage. rows * cols is always the stored count.
//
// Computed results travel in the Return... temporaries, whose storage the receiver
// takes over (move construction and move assignment): heap values are never copied on
// the way to the caller, inline ones are (at most kInlineCount of them).
//
// A matrix is used by one thread at a time; the family keeps no shared state.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

class FltArray;
class ReturnFltMatrix;

class FltMatrix {
 public:
  static constexpr std::size_t kInlineCount = 16;

  // Provided rather than defaulted: the inline storage stays uninitialised even in a
  // value-initialised matrix, and a class holding a matrix stays default-constructible
  // as const.
  FltMatrix() noexcept {}  // NOLINT(modernize-use-equals-default)
  FltMatrix(int32_t rows, int32_t cols);
  FltMatrix(const FltMatrix& source);
  // Takes over the source's dimensions and storage (inline values are copied); the
  // source is left 0 x 0.
  FltMatrix(FltMatrix&& source) noexcept;
  virtual ~FltMatrix() = default;

  // Copies dimensions, then values; storage is replaced only when the dimensions
  // differ. Assignment to itself does nothing.
  FltMatrix& operator=(const FltMatrix& source);
  // Releases this matrix's heap storage and takes over the source's (inline values are
  // copied); the source is left 0 x 0.
  FltMatrix& operator=(FltMatrix&& source) noexcept;

  int32_t Rows() const { return m_rows; }
  int32_t Cols() const { return m_cols; }
  // Null exactly when nothing is stored.
  double* Data() { return m_data; }
  const double* Data() const { return m_data; }
  double& operator()(int32_t r, int32_t c) { return m_data[Index(r, c)]; }
  double operator()(int32_t r, int32_t c) const { return m_data[Index(r, c)]; }

  // Same dimensions: nothing happens and the values stay. Otherwise new storage, not
  // initialised.
  void Resize(int32_t rows, int32_t cols);
  // 0.0 everywhere, 1.0 on the main diagonal.
  void SetIdentity();

  // result(i) = source(i) with the sign bit flipped (0.0 becomes -0.0). result is
  // resized to the source's dimensions and may be the source.
  static void Negate(FltMatrix& result, const FltMatrix& source);
  // The square root of each value; result as for Negate.
  static void Sqrt(FltMatrix& result, const FltMatrix& source);
  // result(c, r) = source(r, c); a source with a zero dimension gives 0 x 0. result
  // may be the source.
  static void Transpose(FltMatrix& result, const FltMatrix& source);
  static ReturnFltMatrix Transposed(const FltMatrix& matrix);
  static ReturnFltMatrix Zeros(int32_t rows, int32_t cols);
  // result = a * b, each sum accumulated from 0.0 in increasing k. The caller
  // guarantees a.Cols() == b.Rows(). result may be a or b.
  static void Multiply(FltMatrix& result, const FltMatrix& a, const FltMatrix& b);

  // Rows 0 to min(lastRow, rows - 1) of columns firstColumn to min(lastColumn,
  // cols - 1); 0 x 0 for a matrix with a zero dimension. The caller keeps lastRow at
  // least 0 and firstColumn between 0 and lastColumn.
  ReturnFltMatrix GetSubMatrix(int32_t lastRow, int32_t firstColumn, int32_t lastColumn) const;
  // Copies source with its (0, 0) at (0, column): min(rows, source rows) rows and
  // min(source cols, cols - column) columns; other values stay. column >= 0.
  void SetSubMatrix(int32_t column, const FltMatrix& source);

  // Singular value decomposition A = U W transpose(V): U is m x m, W m x n with the
  // singular values descending on its diagonal, V n x n. False for a matrix without
  // columns and when a singular value does not converge; U, W and V are produced from
  // the unfinished state in the second case. For finite values only.
  static bool Svd(const FltMatrix& a, FltMatrix& u, FltMatrix& w, FltMatrix& v);
  // The core on a square n x n matrix, which becomes U; w gets the n singular values
  // (unordered), v the n x n V. False when a value did not converge; the outputs then
  // hold the state reached.
  static bool SvdDecompose(FltMatrix& matrix, FltArray& w, FltMatrix& v);
  // Orders w descending, moving the matching columns of u and v along. Equal values
  // are never exchanged; a NaN never moves ahead.
  static void SvdSort(FltMatrix& u, FltArray& w, FltMatrix& v);

  // Writes the matrix text: "[", rows of values separated by ", ", rows separated by
  // ";\n" and a blank, "]". A matrix wide for its width (cols * (width + 1) at least
  // 78, rows * (width + 1) below 78) is written by columns and closed by "]'". The
  // stream's field width pads every value and nothing else; values use the stream's
  // precision and flags in the "C" number format.
  static std::ostream& Print(const FltMatrix& matrix, std::ostream& out);
  // Reads a matrix text; "'" after the closing bracket takes it as the transpose.
  // False, with failbit, on a format error: a failure after the first row keeps the
  // complete rows. An empty pair of brackets is 0 x 0 and true. A matrix text at the
  // very end of the input leaves the stream good. Nothing happens on a stream that is
  // not good.
  static bool Parse(FltMatrix& matrix, std::istream& in);

 protected:
  std::size_t Index(int32_t r, int32_t c) const {
    return static_cast<std::size_t>(c) * static_cast<std::size_t>(m_rows) + static_cast<std::size_t>(r);
  }
  // Dimensions for subclasses that fix them at construction.
  struct Shape {
    int32_t rows;
    int32_t cols;
  };
  // Dimensions of at least one and at most kInlineCount values, storage inline and not
  // initialised; made without a call, since every measured point and frame is one.
  explicit FltMatrix(Shape shape) noexcept : m_rows(shape.rows), m_cols(shape.cols), m_data(m_inline) {}

  std::size_t Count() const;
  // Releases the storage and keeps dimensions whose product is zero (the empty point
  // list is 4 x 0).
  void MakeEmpty(int32_t rows, int32_t cols);

  int32_t m_rows = 0;
  int32_t m_cols = 0;
  // m_inline, m_heap's array, or null when nothing is stored.
  double* m_data = nullptr;

 private:
  // Storage for `count` values, not initialised: inline when they fit, else a new heap
  // array; heap storage held before is released either way. Dimensions are the caller's.
  void Store(std::size_t count);
  // The move: dimensions and storage from source, which is left 0 x 0.
  void TakeOver(FltMatrix& source) noexcept;

  std::unique_ptr<double[]> m_heap;
  double m_inline[kInlineCount];
};

// A column of n values (n x 1).
class FltArray : public FltMatrix {
 public:
  FltArray() = default;
  explicit FltArray(int32_t count) : FltMatrix(count, 1) {}
  FltArray(FltMatrix&& source) noexcept : FltMatrix(std::move(source)) {}
  using FltMatrix::operator=;
  double& operator[](int32_t i) { return m_data[static_cast<std::size_t>(i)]; }
  double operator[](int32_t i) const { return m_data[static_cast<std::size_t>(i)]; }
};

class ReturnFltArray;
class ReturnVectorArray;

// Points in homogeneous coordinates, one per column (4 x n): x, y, z and w, with
// w = 1 for a position and 0 for a direction.
class VectorArray : public FltMatrix {
 public:
  VectorArray() = default;
  // 4 x count with w in the fourth row; x, y and z not initialised.
  VectorArray(int32_t count, double w);
  VectorArray(FltMatrix&& source) noexcept : FltMatrix(std::move(source)) {}
  using FltMatrix::operator=;

  // Per column: ((0.0 + ax bx) + ay by) + az bz; the fourth row is ignored. b has at
  // least as many columns as a.
  static ReturnFltArray Dot(const VectorArray& a, const VectorArray& b);
  // Per column the Euclidean length of x, y, z.
  static ReturnFltArray Norms(const VectorArray& a);

  // Reads a matrix text that describes points: 4 rows, every w exactly 1 or 0. A text
  // of 4 columns and more than 4 rows is taken one point per row. An empty pair of
  // brackets gives 4 x 0 and false with the stream untouched; other failures set
  // failbit.
  static bool Parse(VectorArray& array, std::istream& in);

 protected:
  explicit VectorArray(Shape shape) noexcept : FltMatrix(shape) {}
};

// One point (4 x 1).
class Vector : public VectorArray {
 public:
  Vector() : VectorArray(Shape{4, 1}) {}
  Vector(double x, double y, double z, double w);
  // The first four values of the source's storage.
  explicit Vector(const FltMatrix& source);
  using FltMatrix::operator=;

  // sqrt(x x + y y + z z).
  double Length() const;
};

// A homogeneous transform (4 x 4): columns 0, 1, 2 the x, y and z axes, column 3 the
// origin, bottom row 0, 0, 0, 1. Built not initialised.
class Frame : public VectorArray {
 public:
  Frame() : VectorArray(Shape{4, 4}) {}
  Frame(FltMatrix&& source) noexcept : VectorArray(std::move(source)) {}
  using FltMatrix::operator=;

  // Column 3 with its w.
  ReturnVectorArray OriginColumn() const;
  void GetOrigin(Vector& origin) const;

  // True exactly when tolerance > |1 - det(R)| for the rotation block R (rows and
  // columns 0 to 2); a NaN determinant gives false.
  bool IsFrame(double tolerance) const;
  // Replaces the rotation block by the nearest proper rotation (the orthogonal factor
  // of its polar decomposition). False, with the frame unchanged, for a reflection, a
  // failed decomposition, a near-singular block whose reflection cannot be resolved
  // and a result whose determinant is not within 0.001 of 1. The origin column and the
  // bottom row never change. For finite values only.
  bool Orthonormalize();
};

class ReturnFltMatrix : public FltMatrix {
 public:
  ReturnFltMatrix() = default;
  ReturnFltMatrix(FltMatrix&& source) noexcept : FltMatrix(std::move(source)) {}
};

class ReturnFltArray : public FltArray {
 public:
  ReturnFltArray() = default;
  ReturnFltArray(FltMatrix&& source) noexcept : FltArray(std::move(source)) {}
};

class ReturnVectorArray : public VectorArray {
 public:
  ReturnVectorArray() = default;
  ReturnVectorArray(FltMatrix&& source) noexcept : VectorArray(std::move(source)) {}
};

// A ReturnFltMatrix holding -matrix.
ReturnFltMatrix operator-(const FltMatrix& matrix);
// A ReturnFltMatrix holding a * b; a.Cols() == b.Rows().
ReturnFltMatrix operator*(const FltMatrix& a, const FltMatrix& b);
