#pragma once
// KArchiveXML: the archive as an XML document, one element per setting. The document
// comes from a file (Open, saved back by Close) or from a text (SetContents, read back
// by GetContents); a loaded text is edited in place, so elements no write touches keep
// their content and order.
//
// Elements: a named setting is an element tagged with its name; an unnamed one takes the
// tag of its kind (the type word, "SETTINGS", "ARRAY") and a `ref` attribute numbered
// by the write counter, and unnamed reads of one tag take them back in that order.
// Objects carry `type` (class name) and `classID`. The counter restarts on Open,
// SetContents and Close, so writing the same settings again meets the same elements.
//
// Every failure leaves the archive in the element where the operation started, so the
// caller can go on with its next setting. One thread at a time uses an archive.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ObjectLib/Archive/KArchive.h"
#include "ObjectLib/KErrorChainMark.h"
#include "ObjectLib/KErrorSite.h"
#include "ObjectLib/Model/KAnyObject.h"

class KXmlCursor;

class KArchiveXML : public KArchive {
 public:
  // Nothing is read; the archive is read-only and empty until Open or SetContents.
  KArchiveXML(std::string filePath, std::string keyText);
  // Never saves.
  ~KArchiveXML() override;

  const std::string& GetTypeName() const override;

  // An empty text gives a new document (root "KArchiveXML", version "2.0"). A text that
  // does not parse: 1147, the read-only flag and counter as they were, reads find
  // nothing.
  virtual int32_t SetContents(const std::string& text, bool readOnly);
  std::string GetContents() override;

  // Loads the file. Writable: a missing file is created holding a new document; an
  // existing one must be writable (1900, 1148). Read-only: a missing or unreadable file
  // gives 1125. A file that does not parse: 1126, 1121. After a failure Close saves
  // nothing until Open or SetContents succeeds.
  using KArchive::Open;
  int32_t Open(bool readOnly);
  // Writable archives with a path: replaces the file with the document text as a whole
  // (the old bytes stay on failure: 1134, 1120). Otherwise 0 and nothing written.
  // With cipherEnabled the file holds the text enciphered under `key`
  // (ObjectLib/Archive/Cipher/BlowfishCipher.h) and Open deciphers it; a file that does
  // not decipher to a document is reported as one that does not parse.
  int32_t Close() override;

  static bool CreateXmlTag(const std::string& tag);

  bool IsReadOnly() const { return m_readOnly; }

  using KArchive::Read;
  using KArchive::ReadObject;
  using KArchive::Write;
  using KArchive::WriteObject;

#define KARCHIVEXML_VALUE(T)                              \
  int32_t Write(std::string name, T value) override;      \
  int32_t Read(std::string name, T* value) override;
  KARCHIVEXML_VALUE(KULong)
  KARCHIVEXML_VALUE(uint32_t)
  KARCHIVEXML_VALUE(uint16_t)
  KARCHIVEXML_VALUE(uint8_t)
  KARCHIVEXML_VALUE(std::string)
  KARCHIVEXML_VALUE(bool)
  KARCHIVEXML_VALUE(double)
  KARCHIVEXML_VALUE(float)
  KARCHIVEXML_VALUE(KLong)
  KARCHIVEXML_VALUE(int32_t)
  KARCHIVEXML_VALUE(int16_t)
  KARCHIVEXML_VALUE(int8_t)
#undef KARCHIVEXML_VALUE

  // The creating reads (a null pointer, a container of pointers, a polymorphic read)
  // make no object whose element stands more than this many elements below the root:
  // each object made reads its own children, so a crafted text could otherwise nest
  // objects without bound. Such an element is refused with 1102, nothing made.
  static constexpr int32_t kMaxCreatedDepth = 16;

  int32_t WriteObject(std::string name, KAnyObject** object) override;
  int32_t WriteObject(std::string name, KAnyObject& object) override;
  int32_t WriteObject(std::string name, KAnyObject* object) override;
  int32_t ReadObject(std::string name, KAnyObject** object) override;
  int32_t ReadObject(std::string name, KAnyObject& object) override;
  int32_t ReadObject(std::string name, KAnyObject*& object) override;
  int32_t ReadObjectOfKind(std::string name, KAnyObject*& object, int32_t baseClassId) override;
  // The first stored object whose class is `classId` or derives from it; a caller's
  // object of another kind is replaced.
  int32_t ReadPolymorfObject(KAnyObject*& object, int32_t classId) override;

  // Object arrays: one element with the cells <name>0, <name>1, ... ("cell" unnamed).
  int32_t WriteObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t WriteObject(std::string name, KAnyObject** objects, int32_t size) override;
  int32_t ReadObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t ReadObject(std::string name, KAnyObject** objects, int32_t size) override;

  // Value arrays: one element (tag the name, "ARRAY" unnamed) holding the cells cell0,
  // cell1, ..., each a value element of the type's scalar text. Matrices: one element
  // (tag the name, "MATRIX" unnamed) holding the rows row0, row1, ..., each a TEXT
  // value of its values right-aligned in 20 characters and joined by "; ". A name that
  // breaks the tag rule is refused (1144) and nothing is written. A matrix size must be
  // a multiple of the columns, with columns above 0 and a size of at least 0 (else 1119
  // writing, 1136 reading, the document and buffer untouched). A read-only archive still
  // places the array or matrix element before the first cell or row is refused.
#define KARCHIVEXML_WRITE_SERIES(T)                                                         \
  int32_t WriteMatrix(std::string name, const T* values, int32_t columns, int32_t size) override; \
  int32_t WriteArray(std::string name, const T* values, int32_t count) override;
  KARCHIVEXML_WRITE_SERIES(KULong)
  KARCHIVEXML_WRITE_SERIES(uint32_t)
  KARCHIVEXML_WRITE_SERIES(uint16_t)
  KARCHIVEXML_WRITE_SERIES(uint8_t)
  KARCHIVEXML_WRITE_SERIES(std::string)
  KARCHIVEXML_WRITE_SERIES(double)
  KARCHIVEXML_WRITE_SERIES(float)
  KARCHIVEXML_WRITE_SERIES(KLong)
  KARCHIVEXML_WRITE_SERIES(int32_t)
  KARCHIVEXML_WRITE_SERIES(int16_t)
  KARCHIVEXML_WRITE_SERIES(int8_t)
#undef KARCHIVEXML_WRITE_SERIES
  // ReadFixedArray wants exactly `size` cells; ReadArray replaces the caller's array
  // (delete[]) with a new one when cells are stored, and the new array is the caller's
  // also when a cell then fails to read.
#define KARCHIVEXML_READ_SERIES(T)                                                          \
  int32_t ReadMatrix(std::string name, T* buffer, int32_t columns, int32_t size) override;   \
  int32_t ReadFixedArray(std::string name, T* buffer, int32_t size) override;                \
  int32_t ReadArray(std::string name, T*& array, int32_t* count) override;
  KARCHIVEXML_READ_SERIES(KULong)
  KARCHIVEXML_READ_SERIES(uint32_t)
  KARCHIVEXML_READ_SERIES(uint16_t)
  KARCHIVEXML_READ_SERIES(std::string)
  KARCHIVEXML_READ_SERIES(double)
  KARCHIVEXML_READ_SERIES(float)
  KARCHIVEXML_READ_SERIES(KLong)
  KARCHIVEXML_READ_SERIES(int32_t)
  KARCHIVEXML_READ_SERIES(int16_t)
  KARCHIVEXML_READ_SERIES(int8_t)
#undef KARCHIVEXML_READ_SERIES
  int32_t ReadArray(std::string name, uint8_t*& array, int32_t* count) override;

  // The matrix text ("[1, 2;\n 3, 4]", 15 significant digits) as a TEXT value; a stored
  // text that is no matrix text: 1146.
  int32_t WriteObject(std::string name, const FltMatrix* matrix) override;
  int32_t ReadObject(std::string name, FltMatrix* matrix) override;

  // Container elements: one element (tag the name, "STLCONTAINER" with a `ref` when
  // unnamed) holding one child per item, value0, value1, ... Items are texts (`Write`),
  // objects held by value or objects held by pointer (`WriteObject`). A rewritten
  // container loses its old children. A name that breaks the tag rule: 1144, nothing
  // written. A failing item ends the write with 1127; the children before it stay.
  template <class Container>
  int32_t WriteContainer(std::string name, Container& items);
  // Replaces the texts with those of value0, value1, ... up to the first missing index
  // (whose read failure ends the list and leaves the chain as it was). No container: 1149.
  template <class Container>
  int32_t ReadContainer(std::string name, Container& texts);
  // Objects are read while their children run value0, value1, ... in document order.
  // By value: one working object of T reads every child and is never reset, so a key a
  // child lacks keeps the value of the child before it. By pointer: each child's
  // `classID` makes a new object, which must be of T's kind and no deeper than
  // kMaxCreatedDepth (else 1102, like an unregistered id); the vector owns the objects appended, and its earlier pointers
  // are dropped, not freed. No container: 1108. A failing item: 1130 appended, the item
  // not kept (an object made for it is freed), the items before it kept. Every failure
  // leaves the archive at the level where the read started.
  template <class T>
  int32_t ReadObjectContainer(std::string name, std::vector<T>& items);
  template <class T>
  int32_t ReadObjectContainer(std::string name, std::vector<T*>& items);

 protected:
  void NewDocument();
  void SetRefAttribute(int32_t ref);
  bool MatchCurrentElement(const std::string& name, const std::string& tag);
  bool ReplaceExistingElement(const std::string& tag, const std::string& text);
  void MoveToLastChild();
  void AddObjectElement(const std::string& tag, const KAnyObject& object);
  bool UpdateExistingObjectElement(const std::string& tag, const KAnyObject& object);
  // The number of child elements, of any tag, of the element the last search found.
  int32_t CountChildElements() const;

 private:
  int32_t WriteValue(const std::string& name, const char* typeWord, const std::string& text);
  // Advances the counter and replaces the first element the replacement rule accepts, or
  // appends one; an unnamed element takes the counter as `ref` either way, so that a
  // re-saved archive still reads back.
  void PlaceElement(const std::string& tag, const std::string& text, bool unnamed);
  // The accepted element's text, or the failure code (1113, then 1112 for a null target).
  int32_t FindValue(const std::string& name, const char* typeWord, const void* target, std::string& text);
  // Places the current child on the first accepted child with the tag, searching from
  // the first child of the current element.
  bool FindElement(const std::string& name, const std::string& tag);
  // At the top level the search starts from the root wherever the position was left.
  void StartSearch();
  // Enters the current child, lets the object read or write itself there and leaves.
  int32_t RunInside(KAnyObject& object, bool write);
  int32_t ReadFoundObject(KAnyObject*& object, int32_t baseClassId);
  // A new object of the current child's `classID` when that class is of `baseClassId`'s
  // kind and the child is no deeper than kMaxCreatedDepth, else null.
  KAnyObject* CreateFromChild(int32_t baseClassId) const;
  void TakeArchiveReference(KAnyObject& object) const;
  int32_t WriteCells(const std::string& name, KAnyObject* first, KAnyObject** objects, int32_t count,
                     int32_t elementSize);
  int32_t ReadCells(const std::string& name, KAnyObject* first, KAnyObject** objects, int32_t count,
                    int32_t elementSize);

  // Places the container element under a checked tag (1144 otherwise).
  int32_t PlaceContainer(const std::string& name);
  // Finds the container element from the first child of the current element.
  bool FindContainer(const std::string& name);
  // Inside a container: the next child value<index> after the current child; the
  // position stays where it was when there is none.
  bool FindNextItem(int32_t index);
  static std::string ItemTag(int32_t index);
  int32_t WriteItem(const std::string& tag, const std::string& text) { return Write(tag, text); }
  int32_t WriteItem(const std::string& tag, KAnyObject& object) { return WriteObject(tag, object); }
  int32_t WriteItem(const std::string& tag, KAnyObject* object) { return WriteObject(tag, object); }

  // One member template per family; the interface operations forward to them.
  template <class T>
  int32_t WriteArrayOf(const std::string& name, const T* values, int32_t count);
  template <class T>
  int32_t ReadFixedArrayOf(const std::string& name, T* buffer, int32_t size);
  template <class T>
  int32_t ReadArrayOf(const std::string& name, T*& array, int32_t* count);
  // Finds the array element (tag the name or "ARRAY") from the first child of the
  // current element.
  bool FindArray(const std::string& name);
  // Reads cells 0 to count - 1 of the found array element; false at the first missing
  // cell, whose code is then on the chain.
  template <class T>
  bool ReadValueCells(T* values, int32_t count);

  template <class T>
  int32_t WriteMatrixOf(const std::string& name, const T* values, int32_t columns, int32_t size);
  template <class T>
  int32_t ReadMatrixOf(const std::string& name, T* buffer, int32_t columns, int32_t size);
  // Places the matrix element under a checked tag and writes its row texts; 1118
  // appended when a row fails.
  int32_t WriteRows(const std::string& tag, bool unnamed, const std::vector<std::string>& rows);
  // Finds the matrix element and hands each row's `columns` tokens to `store` with the
  // buffer index they belong to; TEXT tokens keep their inner and trailing spaces.
  int32_t ReadRows(const std::string& name, bool hasBuffer, int32_t columns, int32_t size, bool text,
                   const std::function<void(int64_t index, const std::string& token)>& store);

  // Enters the current child for its lifetime (depth + 1) and leaves it afterwards, so
  // that every way out of an operation is back in the element where it started.
  class Inside {
   public:
    explicit Inside(KArchiveXML& archive);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    KArchiveXML& m_archive;
  };

  std::string m_filePath;
  int32_t m_depth = 0;
  int32_t m_refCounter = 0;
  std::map<std::string, int32_t> m_lastRefByTag;
  std::unique_ptr<KXmlCursor> m_document;
  bool m_readOnly = true;
  // False until Open or SetContents loads a document, and after a failed Open: Close
  // then has nothing of the file's to save.
  bool m_loaded = false;
};

template <class Container>
int32_t KArchiveXML::WriteContainer(std::string name, Container& items) {
  if (const int32_t result = PlaceContainer(name)) return result;
  const Inside container(*this);
  int32_t index = 0;
  for (auto& item : items)
    if (WriteItem(ItemTag(index++), item) != 0) return KSetError(1127);
  return 0;
}

template <class Container>
int32_t KArchiveXML::ReadContainer(std::string name, Container& texts) {
  texts.clear();
  if (!FindContainer(name)) return KSetRootError(1149);
  const Inside container(*this);
  // The read past the last item ends the list; it is no failure and leaves nothing.
  std::string text;
  for (int32_t i = 0; KTolerated([&] { return Read(ItemTag(i), &text); }) == 0; ++i) texts.push_back(text);
  return 0;
}

template <class T>
int32_t KArchiveXML::ReadObjectContainer(std::string name, std::vector<T>& items) {
  static_assert(std::is_base_of_v<KAnyObject, T>, "container items must be objects");
  items.clear();
  if (!FindContainer(name)) return KSetRootError(1108);
  const Inside container(*this);
  T working;
  for (int32_t i = 0; FindNextItem(i); ++i) {
    if (RunInside(working, false) != 0) return KSetError(1130);
    items.push_back(working);
  }
  return 0;
}

template <class T>
int32_t KArchiveXML::ReadObjectContainer(std::string name, std::vector<T*>& items) {
  static_assert(std::is_base_of_v<KAnyObject, T>, "container items must be objects");
  items.clear();
  if (!FindContainer(name)) return KSetRootError(1108);
  const Inside container(*this);
  for (int32_t i = 0; FindNextItem(i); ++i) {
    std::unique_ptr<KAnyObject> made(CreateFromChild(T::s_classRecord.classId));
    T* const item = dynamic_cast<T*>(made.get());
    if (item == nullptr) return KSetRootError(1102);
    if (RunInside(*item, false) != 0) return KSetError(1130);
    items.push_back(item);
    made.release();
  }
  return 0;
}
