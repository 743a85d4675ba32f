/*
 * Makes a KArchive that can be instantiated without reading or writing any data, so that tests can
 * exercise the base class alone. Two macros produce the overrides for the value types, and the
 * object overloads are written out by hand. The using-declarations keep the base's own Read and
 * Write overloads visible, which the overrides of the same names would otherwise hide.
 */
#pragma once
// The smallest complete archive form: every operation the interface leaves to the forms
// answers kAnswer and touches nothing, so that what remains is the base's own behaviour.
#include <string>

#include "ObjectLib/Archive/KArchive.h"

class MinimalArchive : public KArchive {
 public:
  // Tells a test that its call ended in one of these overrides. Nothing is stored through the
  // pointers, so a buffer passed to a read keeps what it held before.
  static constexpr int32_t kAnswer = 77;

  explicit MinimalArchive(std::string keyText = std::string()) : KArchive(std::move(keyText)) {}

  const std::string& GetTypeName() const override { return m_typeName; }

// The override on each line makes the compiler reject an entry whose signature matches no virtual
// function of KArchive, so the type lists below have to follow the interface.
#define MINIMAL_ARCHIVE_VALUE_FAMILY(T)                                                          \
  int32_t WriteMatrix(std::string, const T*, int32_t, int32_t) override { return kAnswer; }    \
  int32_t WriteArray(std::string, const T*, int32_t) override { return kAnswer; }              \
  int32_t Write(std::string, T) override { return kAnswer; }                                    \
  int32_t Read(std::string, T*) override { return kAnswer; }
// Buffer reads have their own macro because the two type lists differ: uint8_t is in the value
// list only.
#define MINIMAL_ARCHIVE_BUFFER_FAMILY(T)                                                         \
  int32_t ReadMatrix(std::string, T*, int32_t, int32_t) override { return kAnswer; }           \
  int32_t ReadFixedArray(std::string, T*, int32_t) override { return kAnswer; }

  MINIMAL_ARCHIVE_VALUE_FAMILY(KULong)
  MINIMAL_ARCHIVE_VALUE_FAMILY(uint32_t)
  MINIMAL_ARCHIVE_VALUE_FAMILY(uint16_t)
  MINIMAL_ARCHIVE_VALUE_FAMILY(uint8_t)
  MINIMAL_ARCHIVE_VALUE_FAMILY(std::string)
  MINIMAL_ARCHIVE_VALUE_FAMILY(double)
  MINIMAL_ARCHIVE_VALUE_FAMILY(float)
  MINIMAL_ARCHIVE_VALUE_FAMILY(KLong)
  MINIMAL_ARCHIVE_VALUE_FAMILY(int32_t)
  MINIMAL_ARCHIVE_VALUE_FAMILY(int16_t)
  MINIMAL_ARCHIVE_VALUE_FAMILY(int8_t)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(KULong)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(uint32_t)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(uint16_t)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(std::string)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(double)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(float)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(KLong)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(int32_t)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(int16_t)
  MINIMAL_ARCHIVE_BUFFER_FAMILY(int8_t)
#undef MINIMAL_ARCHIVE_VALUE_FAMILY
#undef MINIMAL_ARCHIVE_BUFFER_FAMILY

  int32_t WriteObject(std::string, KAnyObject*, int32_t, int32_t) override { return kAnswer; }
  int32_t WriteObject(std::string, KAnyObject**, int32_t) override { return kAnswer; }
  int32_t WriteObject(std::string, const FltMatrix*) override { return kAnswer; }
  int32_t WriteObject(std::string, KAnyObject**) override { return kAnswer; }
  int32_t WriteObject(std::string, KAnyObject&) override { return kAnswer; }
  int32_t WriteObject(std::string, KAnyObject*) override { return kAnswer; }
  int32_t ReadObject(std::string, KAnyObject*, int32_t, int32_t) override { return kAnswer; }
  int32_t ReadObject(std::string, KAnyObject**, int32_t) override { return kAnswer; }
  int32_t ReadObject(std::string, FltMatrix*) override { return kAnswer; }
  int32_t ReadObject(std::string, KAnyObject**) override { return kAnswer; }
  int32_t ReadObject(std::string, KAnyObject&) override { return kAnswer; }
  int32_t ReadObject(std::string, KAnyObject*&) override { return kAnswer; }

  using KArchive::Read;
  using KArchive::Write;

 private:
  // Kept as a member because GetTypeName returns a reference, which stays valid as long as the
  // archive lives.
  std::string m_typeName = "Minimal";
};
