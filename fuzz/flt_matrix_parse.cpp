// FltMatrix::Parse on any text, matrix after matrix as a reader of a longer text does.
// Checks: the dimensions describe the storage (every value is touched, so a shorter
// buffer shows), and a matrix that was read is written at precision 17 and read back to
// the same dimensions and bits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ObjectLib/Math/FltMatrix.h"

namespace {

void CheckShape(const FltMatrix& m) {
  const bool empty = m.Rows() <= 0 || m.Cols() <= 0;
  if (empty != (m.Data() == nullptr)) std::abort();
  if (empty) return;
  const std::size_t count = static_cast<std::size_t>(m.Rows()) * static_cast<std::size_t>(m.Cols());
  volatile double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum = sum + m.Data()[i];
}

void CheckRoundTrip(const FltMatrix& m) {
  std::stringstream text;
  text.precision(17);
  FltMatrix::Print(m, text);
  FltMatrix back;
  if (!FltMatrix::Parse(back, text)) std::abort();
  const bool empty = m.Rows() <= 0 || m.Cols() <= 0;
  if (empty) {
    if (back.Rows() != 0 || back.Cols() != 0) std::abort();
    return;
  }
  if (back.Rows() != m.Rows() || back.Cols() != m.Cols()) std::abort();
  const std::size_t bytes = static_cast<std::size_t>(m.Rows()) * static_cast<std::size_t>(m.Cols()) * sizeof(double);
  if (std::memcmp(back.Data(), m.Data(), bytes) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (int i = 0; i < 8 && in.good(); ++i) {
    FltMatrix m;
    const bool read = FltMatrix::Parse(m, in);
    CheckShape(m);
    if (read) CheckRoundTrip(m);
    const auto at = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (at < 0 || static_cast<std::size_t>(at) > size) std::abort();
  }
  return 0;
}
