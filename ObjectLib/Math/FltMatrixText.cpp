// The matrix text: "[1, 2;\n 3, 4]", or by columns with "]'" after it.
#include <cstddef>
#include <memory>
#include <vector>

#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Text/ClassicNumbers.h"
#include "ObjectLib/Text/KStreamToken.h"

namespace {

// A matrix this wide for its value width is written by columns.
constexpr int64_t kLineWidth = 78;

// The first row: 13 blocks from 128 values on.
constexpr std::size_t kFirstRowBlock = 128;
constexpr int kFirstRowBlocks = 13;
// The whole rows: 14 blocks from the first one on.
constexpr int kRowBlocks = 14;

// Values gathered in blocks of doubling size, so that nothing moves while they arrive
// and a text can never make the reader ask for more than a bounded multiple of what it
// has already read.
class BlockList {
 public:
  BlockList(std::size_t firstCapacity, int maxBlocks) : m_nextCapacity(firstCapacity), m_maxBlocks(maxBlocks) {}

  // False when the value would need a block beyond the limit.
  bool Push(double value) {
    if (m_used == m_capacity) {
      if (static_cast<int>(m_blocks.size()) == m_maxBlocks) return false;
      m_blocks.emplace_back(new double[m_nextCapacity]);
      m_capacity = m_nextCapacity;
      m_nextCapacity *= 2;
      m_used = 0;
    }
    m_blocks.back()[m_used++] = value;
    ++m_size;
    return true;
  }

  std::size_t Size() const { return m_size; }

  // sink(i, value) for the first count values, in the order they came.
  template <class Sink>
  void ForEach(std::size_t count, Sink sink) const {
    std::size_t i = 0;
    std::size_t capacity = FirstCapacity();
    for (const auto& block : m_blocks) {
      for (std::size_t j = 0; j < capacity && i < count; ++j, ++i) sink(i, block[j]);
      capacity *= 2;
    }
  }

 private:
  std::size_t FirstCapacity() const { return m_nextCapacity >> m_blocks.size(); }

  std::vector<std::unique_ptr<double[]>> m_blocks;
  std::size_t m_nextCapacity;
  std::size_t m_capacity = 0;  // of the last block
  std::size_t m_used = 0;      // in the last block
  std::size_t m_size = 0;
  int m_maxBlocks;
};

enum class Next { Value, Row, End, Wrong };

// One value and the separator after it.
Next ReadValue(std::istream& in, double& value) {
  SkipWhiteSpaceAndComments(in);
  ReadClassicDouble(in, value);
  if (in.fail()) return Next::Wrong;
  SkipWhiteSpaceAndComments(in);
  switch (in.get()) {
    case ',': return Next::Value;
    case ';': return Next::Row;
    case ']': return Next::End;
    default: return Next::Wrong;
  }
}

}  // namespace

std::ostream& FltMatrix::Print(const FltMatrix& matrix, std::ostream& out) {
  const auto width = static_cast<int32_t>(out.width());
  out.width(0);
  const int64_t cell = static_cast<int64_t>(width) + 1;
  const bool byColumns = matrix.m_cols * cell >= kLineWidth && matrix.m_rows * cell < kLineWidth;
  const int32_t lines = byColumns ? matrix.m_cols : matrix.m_rows;
  const int32_t perLine = byColumns ? matrix.m_rows : matrix.m_cols;
  out << '[';
  if (matrix.Count() != 0) {
    for (int32_t line = 0; line < lines; ++line) {
      if (line > 0) out << ";\n ";
      for (int32_t i = 0; i < perLine; ++i) {
        if (i > 0) out << ", ";
        out.width(width);
        WriteClassicDouble(out, byColumns ? matrix(i, line) : matrix(line, i));
      }
    }
  }
  out << (byColumns ? "]'" : "]");
  return out;
}

bool FltMatrix::Parse(FltMatrix& matrix, std::istream& in) {
  if (!in.good()) return false;
  matrix.Resize(0, 0);

  static const KStreamToken kOpen("[", 1);
  kOpen.Match(in);
  if (!in.good()) return false;
  if (SkipWhiteSpaceAndComments(in) == ']') {
    in.get();
    return true;
  }

  BlockList firstRow(kFirstRowBlock, kFirstRowBlocks);
  Next next = Next::Value;
  while (next == Next::Value) {
    double value = 0.0;
    next = ReadValue(in, value);
    if (next == Next::Wrong) {
      in.setstate(std::ios_base::failbit);
      return false;
    }
    if (!firstRow.Push(value)) {
      in.setstate(std::ios_base::failbit);
      return false;
    }
  }
  const std::size_t cols = firstRow.Size();

  std::size_t rows = 1;
  bool failed = false;
  std::unique_ptr<BlockList> allRows;
  if (next != Next::End) {
    const std::size_t first = cols > kFirstRowBlock ? cols : (kFirstRowBlock / cols + 1) * cols;
    allRows = std::make_unique<BlockList>(first, kRowBlocks);
    firstRow.ForEach(cols, [&](std::size_t, double v) { allRows->Push(v); });
    firstRow = BlockList(0, 0);
    while (!failed && next == Next::Row) {
      for (std::size_t c = 0; c < cols; ++c) {
        double value = 0.0;
        next = ReadValue(in, value);
        const bool last = c + 1 == cols;
        if (next == Next::Wrong || !allRows->Push(value) || (last ? next == Next::Value : next != Next::Value)) {
          in.setstate(std::ios_base::failbit);
          failed = true;
          break;
        }
      }
      if (!failed) ++rows;
    }
    if (in.bad()) return false;
  }

  // A matrix text may end its input; "'" after it asks for the transpose.
  bool transposed = false;
  SkipWhiteSpaceAndComments(in);
  if (in.eof()) {
    in.clear();
  } else if (!failed && in.peek() == '\'') {
    in.get();
    transposed = true;
  }

  const auto textRows = static_cast<int32_t>(rows);
  const auto textCols = static_cast<int32_t>(cols);
  if (transposed)
    matrix.Resize(textCols, textRows);
  else
    matrix.Resize(textRows, textCols);
  double* read = matrix.m_data;
  // One row's values in reading order are its column-major storage either way.
  if (allRows == nullptr)
    firstRow.ForEach(cols, [&](std::size_t i, double v) { read[i] = v; });
  else if (transposed)
    allRows->ForEach(rows * cols, [&](std::size_t i, double v) { read[i] = v; });
  else
    allRows->ForEach(rows * cols, [&](std::size_t i, double v) { read[(i % cols) * rows + i / cols] = v; });
  return !failed;
}

bool VectorArray::Parse(VectorArray& array, std::istream& in) {
  if (!FltMatrix::Parse(array, in) || !in.good()) return false;
  if (array.Count() == 0) {
    array.MakeEmpty(4, 0);
    return false;
  }
  if (array.m_cols == 4 && array.m_rows > 4) Transpose(array, array);
  if (array.m_rows != 4) {
    in.setstate(std::ios_base::failbit);
    return false;
  }
  for (int32_t i = 0; i < array.m_cols; ++i) {
    const double w = array(3, i);
    if (!(w == 1.0 || w == 0.0)) {
      in.setstate(std::ios_base::failbit);
      return false;
    }
  }
  return true;
}
