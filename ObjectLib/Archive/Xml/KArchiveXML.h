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
#include <map>
#include <memory>
#include <string>

#include "ObjectLib/Archive/KArchive.h"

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
  int32_t Open(bool readOnly);
  // Writable archives with a path: replaces the file with the document text as a whole
  // (the old bytes stay on failure: 1134, 1120). Otherwise 0 and nothing written.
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

  int32_t WriteObject(std::string name, KAnyObject** object) override;
  int32_t WriteObject(std::string name, KAnyObject& object) override;
  int32_t WriteObject(std::string name, KAnyObject* object) override;
  int32_t ReadObject(std::string name, KAnyObject** object) override;
  int32_t ReadObject(std::string name, KAnyObject& object) override;
  int32_t ReadObject(std::string name, KAnyObject*& object) override;
  // The first stored object whose class is `classId` or derives from it; a caller's
  // object of another kind is replaced.
  int32_t ReadPolymorfObject(KAnyObject*& object, int32_t classId) override;

  // Object arrays: one element with the cells <name>0, <name>1, ... ("cell" unnamed).
  int32_t WriteObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t WriteObject(std::string name, KAnyObject** objects, int32_t size) override;
  int32_t ReadObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t ReadObject(std::string name, KAnyObject** objects, int32_t size) override;

  // Value arrays and matrices are not built yet: every form answers "not supported".
#define KARCHIVEXML_PENDING(T)                                                      \
  int32_t WriteMatrix(std::string, const T*, int32_t, int32_t) override;            \
  int32_t WriteArray(std::string, const T*, int32_t) override;
  KARCHIVEXML_PENDING(KULong)
  KARCHIVEXML_PENDING(uint32_t)
  KARCHIVEXML_PENDING(uint16_t)
  KARCHIVEXML_PENDING(uint8_t)
  KARCHIVEXML_PENDING(std::string)
  KARCHIVEXML_PENDING(double)
  KARCHIVEXML_PENDING(float)
  KARCHIVEXML_PENDING(KLong)
  KARCHIVEXML_PENDING(int32_t)
  KARCHIVEXML_PENDING(int16_t)
  KARCHIVEXML_PENDING(int8_t)
#undef KARCHIVEXML_PENDING
#define KARCHIVEXML_PENDING_BUFFER(T)                                               \
  int32_t ReadMatrix(std::string, T*, int32_t, int32_t) override;                   \
  int32_t ReadFixedArray(std::string, T*, int32_t) override;
  KARCHIVEXML_PENDING_BUFFER(KULong)
  KARCHIVEXML_PENDING_BUFFER(uint32_t)
  KARCHIVEXML_PENDING_BUFFER(uint16_t)
  KARCHIVEXML_PENDING_BUFFER(std::string)
  KARCHIVEXML_PENDING_BUFFER(double)
  KARCHIVEXML_PENDING_BUFFER(float)
  KARCHIVEXML_PENDING_BUFFER(KLong)
  KARCHIVEXML_PENDING_BUFFER(int32_t)
  KARCHIVEXML_PENDING_BUFFER(int16_t)
  KARCHIVEXML_PENDING_BUFFER(int8_t)
#undef KARCHIVEXML_PENDING_BUFFER
  int32_t WriteObject(std::string name, const FltMatrix* matrix) override;
  int32_t ReadObject(std::string name, FltMatrix* matrix) override;

 protected:
  void NewDocument();
  void SetRefAttribute(int32_t ref);
  bool MatchCurrentElement(const std::string& name, const std::string& tag);
  bool ReplaceExistingElement(const std::string& tag, const std::string& text);
  void MoveToLastChild();
  void AddObjectElement(const std::string& tag, const KAnyObject& object);
  bool UpdateExistingObjectElement(const std::string& tag, const KAnyObject& object);

 private:
  int32_t WriteValue(const std::string& name, const char* typeWord, const std::string& text);
  // The accepted element's text, or the failure code (1113, then 1112 for a null target).
  int32_t FindValue(const std::string& name, const char* typeWord, const void* target, std::string& text);
  // Places the current child on the first accepted child with the tag, searching from
  // the first child of the current element.
  bool FindElement(const std::string& name, const std::string& tag);
  // At the top level the search starts from the root wherever the position was left.
  void StartSearch();
  // Enters the current child, lets the object read or write itself there and leaves.
  int32_t RunInside(KAnyObject& object, bool write);
  int32_t ReadFoundObject(KAnyObject*& object);
  void TakeArchiveReference(KAnyObject& object) const;
  int32_t WriteCells(const std::string& name, KAnyObject* first, KAnyObject** objects, int32_t count,
                     int32_t elementSize);
  int32_t ReadCells(const std::string& name, KAnyObject* first, KAnyObject** objects, int32_t count,
                    int32_t elementSize);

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
