/*
 * Turns values, lists and matrices into text statements of the form "name = value;" on a selected
 * stream. The stamped public overloads lead to WriteNumber, WriteList or PutRows, which open a
 * statement with BeginStatement and close it with EndStatement. Lists and matrices send each
 * element back through WriteNumber with an empty name, which leaves out the name, the semicolon
 * and the line break. SelectOutputStream has to come first, since the writers report an error
 * while m_output is null. The names already written to the stream are shared by all statement
 * kinds, so a list cannot reuse the name of a number.
 */
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ObjectLib/Archive/Text/KArchiveM.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Math/FltMatrix.h"

namespace {

constexpr int32_t kNoOutputStream = 1000125;
constexpr int32_t kValueWrittenTwice = 1000122;
constexpr int32_t kArrayWrittenTwice = 1000123;
constexpr int32_t kMatrixWrittenTwice = 1000124;
constexpr int32_t kSizeNotRows = 1000101;
constexpr int32_t kNoTexts = 1000133;
constexpr int32_t kElementFailed = 1000100;

// Room for any 32-bit integer in a field of 10 characters.
constexpr std::size_t kIntegerRoom = 16;

// Pads on the left, so the text ends at the right edge of the field. A text longer than the width
// is written whole, never cut.
void PutField(std::ostream& out, const char* first, const char* last, std::size_t width) {
  const auto length = static_cast<std::size_t>(last - first);
  for (std::size_t i = length; i < width; ++i) out.put(' ');
  out.write(first, static_cast<std::streamsize>(length));
}

// "%d" and "%u", or "%10ld" and "%10lu" of the 32-bit value for a width of 10.
template <class Integer>
void PutInteger(std::ostream& out, Integer value, std::size_t width = 0) {
  // The longest 32-bit text, "-2147483648", takes 11 characters, so the conversion cannot run out
  // of room. It adds no terminating zero, hence the end pointer passed on.
  char digits[kIntegerRoom];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  PutField(out, digits, result.ptr, width);
}

}  // namespace

KArchiveM::KArchiveM() : KArchive(std::string()) {}

KArchiveM::~KArchiveM() = default;

const std::string& KArchiveM::GetTypeName() const {
  static const std::string name("M");
  return name;
}

// The stream is kept by address and must live as long as writing goes on. Clearing the names lets
// a new stream use them again; selecting the same stream once more also forgets what it already
// holds.
void KArchiveM::SelectOutputStream(std::ostream* stream) {
  m_output = stream;
  m_writtenNames.clear();
}

// Flushes the stream as well as ending the line. There is no null check, so callers test m_output
// beforehand.
void KArchiveM::LineBreak() { *m_output << std::endl; }

// Claims the name before its value is written, so a statement that fails later still occupies it.
// A second "a" gives false with nothing put on the stream, while an empty name marks an element
// inside a list or matrix and always passes.
bool KArchiveM::BeginStatement(const std::string& name) {
  if (name.empty()) return true;
  if (std::find(m_writtenNames.begin(), m_writtenNames.end(), name) != m_writtenNames.end()) return false;
  m_writtenNames.push_back(name);
  *m_output << name << " = ";
  return true;
}

void KArchiveM::EndStatement(const std::string& name) {
  if (name.empty()) return;
  m_output->put(';');
  LineBreak();
}

// "%.*f" as the C library writes it in the "C" locale ("inf", "-nan" included). The
// fixed-point text of a double can run to some 310 digits before the point; a value
// that long is written whole from a buffer of its own size.
void KArchiveM::PutFixed(double value) {
  char buffer[200];
  std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, m_precision);
  if (result.ec == std::errc()) {
    m_output->write(buffer, result.ptr - buffer);
    return;
  }
  // The largest double has 309 digits before the point, so 512 characters plus the precision also
  // hold the sign and the point. With a precision of 6, 1e250 needs 258 characters, misses the
  // first buffer and is written from here.
  std::string whole(512 + static_cast<std::size_t>(m_precision), '\0');
  result = std::to_chars(whole.data(), whole.data() + whole.size(), value, std::chars_format::fixed, m_precision);
  m_output->write(whole.data(), result.ptr - whole.data());
}

template <class T>
int32_t KArchiveM::WriteNumber(const std::string& name, T value) {
  if (m_output == nullptr) return KSetRootError(kNoOutputStream);
  if (!BeginStatement(name)) return KSetRootError(kValueWrittenTwice);
  std::ostream& out = *m_output;
  if constexpr (std::is_same_v<T, std::string>) {
    out.put('\'');
    out << value;
    out.put('\'');
  } else if constexpr (std::is_floating_point_v<T>) {
    // Widening a float is exact, so the digits show the value it really holds: 0.1f at a precision
    // of 10 comes out as 0.1000000015.
    PutFixed(static_cast<double>(value));
  } else if constexpr (std::is_same_v<T, KLong> || std::is_same_v<T, KULong>) {
    // These two types are enumerations, unwrapped to their integer and right-aligned: 42 is
    // written as eight spaces and "42".
    PutInteger(out, static_cast<std::underlying_type_t<T>>(value), 10);
  } else if constexpr (std::is_signed_v<T>) {
    // Widening makes an int8_t of 65 come out as "65" and not as the character "A".
    PutInteger(out, static_cast<int32_t>(value));
  } else {
    PutInteger(out, static_cast<uint32_t>(value));
  }
  EndStatement(name);
  return 0;
}

// Writes one element per line between "[ " and the closing bracket. Numbers 1 and 2 named "v" give
// the lines "v = [ ", "1", "2" and "]';", while texts close with a plain "]".
template <class T>
int32_t KArchiveM::WriteList(const std::string& name, const T* values, int32_t count) {
  if (m_output == nullptr) return KSetRootError(kNoOutputStream);
  constexpr bool kTexts = std::is_same_v<T, std::string>;
  std::vector<std::string> padded;
  if constexpr (kTexts) {
    std::size_t longest = 0;
    for (int32_t i = 0; i < count; ++i) longest = std::max(longest, values[i].size());
    // Tested before BeginStatement, so a refused list of texts leaves the stream untouched and its
    // name free. A numeric list has no such test and is written with empty brackets when count is
    // 0.
    if (count < 1 || longest == 0) return KSetRootError(kNoTexts);
    padded.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      padded.push_back(values[i]);
      // Trailing spaces bring the texts to one length: "ab" and "c" are written as 'ab' and 'c '.
      padded.back().resize(longest, ' ');
    }
  }
  if (!BeginStatement(name)) return KSetRootError(kArrayWrittenTwice);
  *m_output << "[ ";
  LineBreak();
  for (int32_t i = 0; i < count; ++i) {
    int32_t result = 0;
    if constexpr (kTexts)
      result = WriteNumber(std::string(), padded[static_cast<std::size_t>(i)]);
    else
      result = WriteNumber(std::string(), values[i]);
    if (result != 0) return KSetError(kElementFailed);
    LineBreak();
  }
  *m_output << (kTexts ? "]" : "]'");
  EndStatement(name);
  return 0;
}

// A matrix of rows x columns, element(r, c) written by the scalar Write of its type.
template <class Element>
int32_t KArchiveM::PutRows(const std::string& name, int32_t rows, int32_t columns, int32_t duplicateCode,
                           Element element) {
  // The callers have already checked the stream. They pass their own duplicate code, so the same
  // loop can report a repeated name differently for arrays of values and for matrix objects.
  if (!BeginStatement(name)) return KSetRootError(duplicateCode);
  *m_output << "[ ";
  LineBreak();
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c) {
      if (WriteNumber(std::string(), element(r, c)) != 0) return KSetError(kElementFailed);
      m_output->put(' ');
    }
    m_output->put(';');
    LineBreak();
  }
  m_output->put(']');
  EndStatement(name);
  return 0;
}

// Takes size as the number of all elements, stored row by row. With 3 columns, a size of 6 gives 2
// rows and element (1, 1) is values[4]; a size of 7 is refused, and a size of 0 writes empty
// brackets.
template <class T>
int32_t KArchiveM::WriteRows(const std::string& name, const T* values, int32_t columns, int32_t size) {
  if (m_output == nullptr) return KSetRootError(kNoOutputStream);
  // No row count follows from columns of 0 or less; such a call writes nothing.
  if (columns <= 0 || size % columns != 0) return KSetRootError(kSizeNotRows);
  return PutRows(name, size / columns, columns, kMatrixWrittenTwice,
                 [&](int32_t r, int32_t c) { return values[static_cast<std::size_t>(r) * columns + c]; });
}

// Elements are fetched through the matrix's own (row, column) access, so its storage order does
// not matter here. The pointer is used unchecked and must not be null.
int32_t KArchiveM::WriteObject(std::string name, const FltMatrix* matrix) {
  if (m_output == nullptr) return KSetRootError(kNoOutputStream);
  return PutRows(name, matrix->Rows(), matrix->Cols(), kValueWrittenTwice,
                 [&](int32_t r, int32_t c) { return (*matrix)(r, c); });
}

// Stamps the single-value and list overloads for one type. The move spares a copy for std::string
// and changes nothing for the numeric types.
#define KARCHIVEM_WRITE_FAMILY(T)                                                                    \
  int32_t KArchiveM::Write(std::string name, T value) { return WriteNumber(name, std::move(value)); } \
  int32_t KArchiveM::WriteArray(std::string name, const T* values, int32_t count) {                  \
    return WriteList(name, values, count);                                                           \
  }
KARCHIVEM_WRITE_FAMILY(KULong)
KARCHIVEM_WRITE_FAMILY(uint32_t)
KARCHIVEM_WRITE_FAMILY(uint16_t)
KARCHIVEM_WRITE_FAMILY(uint8_t)
KARCHIVEM_WRITE_FAMILY(std::string)
KARCHIVEM_WRITE_FAMILY(double)
KARCHIVEM_WRITE_FAMILY(float)
KARCHIVEM_WRITE_FAMILY(KLong)
KARCHIVEM_WRITE_FAMILY(int32_t)
KARCHIVEM_WRITE_FAMILY(int16_t)
KARCHIVEM_WRITE_FAMILY(int8_t)
#undef KARCHIVEM_WRITE_FAMILY

#define KARCHIVEM_WRITE_MATRIX(T)                                                         \
  int32_t KArchiveM::WriteMatrix(std::string name, const T* values, int32_t columns, int32_t size) { \
    return WriteRows(name, values, columns, size);                                        \
  }
KARCHIVEM_WRITE_MATRIX(KULong)
KARCHIVEM_WRITE_MATRIX(uint32_t)
KARCHIVEM_WRITE_MATRIX(uint16_t)
KARCHIVEM_WRITE_MATRIX(uint8_t)
KARCHIVEM_WRITE_MATRIX(double)
KARCHIVEM_WRITE_MATRIX(float)
KARCHIVEM_WRITE_MATRIX(KLong)
KARCHIVEM_WRITE_MATRIX(int32_t)
KARCHIVEM_WRITE_MATRIX(int16_t)
KARCHIVEM_WRITE_MATRIX(int8_t)
#undef KARCHIVEM_WRITE_MATRIX

int32_t KArchiveM::WriteMatrix(std::string, const std::string*, int32_t, int32_t) { return NotSupported(); }
// Object overloads ignore their arguments and hand back the result of NotSupported without
// touching the stream or the written names.
int32_t KArchiveM::WriteObject(std::string, KAnyObject*, int32_t, int32_t) { return NotSupported(); }
int32_t KArchiveM::WriteObject(std::string, KAnyObject**, int32_t) { return NotSupported(); }
int32_t KArchiveM::WriteObject(std::string, KAnyObject**) { return NotSupported(); }
int32_t KArchiveM::WriteObject(std::string, KAnyObject&) { return NotSupported(); }
int32_t KArchiveM::WriteObject(std::string, KAnyObject*) { return NotSupported(); }
