// Value arrays of the XML archive: an element holding one scalar value element per
// value, cell0, cell1, ... Cells are read by tag, so their order in the document does not
// matter, but every child counts towards the number of values stored.
#include <string>

#include "ObjectLib/Archive/Xml/KArchiveXML.h"
#include "ObjectLib/KErrorSite.h"

namespace {

constexpr char kArrayTag[] = "ARRAY";

std::string CellTag(int32_t index) { return "cell" + std::to_string(index); }

}  // namespace

// A count of zero or less still places the element and writes no cells, so the stored array is
// empty.
template <class T>
int32_t KArchiveXML::WriteArrayOf(const std::string& name, const T* values, int32_t count) {
  const std::string tag = name.empty() ? std::string(kArrayTag) : name;
  if (!CreateXmlTag(tag)) return KSetRootError(1144);
  // The empty text drops the cells of an element being rewritten. Storing 3 values over an old
  // array of 5 must leave 3 children, because the reads take the child count as the array's size.
  PlaceElement(tag, std::string(), name.empty());
  // Inside enters the current child, so it has to follow PlaceElement; its destructor also steps
  // back out when a cell fails.
  const Inside inside(*this);
  for (int32_t i = 0; i < count; ++i)
    if (Write(CellTag(i), values[i]) != 0) return KSetError(1116);
  return 0;
}

bool KArchiveXML::FindArray(const std::string& name) {
  StartSearch();
  return FindElement(name, name.empty() ? std::string(kArrayTag) : name);
}

// Call this only straight after FindArray, whose match is the child entered here. Values read
// before a failing cell stay in the caller's memory.
template <class T>
bool KArchiveXML::ReadValueCells(T* values, int32_t count) {
  const Inside inside(*this);
  for (int32_t i = 0; i < count; ++i)
    if (Read(CellTag(i), &values[i]) != 0) return false;
  return true;
}

template <class T>
int32_t KArchiveXML::ReadFixedArrayOf(const std::string& name, T* buffer, int32_t size) {
  if (!FindArray(name)) return KSetRootError(1141);
  // Compared before the buffer is checked, so 3 stored cells with size 4 and a null buffer give
  // 1111, not 1110.
  if (CountChildElements() != size) return KSetRootError(1111);
  if (buffer == nullptr) return KSetRootError(1110);
  if (!ReadValueCells(buffer, size)) return KSetError(1109);
  return 0;
}

template <class T>
int32_t KArchiveXML::ReadArrayOf(const std::string& name, T*& array, int32_t* count) {
  if (!FindArray(name)) return KSetRootError(1142);
  const int32_t stored = CountChildElements();
  // With no children, array and count stay untouched: a null array then gives 1143, a non-null one
  // returns 0.
  if (stored > 0) {
    delete[] array;
    // Cleared first so that a throwing new leaves the caller no dangling pointer.
    array = nullptr;
    // The parentheses zero the numbers, so values after a failed cell are defined. With 4 children
    // and cell2 missing, the result is 1128, count is 4 and array[3] is 0.
    array = new T[static_cast<size_t>(stored)]();
    *count = stored;
  }
  if (array == nullptr) return KSetRootError(1143);
  if (!ReadValueCells(array, stored)) return KSetError(1128);
  return 0;
}

// Virtual functions cannot be templates, so each type gets its own override that forwards to the
// shared one.
#define KARCHIVEXML_WRITE_ARRAY(T)                                                   \
  int32_t KArchiveXML::WriteArray(std::string name, const T* values, int32_t count) { \
    return WriteArrayOf(name, values, count);                                        \
  }
// These lists must match the header's: uint8_t has ReadArray but no ReadFixedArray.
KARCHIVEXML_WRITE_ARRAY(KULong)
KARCHIVEXML_WRITE_ARRAY(uint32_t)
KARCHIVEXML_WRITE_ARRAY(uint16_t)
KARCHIVEXML_WRITE_ARRAY(uint8_t)
KARCHIVEXML_WRITE_ARRAY(std::string)
KARCHIVEXML_WRITE_ARRAY(double)
KARCHIVEXML_WRITE_ARRAY(float)
KARCHIVEXML_WRITE_ARRAY(KLong)
KARCHIVEXML_WRITE_ARRAY(int32_t)
KARCHIVEXML_WRITE_ARRAY(int16_t)
KARCHIVEXML_WRITE_ARRAY(int8_t)
#undef KARCHIVEXML_WRITE_ARRAY

#define KARCHIVEXML_READ_ARRAY(T)                                                    \
  int32_t KArchiveXML::ReadArray(std::string name, T*& array, int32_t* count) {      \
    return ReadArrayOf(name, array, count);                                          \
  }
#define KARCHIVEXML_READ_ARRAYS(T)                                                   \
  KARCHIVEXML_READ_ARRAY(T)                                                          \
  int32_t KArchiveXML::ReadFixedArray(std::string name, T* buffer, int32_t size) {   \
    return ReadFixedArrayOf(name, buffer, size);                                     \
  }
KARCHIVEXML_READ_ARRAYS(KULong)
KARCHIVEXML_READ_ARRAYS(uint32_t)
KARCHIVEXML_READ_ARRAYS(uint16_t)
KARCHIVEXML_READ_ARRAY(uint8_t)
KARCHIVEXML_READ_ARRAYS(std::string)
KARCHIVEXML_READ_ARRAYS(double)
KARCHIVEXML_READ_ARRAYS(float)
KARCHIVEXML_READ_ARRAYS(KLong)
KARCHIVEXML_READ_ARRAYS(int32_t)
KARCHIVEXML_READ_ARRAYS(int16_t)
KARCHIVEXML_READ_ARRAYS(int8_t)
#undef KARCHIVEXML_READ_ARRAYS
#undef KARCHIVEXML_READ_ARRAY
