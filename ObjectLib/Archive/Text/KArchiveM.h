#pragma once
// KArchiveM: the archive as "name = value;" statements on a character stream that the
// caller owns and keeps alive while the archive uses it.
//
// Writing: one statement per named value, ending with ";" and a line break (a newline
// and a flush). Numbers in the "C" format; FLOAT and DOUBLE fixed-point with 4
// decimals, whatever their magnitude; LONG and ULONG right-aligned in 10 characters.
// TEXT between "'" and unescaped. A list is "[ ", one element per line and "]'" (the
// mark reads it back as a column); a list of TEXT pads every element to the longest and
// closes with "]"; a matrix is one line per row, each value followed by a blank, the
// row by ";", and "]". Names are unique per output selection: a name written again
// fails with the duplicate code of the operation and nothing is put on the stream. An
// empty name is never remembered and writes the bare value, without ";" or line break.
//
// Reading: every lookup searches the whole input from its start for the first line
// that begins (after white space and comments) with the name, which matches as a
// prefix, then takes the first "=" after it. The value is the rest of that line, or a
// bracketed value from "[" to the first "]" over any number of lines. Reads record
// nothing, so the same name may be read any number of times and in any order. A failed
// read leaves the caller's variable unchanged; a buffer may hold the values converted
// before the failing one.
//
// Every operation answers 0 or an object-library code that is also on the calling
// thread's chain; none of them posts a trace. KAnyObject forms, BOOL, the allocating
// ReadArray and TEXT matrices are not supported (code 1); the two object-array reads
// accept anything, read nothing and answer 0. One thread at a time uses an archive.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "ObjectLib/Archive/KArchive.h"

class KArchiveM : public KArchive {
 public:
  // Kinds of a value text.
  static constexpr int32_t kPlain = 0;      // the rest of the line, without "'"
  static constexpr int32_t kQuoted = 1;     // the rest of the line, holding "'"
  static constexpr int32_t kBracketed = 2;  // "[" to "]", lines joined by a blank, "'" when transposed

  KArchiveM();
  ~KArchiveM() override;

  // "M".
  const std::string& GetTypeName() const override;
  // Also forgets every name written so far, even for the same stream or a null one.
  void SelectOutputStream(std::ostream* stream) override;
  void SelectInputStream(std::istream* stream) override;

  using KArchive::Read;
  using KArchive::ReadFixedArray;
  using KArchive::ReadMatrix;
  using KArchive::ReadObject;
  using KArchive::Write;
  using KArchive::WriteObject;

#define KARCHIVEM_VALUE_FAMILY(T)                                                 \
  int32_t Write(std::string name, T value) override;                              \
  int32_t Read(std::string name, T* value) override;                              \
  int32_t WriteArray(std::string name, const T* values, int32_t count) override;  \
  int32_t WriteMatrix(std::string name, const T* values, int32_t columns, int32_t size) override;
  KARCHIVEM_VALUE_FAMILY(KULong)
  KARCHIVEM_VALUE_FAMILY(uint32_t)
  KARCHIVEM_VALUE_FAMILY(uint16_t)
  KARCHIVEM_VALUE_FAMILY(uint8_t)
  KARCHIVEM_VALUE_FAMILY(std::string)
  KARCHIVEM_VALUE_FAMILY(double)
  KARCHIVEM_VALUE_FAMILY(float)
  KARCHIVEM_VALUE_FAMILY(KLong)
  KARCHIVEM_VALUE_FAMILY(int32_t)
  KARCHIVEM_VALUE_FAMILY(int16_t)
  KARCHIVEM_VALUE_FAMILY(int8_t)
#undef KARCHIVEM_VALUE_FAMILY

  // `size` values of `columns` per row into the caller's buffer, row-major. A text
  // closed by "]'" holds the transpose.
#define KARCHIVEM_BUFFER_FAMILY(T)                                                   \
  int32_t ReadMatrix(std::string name, T* buffer, int32_t columns, int32_t size) override; \
  int32_t ReadFixedArray(std::string name, T* buffer, int32_t size) override;
  KARCHIVEM_BUFFER_FAMILY(KULong)
  KARCHIVEM_BUFFER_FAMILY(uint32_t)
  KARCHIVEM_BUFFER_FAMILY(uint16_t)
  KARCHIVEM_BUFFER_FAMILY(std::string)
  KARCHIVEM_BUFFER_FAMILY(double)
  KARCHIVEM_BUFFER_FAMILY(float)
  KARCHIVEM_BUFFER_FAMILY(KLong)
  KARCHIVEM_BUFFER_FAMILY(int32_t)
  KARCHIVEM_BUFFER_FAMILY(int16_t)
  KARCHIVEM_BUFFER_FAMILY(int8_t)
#undef KARCHIVEM_BUFFER_FAMILY
  // The UCHAR members, which the archive interface lacks.
  virtual int32_t ReadMatrix(std::string name, uint8_t* buffer, int32_t columns, int32_t size);
  virtual int32_t ReadFixedArray(std::string name, uint8_t* buffer, int32_t size);

  // Written as its rows, every element as DOUBLE. Read: a plain number is 1 x 1, "[]"
  // is 0 x 0, a text closed by "]'" is transposed.
  int32_t WriteObject(std::string name, const FltMatrix* matrix) override;
  int32_t ReadObject(std::string name, FltMatrix* matrix) override;

  int32_t WriteObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t WriteObject(std::string name, KAnyObject** objects, int32_t size) override;
  int32_t WriteObject(std::string name, KAnyObject** object) override;
  int32_t WriteObject(std::string name, KAnyObject& object) override;
  int32_t WriteObject(std::string name, KAnyObject* object) override;
  int32_t ReadObject(std::string name, KAnyObject* first, int32_t count, int32_t elementSize) override;
  int32_t ReadObject(std::string name, KAnyObject** objects, int32_t size) override;
  int32_t ReadObject(std::string name, KAnyObject** object) override;
  int32_t ReadObject(std::string name, KAnyObject& object) override;
  int32_t ReadObject(std::string name, KAnyObject*& object) override;

  // Finds the statement of `name` and delivers its value text and kind. Clears the
  // stream's state first; a failed lookup leaves it cleared, except after an
  // unfinished bracketed value (1000128), which leaves the end-of-input state.
  int32_t GetValueString(std::string name, std::string& valueText, int32_t& kind);
  // The value text at the stream's position, after white space (not comments).
  int32_t ReadValueString(std::string& valueText, int32_t& kind);

  // A value text converted as sscanf does ("%d", "%u", "%f" in the "C" locale); the
  // integers keep the low bits their type holds. 1000111 when no number is there.
  int32_t GetValue(const std::string& text, int8_t* value);
  int32_t GetValue(const std::string& text, uint8_t* value);
  int32_t GetValue(const std::string& text, int16_t* value);
  int32_t GetValue(const std::string& text, uint16_t* value);
  int32_t GetValue(const std::string& text, int32_t* value);
  int32_t GetValue(const std::string& text, uint32_t* value);
  int32_t GetValue(const std::string& text, float* value);
  // A bracketed value text as a matrix; 1000112, the matrix unchanged, when its values
  // do not fill its rows evenly.
  int32_t GetValue(const std::string& text, FltMatrix* matrix);

  // True for an empty text or one of white space only; false for a null pointer.
  static bool IsBlankText(const char* text);

 private:
  template <class T>
  int32_t WriteNumber(const std::string& name, T value);
  template <class T>
  int32_t WriteList(const std::string& name, const T* values, int32_t count);
  template <class T>
  int32_t WriteRows(const std::string& name, const T* values, int32_t columns, int32_t size);
  template <class Element>
  int32_t PutRows(const std::string& name, int32_t rows, int32_t columns, int32_t duplicateCode, Element element);
  template <class T>
  int32_t ReadNumber(const std::string& name, T* value);
  template <class T>
  int32_t ReadList(const std::string& name, T* buffer, int32_t size);
  template <class T>
  int32_t ReadRows(const std::string& name, T* buffer, int32_t columns, int32_t size);
  template <class T>
  int32_t Convert(const std::string& text, T* value);

  // The name check of every write: false, with the stream untouched, when the name was
  // already written; else the name is remembered and put with " = ".
  bool BeginStatement(const std::string& name);
  // ";" and a line break after a named statement; nothing after an unnamed one.
  void EndStatement(const std::string& name);
  void LineBreak();
  void PutFixed(double value);

  std::vector<std::string> m_writtenNames;
  int32_t m_precision = 4;
  std::istream* m_input = nullptr;
  std::ostream* m_output = nullptr;
};
