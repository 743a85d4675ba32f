// VectorArray::Parse on any text. Checks: the dimensions describe the storage, an
// accepted array has four rows with every w exactly 0 or 1, and it is written at
// precision 17 and read back to the same points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "ObjectLib/Math/FltMatrix.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  VectorArray points;
  const bool read = VectorArray::Parse(points, in);
  const std::size_t count = points.Data() == nullptr
                                ? 0
                                : static_cast<std::size_t>(points.Rows()) * static_cast<std::size_t>(points.Cols());
  if ((count == 0) != (points.Data() == nullptr)) std::abort();
  volatile double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum = sum + points.Data()[i];
  if (!read) return 0;

  if (points.Rows() != 4 || points.Cols() <= 0) std::abort();
  for (int32_t i = 0; i < points.Cols(); ++i)
    if (!(points(3, i) == 0.0 || points(3, i) == 1.0)) std::abort();
  std::stringstream text;
  text.precision(17);
  FltMatrix::Print(points, text);
  VectorArray back;
  if (!VectorArray::Parse(back, text)) std::abort();
  if (back.Rows() != 4 || back.Cols() != points.Cols()) std::abort();
  if (std::memcmp(back.Data(), points.Data(), count * sizeof(double)) != 0) std::abort();
  return 0;
}
