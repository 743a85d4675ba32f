#pragma once
// KArchive: the archive of named settings through which objects store and restore their
// members. An object's WriteObject calls one write per member in the order the members
// are to appear; its ReadObject reads them by name in any order. Forms: the XML
// archive and the "name = value;" text archive.
//
// Every typed operation takes the setting name first and answers 0 or an error code
// that is also on the calling thread's error chain. An operation that a form does not
// support answers through NotSupported: code 1 as a new chain, archive and caller's
// variables untouched. The caller owns every buffer, variable and object it passes,
// except the arrays that ReadArray delivers (released with delete[]) and the objects that
// the creating reads make; an archive never owns what it is given.
//
// Matrix operations take the data in row-major order, the number of columns and then
// the total number of values. Value types: ObjectLib/Archive/KArchiveTypes.h.
#include <cstdint>
#include <iosfwd>
#include <string>

#include "ObjectLib/Archive/KArchiveTypes.h"

class FltMatrix;
class KAnyObject;

class KArchive {
 public:
  // An empty key text gives the library's default key (ObjectLibSettings).
  explicit KArchive(std::string keyText);
  // Never saves; Close does.
  virtual ~KArchive();
  KArchive(const KArchive&) = delete;
  KArchive& operator=(const KArchive&) = delete;

  // "XML" or "M".
  virtual const std::string& GetTypeName() const = 0;
  // Base: 0.
  virtual int32_t Open();
  virtual int32_t Close();
  // Base: nothing. The stream stays the caller's.
  virtual void SelectInputStream(std::istream* stream);
  virtual void SelectOutputStream(std::ostream* stream);
  virtual void Flush();
  // Base: empty.
  virtual std::string GetContents();

  virtual int32_t WriteMatrix(std::string name, const KULong* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const uint32_t* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const uint16_t* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const uint8_t* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const std::string* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const double* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const float* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const KLong* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const int32_t* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const int16_t* values, int32_t columns, int32_t size) = 0;
  virtual int32_t WriteMatrix(std::string name, const int8_t* values, int32_t columns, int32_t size) = 0;

  virtual int32_t WriteArray(std::string name, const KULong* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const uint32_t* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const uint16_t* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const uint8_t* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const std::string* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const double* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const float* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const KLong* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const int32_t* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const int16_t* values, int32_t count) = 0;
  virtual int32_t WriteArray(std::string name, const int8_t* values, int32_t count) = 0;

  // `count` objects from `first`, `elementSize` bytes apart.
  virtual int32_t WriteObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) = 0;
  virtual int32_t WriteObject(std::string name, KAnyObject** objects, int32_t size) = 0;
  virtual int32_t WriteObject(std::string name, const FltMatrix* matrix) = 0;

  virtual int32_t Write(std::string name, KULong value) = 0;
  virtual int32_t Write(std::string name, uint32_t value) = 0;
  virtual int32_t Write(std::string name, uint16_t value) = 0;
  virtual int32_t Write(std::string name, uint8_t value) = 0;
  virtual int32_t Write(std::string name, std::string value) = 0;
  // Base: not supported.
  virtual int32_t Write(std::string name, bool value);
  virtual int32_t Write(std::string name, double value) = 0;
  virtual int32_t Write(std::string name, float value) = 0;
  virtual int32_t Write(std::string name, KLong value) = 0;
  virtual int32_t Write(std::string name, int32_t value) = 0;
  virtual int32_t Write(std::string name, int16_t value) = 0;
  virtual int32_t Write(std::string name, int8_t value) = 0;
  // A literal text would otherwise be written as BOOL.
  int32_t Write(std::string name, const char* text) = delete;

  virtual int32_t WriteObject(std::string name, KAnyObject** object) = 0;
  virtual int32_t WriteObject(std::string name, KAnyObject& object) = 0;
  virtual int32_t WriteObject(std::string name, KAnyObject* object) = 0;

  // Base, every type: not supported.
  virtual int32_t ReadArray(std::string name, std::string*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, double*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, float*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, KULong*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, KLong*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, uint32_t*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, int32_t*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, uint16_t*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, int16_t*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, uint8_t*& array, int32_t* count);
  virtual int32_t ReadArray(std::string name, int8_t*& array, int32_t* count);

  virtual int32_t ReadMatrix(std::string name, KULong* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, uint32_t* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, uint16_t* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, std::string* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, double* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, float* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, KLong* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, int32_t* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, int16_t* buffer, int32_t columns, int32_t size) = 0;
  virtual int32_t ReadMatrix(std::string name, int8_t* buffer, int32_t columns, int32_t size) = 0;

  // `size` is the number of values the buffer holds.
  virtual int32_t ReadFixedArray(std::string name, KULong* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, uint32_t* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, uint16_t* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, std::string* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, double* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, float* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, KLong* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, int32_t* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, int16_t* buffer, int32_t size) = 0;
  virtual int32_t ReadFixedArray(std::string name, int8_t* buffer, int32_t size) = 0;

  virtual int32_t ReadObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) = 0;
  virtual int32_t ReadObject(std::string name, KAnyObject** objects, int32_t size) = 0;
  virtual int32_t ReadObject(std::string name, FltMatrix* matrix) = 0;

  virtual int32_t Read(std::string name, KULong* value) = 0;
  virtual int32_t Read(std::string name, uint32_t* value) = 0;
  virtual int32_t Read(std::string name, uint16_t* value) = 0;
  virtual int32_t Read(std::string name, uint8_t* value) = 0;
  virtual int32_t Read(std::string name, std::string* value) = 0;
  // Base: not supported.
  virtual int32_t Read(std::string name, bool* value);
  virtual int32_t Read(std::string name, double* value) = 0;
  virtual int32_t Read(std::string name, float* value) = 0;
  virtual int32_t Read(std::string name, KLong* value) = 0;
  virtual int32_t Read(std::string name, int32_t* value) = 0;
  virtual int32_t Read(std::string name, int16_t* value) = 0;
  virtual int32_t Read(std::string name, int8_t* value) = 0;

  virtual int32_t ReadObject(std::string name, KAnyObject** object) = 0;
  virtual int32_t ReadObject(std::string name, KAnyObject& object) = 0;
  // A null pointer is replaced by an object made from the stored class id; the object
  // is the caller's, also when the read then fails.
  virtual int32_t ReadObject(std::string name, KAnyObject*& object) = 0;
  // The creating read of a holder that keeps objects of one kind only: a null pointer
  // is replaced only by an object of `baseClassId`'s class or of a class derived from
  // it; a stored class of another kind is refused like an unregistered one and nothing
  // is made. A given object is read as by ReadObject. Base: not supported.
  virtual int32_t ReadObjectOfKind(std::string name, KAnyObject*& object, int32_t baseClassId);

  // Not supported, in every form.
  virtual int32_t WritePolymorfObject(std::string name, KAnyObject* object);
  // Base: not supported. No setting name: the object, made when null, and the class id
  // it is to have.
  virtual int32_t ReadPolymorfObject(KAnyObject*& object, int32_t classId);

  // True only where an archive of this kind is to keep its file enciphered; false after
  // construction and never set by the system.
  bool cipherEnabled = false;
  // The cipher key text.
  std::string key;

 protected:
  // The answer of every operation a form does not support: restarts the calling
  // thread's chain with code 1 and returns 1.
  static int32_t NotSupported();
};
