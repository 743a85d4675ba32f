/*
 * Reads named values back from statement text. A lookup rewinds the stream, finds the name and
 * cuts out its value as text with a kind; the typed reads check that kind, split a bracketed text
 * into pieces and convert them. No read depends on the one before it, but the stream must be
 * seekable. A failure is put on the error chain where it is found, and the levels above add their
 * own codes.
 */
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/Archive/Text/TextArchiveNumbers.h"
#include "ObjectLib/Archive/Text/TextArchiveTokens.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Math/FltMatrix.h"
#include "ObjectLib/Text/KStreamToken.h"

namespace {

// kValueTextFailed, kLookupFailed, kConversionFailed, kArrayLookupFailed and kArrayFirstElement
// are set on top of a failure from below; the other codes start a chain.
constexpr int32_t kNoInputStream = 1000126;
constexpr int32_t kNotFound = 1000107;
constexpr int32_t kNoEquals = 1000106;
constexpr int32_t kUnfinished = 1000128;
constexpr int32_t kValueTextFailed = 1000104;
constexpr int32_t kLookupFailed = 1000108;
constexpr int32_t kTypeMismatch = 1000109;
constexpr int32_t kConversionFailed = 1000110;
constexpr int32_t kArrayLookupFailed = 1000113;
constexpr int32_t kArrayTypeMismatch = 1000114;
constexpr int32_t kArraySize = 1000115;
constexpr int32_t kArrayFirstElement = 1000116;
constexpr int32_t kMatrixSize = 1000119;
constexpr int32_t kMatrixShape = 1000120;
constexpr int32_t kMatrixColumns = 1000121;

// ReadValueString puts the mark directly behind the closing bracket and nothing after it, so the
// last character decides.
bool Transposed(const std::string& text) { return !text.empty() && text.back() == '\''; }

}  // namespace

void KArchiveM::SelectInputStream(std::istream* stream) { m_input = stream; }

bool KArchiveM::IsBlankText(const char* text) {
  if (text == nullptr) return false;
  for (; *text != '\0'; ++text)
    if (!TextArchiveTokens::IsSpace(*text)) return false;
  return true;
}

int32_t KArchiveM::GetValueString(std::string name, std::string& valueText, int32_t& kind) {
  if (m_input == nullptr) return KSetRootError(kNoInputStream);
  std::istream& in = *m_input;
  // An earlier read may have left the stream failed at its end, and seekg does nothing while the
  // fail state stands.
  in.clear();
  in.seekg(0);
  // A statement counts only where its name begins a line; the rest of every other
  // line is passed over.
  const KStreamToken token(name.c_str(), 1);
  // The first matching line wins, and a prefix is enough: "Gain" stops at an earlier line
  // "GainOffset = 2;". A name that begins another one has to stand before it.
  bool found = false;
  while (in.good() && !found) {
    token.Match(in);
    found = in.good();
    if (!found) {
      // A mismatch leaves the stream failed, and ignore passes over nothing until that is cleared.
      // At the end of the input ignore sets the end state, which ends the loop.
      in.clear();
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
  }
  if (!found) {
    in.clear();
    return KSetRootError(kNotFound);
  }
  static const KStreamToken kEquals("=", 1);
  kEquals.Find(in);
  if (!in.good()) {
    in.clear();
    return KSetRootError(kNoEquals);
  }
  if (ReadValueString(valueText, kind) != 0) return KSetError(kValueTextFailed);
  return 0;
}

int32_t KArchiveM::ReadValueString(std::string& valueText, int32_t& kind) {
  std::istream& in = *m_input;
  valueText.clear();
  SkipWhiteSpace(in);
  if (in.peek() != '[') {
    // The end of the input ends a plain value too.
    std::getline(in, valueText);
    // The closing ";" stays in the text; number conversion stops at it, so "12;" gives 12. One "'"
    // anywhere in the line makes the value quoted.
    kind = valueText.find('\'') == std::string::npos ? kPlain : kQuoted;
    return 0;
  }
  valueText.push_back(static_cast<char>(in.get()));
  std::string line;
  for (;;) {
    std::getline(in, line);
    // Also a last line without its line feed: the value was not finished.
    if (!in.good()) return KSetRootError(kUnfinished);
    const std::size_t close = line.find(']');
    if (close == std::string::npos) {
      valueText += line;
      // The blank keeps the last number of one line apart from the first of the next: the lines "[
      // 1", "2" and "]'" become "[ 1 2 ]'".
      valueText.push_back(' ');
      continue;
    }
    valueText.append(line, 0, close + 1);
    // Two transpositions cancel out, so only an odd number of marks leaves one in the text. The
    // rest of the line, such as ";", is dropped.
    std::size_t marks = 0;
    while (close + 1 + marks < line.size() && line[close + 1 + marks] == '\'') ++marks;
    if (marks % 2 != 0) valueText.push_back('\'');
    kind = kBracketed;
    return 0;
  }
}

// LONG, ULONG and DOUBLE convert like strtol, strtoul and strtod and cannot fail; the
// other types like sscanf.
template <class T>
int32_t KArchiveM::Convert(const std::string& text, T* value) {
  // The choice has to be made at compile time: GetValue has no overload for KLong, KULong or
  // double, and the branches not taken are never instantiated.
  if constexpr (std::is_same_v<T, KLong>) {
    *value = static_cast<KLong>(TextArchiveNumbers::ToLong(text.c_str()));
  } else if constexpr (std::is_same_v<T, KULong>) {
    *value = static_cast<KULong>(TextArchiveNumbers::ToULong(text.c_str()));
  } else if constexpr (std::is_same_v<T, double>) {
    *value = TextArchiveNumbers::ToDouble(text.c_str());
  } else {
    return GetValue(text, value);
  }
  return 0;
}

template <class T>
int32_t KArchiveM::ReadNumber(const std::string& name, T* value) {
  std::string text;
  int32_t kind = kPlain;
  if (GetValueString(name, text, kind) != 0) return KSetError(kLookupFailed);
  if (kind != kPlain) return KSetRootError(kTypeMismatch);
  // Converted into a local first, so that a failure leaves the caller's variable alone.
  T converted{};
  if (Convert(text, &converted) != 0) return KSetError(kConversionFailed);
  *value = converted;
  return 0;
}

int32_t KArchiveM::Read(std::string name, std::string* value) {
  std::string text;
  int32_t kind = kPlain;
  if (GetValueString(name, text, kind) != 0) return KSetError(kLookupFailed);
  if (kind != kQuoted) return KSetRootError(kTypeMismatch);
  // The opening "'" is the first one outside a comment; the text runs to the next "'"
  // or to the end of the value text.
  std::istringstream in(text);
  static const KStreamToken kQuote("'", 1);
  kQuote.Find(in);
  std::string read;
  // When no opening mark is found the stream is no longer good; the caller then gets an empty text
  // and the answer 0.
  if (in.good()) std::getline(in, read, '\'');
  *value = std::move(read);
  return 0;
}

template <class T>
int32_t KArchiveM::ReadList(const std::string& name, T* buffer, int32_t size) {
  std::string text;
  int32_t kind = kPlain;
  if (GetValueString(name, text, kind) != 0) return KSetError(kArrayLookupFailed);
  if (kind != kBracketed) return KSetRootError(kArrayTypeMismatch);
  // This check is what protects the buffer: the loop below has no bound of its own and relies on
  // the cutter delivering as many pieces as were counted with the same cuts.
  if (TextArchiveTokens::Count(text, TextArchiveTokens::kValueCuts) != size) return KSetRootError(kArraySize);
  TextArchiveTokens::Cutter values(text, TextArchiveTokens::kValueCuts);
  std::string_view piece;
  for (int32_t i = 0; values.Next(piece); ++i) {
    // A piece is a view without a terminating zero, while the conversions work on C strings, hence
    // the copy.
    if (Convert(std::string(piece), &buffer[i]) != 0) return KSetError(i == 0 ? kArrayFirstElement : kConversionFailed);
  }
  return 0;
}

template <class T>
int32_t KArchiveM::ReadRows(const std::string& name, T* buffer, int32_t columns, int32_t size) {
  std::string text;
  int32_t kind = kPlain;
  if (GetValueString(name, text, kind) != 0) return KSetError(kArrayLookupFailed);
  if (kind != kBracketed) return KSetRootError(kArrayTypeMismatch);
  const int32_t count = TextArchiveTokens::Count(text, TextArchiveTokens::kValueCuts);
  if (count != size) return KSetRootError(kMatrixSize);
  // Brackets without a value have no rows to divide by: no matrix either.
  const int32_t rows = TextArchiveTokens::Count(text, TextArchiveTokens::kRowCuts);
  if (count == 0 || rows == 0 || count % rows != 0) return KSetRootError(kMatrixShape);
  const int32_t textColumns = count / rows;
  const bool transposed = Transposed(text);
  // The caller states the columns of the matrix it wants, after transposition. For "[1 2 3;4 5
  // 6]'" there are 6 values in 2 rows of 3, so `columns` must be 2.
  if (columns != (transposed ? rows : textColumns)) return KSetRootError(kMatrixColumns);
  TextArchiveTokens::Cutter values(text, TextArchiveTokens::kValueCuts);
  std::string_view piece;
  for (int32_t i = 0; values.Next(piece); ++i) {
    if (Convert(std::string(piece), &buffer[i]) != 0) return KSetError(kConversionFailed);
  }
  if (transposed) {
    // The copy is needed because the values are rearranged over the places they are read from.
    // With 2 rows of 3, the values 1 2 3 4 5 6 become 1 4 2 5 3 6; the second one comes from index
    // 1 * 3 + 0.
    const std::vector<T> read(buffer, buffer + count);
    for (int32_t i = 0; i < count; ++i) buffer[i] = read[static_cast<std::size_t>((i % rows) * textColumns + i / rows)];
  }
  return 0;
}

int32_t KArchiveM::ReadObject(std::string name, FltMatrix* matrix) {
  std::string text;
  int32_t kind = kPlain;
  if (GetValueString(name, text, kind) != 0) return KSetError(kLookupFailed);
  if (kind == kQuoted) return KSetRootError(kTypeMismatch);
  if (kind == kPlain) {
    double value = 0.0;
    // The result can be ignored because a DOUBLE conversion cannot fail; a text without a number
    // gives a 1 x 1 matrix holding 0.
    Convert(text, &value);
    matrix->Resize(1, 1);
    (*matrix)(0, 0) = value;
    return 0;
  }
  if (GetValue(text, matrix) != 0) return KSetError(kConversionFailed);
  return 0;
}

// Defines the public reads of one type over the private templates, which are instantiated here
// because their bodies are in this source. std::string is left out: its Read is written separately
// and its buffer forms are refused.
#define KARCHIVEM_READ_FAMILY(T)                                                                         \
  int32_t KArchiveM::ReadMatrix(std::string name, T* buffer, int32_t columns, int32_t size) {           \
    return ReadRows(name, buffer, columns, size);                                                        \
  }                                                                                                      \
  int32_t KArchiveM::ReadFixedArray(std::string name, T* buffer, int32_t size) {                        \
    return ReadList(name, buffer, size);                                                                 \
  }                                                                                                      \
  int32_t KArchiveM::Read(std::string name, T* value) { return ReadNumber(name, value); }
KARCHIVEM_READ_FAMILY(KULong)
KARCHIVEM_READ_FAMILY(uint32_t)
KARCHIVEM_READ_FAMILY(uint16_t)
KARCHIVEM_READ_FAMILY(uint8_t)
KARCHIVEM_READ_FAMILY(double)
KARCHIVEM_READ_FAMILY(float)
KARCHIVEM_READ_FAMILY(KLong)
KARCHIVEM_READ_FAMILY(int32_t)
KARCHIVEM_READ_FAMILY(int16_t)
KARCHIVEM_READ_FAMILY(int8_t)
#undef KARCHIVEM_READ_FAMILY

int32_t KArchiveM::ReadMatrix(std::string, std::string*, int32_t, int32_t) { return NotSupported(); }
int32_t KArchiveM::ReadFixedArray(std::string, std::string*, int32_t) { return NotSupported(); }
// The two array forms answer 0 with the objects left as they were, so the code does not show that
// nothing was read; the single-object forms refuse.
int32_t KArchiveM::ReadObject(std::string, KAnyObject*, int32_t, int32_t) { return 0; }
int32_t KArchiveM::ReadObject(std::string, KAnyObject**, int32_t) { return 0; }
int32_t KArchiveM::ReadObject(std::string, KAnyObject**) { return NotSupported(); }
int32_t KArchiveM::ReadObject(std::string, KAnyObject&) { return NotSupported(); }
int32_t KArchiveM::ReadObject(std::string, KAnyObject*&) { return NotSupported(); }
