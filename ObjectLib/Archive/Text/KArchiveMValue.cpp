#include <string_view>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Archive/Text/TextArchiveNumbers.h"
#include "ObjectLib/Archive/Text/TextArchiveTokens.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Math/FltMatrix.h"

namespace {

constexpr int32_t kNotANumber = 1000111;
constexpr int32_t kNotAMatrix = 1000112;

// One conversion through an int or unsigned, stored in the low bits of the target.
template <class Wide, class T, class Scan>
int32_t Store(const std::string& text, T* value, Scan scan) {
  Wide wide{};
  if (!scan(text.c_str(), wide)) return KSetRootError(kNotANumber);
  *value = static_cast<T>(wide);
  return 0;
}

}  // namespace

int32_t KArchiveM::GetValue(const std::string& text, int8_t* value) { return Store<int>(text, value, TextArchiveNumbers::ScanInt); }
int32_t KArchiveM::GetValue(const std::string& text, uint8_t* value) {
  return Store<unsigned>(text, value, TextArchiveNumbers::ScanUnsigned);
}
int32_t KArchiveM::GetValue(const std::string& text, int16_t* value) { return Store<int>(text, value, TextArchiveNumbers::ScanInt); }
int32_t KArchiveM::GetValue(const std::string& text, uint16_t* value) {
  return Store<unsigned>(text, value, TextArchiveNumbers::ScanUnsigned);
}
int32_t KArchiveM::GetValue(const std::string& text, int32_t* value) { return Store<int>(text, value, TextArchiveNumbers::ScanInt); }
int32_t KArchiveM::GetValue(const std::string& text, uint32_t* value) {
  return Store<unsigned>(text, value, TextArchiveNumbers::ScanUnsigned);
}
int32_t KArchiveM::GetValue(const std::string& text, float* value) { return Store<float>(text, value, TextArchiveNumbers::ScanFloat); }

int32_t KArchiveM::GetValue(const std::string& text, FltMatrix* matrix) {
  const int32_t count = TextArchiveTokens::Count(text, TextArchiveTokens::kValueCuts);
  if (count == 0) {
    matrix->Resize(0, 0);
    return 0;
  }
  // Every value piece lies in a row piece, so there is at least one row.
  const int32_t rows = TextArchiveTokens::Count(text, TextArchiveTokens::kRowCuts);
  if (rows == 0 || count % rows != 0) return KSetRootError(kNotAMatrix);
  const int32_t columns = count / rows;
  matrix->Resize(rows, columns);
  TextArchiveTokens::Cutter values(text, TextArchiveTokens::kValueCuts);
  std::string_view piece;
  for (int32_t k = 0; values.Next(piece); ++k) (*matrix)(k / columns, k % columns) = TextArchiveNumbers::ToDouble(std::string(piece).c_str());
  // A row or a column exchanges its counts with its data as they are; the transpose
  // of any other matrix moves its values.
  if (text.back() == '\'') FltMatrix::Transpose(*matrix, *matrix);
  return 0;
}
