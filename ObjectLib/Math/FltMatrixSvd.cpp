// Singular value decomposition: Householder reduction to upper bidiagonal form,
// accumulation of the transformations, then implicitly shifted QR sweeps on the
// bidiagonal form (Golub and Reinsch).
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "ObjectLib/Math/FltMatrix.h"

namespace {

constexpr int kIterationLimit = 30;
constexpr double kNegligible = 1e-10;

// sqrt(a^2 + b^2) without overflow. Written out rather than std::hypot, whose last bit
// may differ between libraries.
double Hypotenuse(double a, double b) {
  // Dividing the smaller magnitude by the larger keeps the ratio at most 1, so its square cannot
  // overflow: 3 and 4 give ratio 0.75 and 4 * 1.25 = 5. Equal magnitudes take the second branch,
  // and two zeros skip both divisions.
  const double absA = std::fabs(a);
  const double absB = std::fabs(b);
  if (absA > absB) {
    const double ratio = absB / absA;
    return absA * std::sqrt(1.0 + ratio * ratio);
  }
  if (absB != 0.0) {
    const double ratio = absA / absB;
    return absB * std::sqrt(1.0 + ratio * ratio);
  }
  return 0.0;
}

// Small against the scale of the bidiagonal form.
bool IsNegligible(double value, double anorm) {
  // The bound works out near 2e-10 times anorm: with anorm 1, a value of 1e-10 passes and 3e-10
  // does not. With anorm 0 a zero still passes, so a zero matrix splits everywhere and converges
  // at once.
  const double sum = std::fabs(value) + anorm;
  return std::fabs(sum - anorm) <= kNegligible * std::fabs(sum + anorm);
}

// Column-major view of a square n x n buffer.
struct Square {
  double* data;
  int n;
  double& operator()(int r, int c) const { return data[static_cast<std::size_t>(c) * n + r]; }
};

// Rotates columns i and j of a: (a_i, a_j) <- (a_i c + a_j s, a_j c - a_i s).
void RotateColumns(const Square& a, int i, int j, double c, double s) {
  for (int row = 0; row < a.n; ++row) {
    const double x = a(row, i);
    const double y = a(row, j);
    a(row, i) = x * c + y * s;
    a(row, j) = y * c - x * s;
  }
}

// Leaves the diagonal in w and the superdiagonal in e, with e[0] = 0. The reflection vectors stay
// in a, column i from row i down and row i from column i + 1 on, where the two accumulation steps
// read them.
void Reduce(const Square& a, double* w, double* e, double& g, double& anorm) {
  const int n = a.n;
  double scale = 0.0;
  g = 0.0;
  anorm = 0.0;
  for (int i = 0; i < n; ++i) {
    const int l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    double s = 0.0;
    scale = 0.0;
    for (int k = i; k < n; ++k) scale += std::fabs(a(k, i));
    if (scale != 0.0) {
      for (int k = i; k < n; ++k) {
        a(k, i) /= scale;
        s += a(k, i) * a(k, i);
      }
      const double f = a(i, i);
      // g takes the sign opposite to f, so f - g adds magnitudes instead of cancelling and h is
      // not zero. A column (3, 4) is scaled by 7, giving g = -5/7 and w = -5.
      g = f > 0.0 ? -std::sqrt(s) : std::sqrt(s);
      const double h = f * g - s;
      a(i, i) = f - g;
      for (int j = l; j < n; ++j) {
        double sum = 0.0;
        for (int k = i; k < n; ++k) sum += a(k, i) * a(k, j);
        const double t = sum / h;
        for (int k = i; k < n; ++k) a(k, j) += t * a(k, i);
      }
      for (int k = i; k < n; ++k) a(k, i) *= scale;
    }
    w[i] = scale * g;

    g = 0.0;
    s = 0.0;
    scale = 0.0;
    if (i != n - 1) {
      for (int k = l; k < n; ++k) scale += std::fabs(a(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          a(i, k) /= scale;
          s += a(i, k) * a(i, k);
        }
        const double f = a(i, l);
        g = f > 0.0 ? -std::sqrt(s) : std::sqrt(s);
        const double h = f * g - s;
        a(i, l) = f - g;
        // The tail of e is scratch space here. Entry e[i] is already final, and each later one is
        // set at the start of its own pass before anything else reads it.
        for (int k = l; k < n; ++k) e[k] = a(i, k) / h;
        for (int j = l; j < n; ++j) {
          double sum = 0.0;
          for (int k = l; k < n; ++k) sum += a(j, k) * a(i, k);
          for (int k = l; k < n; ++k) a(j, k) += sum * e[k];
        }
        for (int k = l; k < n; ++k) a(i, k) *= scale;
      }
    }
    anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(e[i]));
  }
}

void AccumulateRight(const Square& a, const Square& v, const double* e, double g) {
  const int n = a.n;
  // Runs backwards so that the block of v below and right of i is already complete. Since v
  // arrives uninitialised, each pass fills row and column i itself. From the second pass on, g
  // holds e[i + 1]; zero there means no reflection was made for row i.
  for (int i = n - 1; i >= 0; --i) {
    const int l = i + 1;
    if (i < n - 1) {
      if (g != 0.0) {
        // Two divisions instead of one by the product a(i, l) * g, which could underflow.
        for (int j = l; j < n; ++j) v(j, i) = (a(i, j) / a(i, l)) / g;
        for (int j = l; j < n; ++j) {
          double t = 0.0;
          for (int k = l; k < n; ++k) t += a(i, k) * v(k, j);
          for (int k = l; k < n; ++k) v(k, j) += t * v(k, i);
        }
      }
      for (int j = l; j < n; ++j) {
        v(i, j) = 0.0;
        v(j, i) = 0.0;
      }
    }
    v(i, i) = 1.0;
    g = e[i];
  }
}

void AccumulateLeft(const Square& a, const double* w) {
  const int n = a.n;
  for (int i = n - 1; i >= 0; --i) {
    const int l = i + 1;
    // This erases the row reflection vector, so V must have been accumulated before.
    for (int j = l; j < n; ++j) a(i, j) = 0.0;
    if (w[i] != 0.0) {
      const double g = 1.0 / w[i];
      for (int j = l; j < n; ++j) {
        double sum = 0.0;
        for (int k = l; k < n; ++k) sum += a(k, i) * a(k, j);
        const double t = (sum / a(i, i)) * g;
        for (int k = i; k < n; ++k) a(k, j) += t * a(k, i);
      }
      for (int k = i; k < n; ++k) a(k, i) *= g;
    } else {
      for (int k = i; k < n; ++k) a(k, i) = 0.0;
    }
    a(i, i) += 1.0;
  }
}

// Settles the singular values from the last to the first. Each pass finds the unreduced block
// ending at k, and either accepts w[k] or runs one more sweep over the block. Left rotations go
// into a, right ones into v, which keeps their product with the bidiagonal form unchanged.
bool Diagonalise(const Square& a, const Square& v, double* w, double* e, double anorm) {
  const int n = a.n;
  for (int k = n - 1; k >= 0; --k) {
    for (int iteration = 1;; ++iteration) {
      // Split: the lowest l from which the block up to k is unreduced. The search ends
      // at l = 0 whatever the values, so nothing before w or e is ever read.
      int l = k;
      bool cancel = false;
      for (; l > 0; --l) {
        if (IsNegligible(e[l], anorm)) break;
        if (IsNegligible(w[l - 1], anorm)) {
          cancel = true;
          break;
        }
      }
      if (cancel) {
        // w(l - 1) is negligible: chase e(l) out of the block.
        double c = 0.0;
        double s = 1.0;
        for (int i = l; i <= k; ++i) {
          const double f = s * e[i];
          e[i] = c * e[i];
          // Besides ending the chase early, this keeps h above zero for the divisions below.
          if (IsNegligible(f, anorm)) break;
          const double g = w[i];
          const double h = Hypotenuse(f, g);
          w[i] = h;
          c = g / h;
          s = -f / h;
          RotateColumns(a, l - 1, i, c, s);
        }
      }

      const double z = w[k];
      // A block of one value has converged. Singular values are not negative, so a sign change in
      // w[k] is balanced by negating the matching column of v.
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (int row = 0; row < n; ++row) v(row, k) = -v(row, k);
        }
        break;
      }
      // Tested after convergence, so a value gets at most 29 sweeps and the 30th pass may still
      // accept it.
      if (iteration == kIterationLimit) return false;

      // QR sweep, shifted by the eigenvalue of the trailing 2 x 2 block nearer z.
      double x = w[l];
      double y = w[k - 1];
      double g = e[k - 1];
      double h = e[k];
      double f = ((y - z) * (y + z) + (g - h) * (g + h)) / ((h + h) * y);
      g = Hypotenuse(f, 1.0);
      // g is at least 1 and is added with the sign of f, so the divisor cannot cancel to zero: f =
      // -0.75 gives g = 1.25 and a divisor of -2.
      f = ((x - z) * (x + z) + h * (y / (f + (f >= 0.0 ? g : -g)) - h)) / x;
      double c = 1.0;
      double s = 1.0;
      for (int j = l; j < k; ++j) {
        const int i = j + 1;
        g = e[i];
        y = w[i];
        h = s * g;
        g = c * g;
        double r = Hypotenuse(f, h);
        e[j] = r;
        c = f / r;
        s = h / r;
        f = x * c + g * s;
        g = g * c - x * s;
        h = y * s;
        y = y * c;
        RotateColumns(v, j, i, c, s);
        r = Hypotenuse(f, h);
        w[j] = r;
        // When r is zero, c and s keep the values of the right rotation, since dividing would
        // produce NaN.
        if (r != 0.0) {
          c = f / r;
          s = h / r;
        }
        f = c * g + s * y;
        x = c * y - s * g;
        RotateColumns(a, j, i, c, s);
      }
      // The first step of the sweep used e[l] as scratch, so it is cleared; e[k] and w[k] take the
      // values still carried in f and x for the next convergence test.
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  return true;
}

}  // namespace

bool FltMatrix::SvdDecompose(FltMatrix& matrix, FltArray& w, FltMatrix& v) {
  const int32_t n = matrix.m_cols;
  w.Resize(n, 1);
  v.Resize(n, n);
  if (n <= 0) return false;
  // The off-diagonal of the bidiagonal form; a frame's fits on the stack.
  constexpr int32_t kOnStack = 8;
  // Neither buffer is initialised; Reduce writes each entry before reading it. Eight columns still
  // use the stack, nine the heap.
  double eOnStack[kOnStack];
  std::unique_ptr<double[]> eOnHeap;
  double* e = eOnStack;
  if (n > kOnStack) {
    eOnHeap.reset(new double[static_cast<std::size_t>(n)]);
    e = eOnHeap.get();
  }
  const Square a{matrix.Data(), n};
  const Square vs{v.Data(), n};
  double g = 0.0;
  double anorm = 0.0;
  Reduce(a, w.Data(), e, g, anorm);
  // The order matters: this reads the row vectors that AccumulateLeft then overwrites while
  // turning a into U.
  AccumulateRight(a, vs, e, g);
  AccumulateLeft(a, w.Data());
  return Diagonalise(a, vs, w.Data(), e, anorm);
}

void FltMatrix::SvdSort(FltMatrix& u, FltArray& w, FltMatrix& v) {
  const int32_t n = w.Rows();
  // Selection sort, because it needs at most one column exchange per position: (1, 3, 2) becomes
  // (3, 1, 2), then (3, 2, 1). Values and columns must move together or the product changes.
  for (int32_t i = 0; i + 1 < n; ++i) {
    int32_t largest = i;
    for (int32_t j = i + 1; j < n; ++j)
      if (w[j] > w[largest]) largest = j;
    if (largest == i) continue;
    std::swap(w[i], w[largest]);
    for (int32_t row = 0; row < u.m_rows; ++row) std::swap(u(row, i), u(row, largest));
    for (int32_t row = 0; row < v.m_rows; ++row) std::swap(v(row, i), v(row, largest));
  }
}

bool FltMatrix::Svd(const FltMatrix& a, FltMatrix& u, FltMatrix& w, FltMatrix& v) {
  const int32_t m = a.m_rows;
  const int32_t n = a.m_cols;
  if (m > n) {
    // The transpose has the roles of U and V exchanged.
    FltMatrix wTransposed;
    // Recurses only once, as the transpose has fewer rows than columns.
    const bool converged = Svd(Transposed(a), v, wTransposed, u);
    Transpose(w, wTransposed);
    return converged;
  }
  if (m < n) {
    u = Zeros(n, n);
    // Pads with zero rows to a square. Columns are copied singly because their spacing changes:
    // for 2 x 3, column 1 starts at 2 in a and at 3 in u. Here u must not be a, which is still
    // being read.
    for (int32_t c = 0; c < n; ++c) std::copy_n(a.m_data + a.Index(0, c), m, &u(0, c));
  } else {
    u = a;
  }
  if (n <= 0) return false;

  FltArray values;
  const bool converged = SvdDecompose(u, values, v);
  SvdSort(u, values, v);
  // The padding adds n - m singular values that are zero up to rounding. Sorting has put them
  // last, so the cut has to come after it.
  if (m < n) u = u.GetSubMatrix(m - 1, 0, m - 1);
  w = Zeros(u.m_cols, v.m_rows);
  const int32_t diagonal = std::min(w.m_rows, w.m_cols);
  for (int32_t i = 0; i < diagonal; ++i) w(i, i) = values[i];
  return converged;
}
