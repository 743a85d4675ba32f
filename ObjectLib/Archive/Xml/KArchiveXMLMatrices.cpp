// Matrices of the XML archive: a typed matrix is an element holding one TEXT value per
// row (row0, row1, ...), whose values are right-aligned in 20 characters and joined by
// "; "; the stored element says nothing of the matrix's shape, which the reader brings.
// A FltMatrix is one TEXT value holding its matrix text.
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/Archive/Xml/KXmlValueText.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Math/FltMatrix.h"

namespace {

constexpr char kMatrixTag[] = "MATRIX";
constexpr size_t kFieldWidth = 20;
constexpr char kSeparator[] = "; ";
// One more significant digit than a DOUBLE value element holds.
constexpr int kRowDoubleDigits = 16;
constexpr int kFltMatrixDigits = 15;

std::string RowTag(int32_t index) { return "row" + std::to_string(index); }

// The written form of one value: numbers as in a value element (DOUBLE with one more
// digit), CHAR and UCHAR as the byte itself, TEXT as it is.
template <class T>
std::string Form(const T& value) {
  return KXmlValueText::Format(value);
}
std::string Form(double value) { return KXmlValueText::Format(value, kRowDoubleDigits); }
// A zero byte cannot stand in XML text and would end the row there, losing the values
// after it: it becomes a blank field, which the reader passes over as it does a blank.
std::string Form(char byte) { return byte == '\0' ? std::string() : std::string(1, byte); }
std::string Form(int8_t value) { return Form(static_cast<char>(value)); }
std::string Form(uint8_t value) { return Form(static_cast<char>(value)); }

template <class T>
std::vector<std::string> RowTexts(const T* values, int32_t columns, int32_t rows) {
  std::vector<std::string> texts(static_cast<size_t>(rows));
  for (int32_t r = 0; r < rows; ++r) {
    std::string& text = texts[static_cast<size_t>(r)];
    for (int32_t c = 0; c < columns; ++c) {
      const std::string form = Form(values[static_cast<int64_t>(r) * columns + c]);
      if (c > 0) text += kSeparator;
      if (form.size() < kFieldWidth) text.append(kFieldWidth - form.size(), ' ');
      text += form;
    }
  }
  return texts;
}

// A numeric token sets its element unless it is empty; a CHAR token gives its first
// character; a TEXT token loses its leading spaces.
template <class T>
void Store(const std::string& token, T& element) {
  if (!token.empty()) element = KXmlValueText::Parse<T>(token);
}
void Store(const std::string& token, int8_t& element) {
  if (!token.empty()) element = static_cast<int8_t>(token[0]);
}
void Store(const std::string& token, std::string& element) {
  const size_t first = token.find_first_not_of(' ');
  element = first == std::string::npos ? std::string() : token.substr(first);
}

bool ValidShape(int32_t columns, int32_t size) { return columns > 0 && size >= 0 && size % columns == 0; }

}  // namespace

int32_t KArchiveXML::WriteRows(const std::string& tag, bool unnamed, const std::vector<std::string>& rows) {
  PlaceElement(tag, std::string(), unnamed);
  const Inside inside(*this);
  for (size_t r = 0; r < rows.size(); ++r)
    if (Write(RowTag(static_cast<int32_t>(r)), rows[r]) != 0) return KSetError(1118);
  return 0;
}

template <class T>
int32_t KArchiveXML::WriteMatrixOf(const std::string& name, const T* values, int32_t columns, int32_t size) {
  // Columns below 1 would divide by zero; a negative size has no rows to write.
  if (!ValidShape(columns, size)) return KSetRootError(1119);
  const std::vector<std::string> rows = RowTexts(values, columns, size / columns);
  const std::string tag = name.empty() ? std::string(kMatrixTag) : name;
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  if (WriteRows(tag, name.empty(), rows) != 0) return KSetError(1118);
  return 0;
}

int32_t KArchiveXML::ReadRows(const std::string& name, bool hasBuffer, int32_t columns, int32_t size, bool text,
                              const std::function<void(int64_t index, const std::string& token)>& store) {
  if (!ValidShape(columns, size)) return KSetRootError(1136);
  StartSearch();
  if (!FindElement(name, name.empty() ? std::string(kMatrixTag) : name)) return KSetRootError(1138);
  if (!hasBuffer) return KSetRootError(1137);
  const Inside inside(*this);
  for (int32_t r = 0; r < size / columns; ++r) {
    std::string row;
    if (Read(RowTag(r), &row) != 0) return KSetError(1135);
    if (!text) std::erase(row, ' ');
    // A row shorter than the matrix starts again from its first value.
    size_t start = 0;
    for (int32_t c = 0; c < columns; ++c) {
      const size_t end = row.find(';', start);
      store(static_cast<int64_t>(r) * columns + c, row.substr(start, end == std::string::npos ? end : end - start));
      start = end == std::string::npos ? 0 : end + 1;
    }
  }
  return 0;
}

template <class T>
int32_t KArchiveXML::ReadMatrixOf(const std::string& name, T* buffer, int32_t columns, int32_t size) {
  constexpr bool kText = std::is_same_v<T, std::string>;
  return ReadRows(name, buffer != nullptr, columns, size, kText,
                  [buffer](int64_t index, const std::string& token) { Store(token, buffer[index]); });
}

#define KARCHIVEXML_WRITE_MATRIX(T)                                                                  \
  int32_t KArchiveXML::WriteMatrix(std::string name, const T* values, int32_t columns, int32_t size) { \
    return WriteMatrixOf(name, values, columns, size);                                               \
  }
KARCHIVEXML_WRITE_MATRIX(KULong)
KARCHIVEXML_WRITE_MATRIX(uint32_t)
KARCHIVEXML_WRITE_MATRIX(uint16_t)
KARCHIVEXML_WRITE_MATRIX(uint8_t)
KARCHIVEXML_WRITE_MATRIX(std::string)
KARCHIVEXML_WRITE_MATRIX(double)
KARCHIVEXML_WRITE_MATRIX(float)
KARCHIVEXML_WRITE_MATRIX(KLong)
KARCHIVEXML_WRITE_MATRIX(int32_t)
KARCHIVEXML_WRITE_MATRIX(int16_t)
KARCHIVEXML_WRITE_MATRIX(int8_t)
#undef KARCHIVEXML_WRITE_MATRIX

#define KARCHIVEXML_READ_MATRIX(T)                                                            \
  int32_t KArchiveXML::ReadMatrix(std::string name, T* buffer, int32_t columns, int32_t size) { \
    return ReadMatrixOf(name, buffer, columns, size);                                         \
  }
KARCHIVEXML_READ_MATRIX(KULong)
KARCHIVEXML_READ_MATRIX(uint32_t)
KARCHIVEXML_READ_MATRIX(uint16_t)
KARCHIVEXML_READ_MATRIX(std::string)
KARCHIVEXML_READ_MATRIX(double)
KARCHIVEXML_READ_MATRIX(float)
KARCHIVEXML_READ_MATRIX(KLong)
KARCHIVEXML_READ_MATRIX(int32_t)
KARCHIVEXML_READ_MATRIX(int16_t)
KARCHIVEXML_READ_MATRIX(int8_t)
#undef KARCHIVEXML_READ_MATRIX

int32_t KArchiveXML::WriteObject(std::string name, const FltMatrix* matrix) {
  std::ostringstream text;
  text.precision(kFltMatrixDigits);
  FltMatrix::Print(*matrix, text);
  return Write(name, text.str());
}

int32_t KArchiveXML::ReadObject(std::string name, FltMatrix* matrix) {
  std::string text;
  if (const int32_t result = Read(name, &text)) return result;
  std::istringstream in(text);
  if (!FltMatrix::Parse(*matrix, in)) return KSetRootError(1146);
  return 0;
}
