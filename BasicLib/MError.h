#pragma once
// Coded errors: a code text naming class, function and failure, plus named parameters.
#include <cstdint>
#include <map>

#include "BasicLib/MDynObject.h"
#include "BasicLib/MString.h"

class MFilerTaggedPair;

class MError : public MDynObject {
 public:
  // Ordered ordinally by UTF-16 code unit ("B" before "a").
  using ParameterMap = std::map<MString, MString, MStringLess>;

  MError() = default;
  // Building an error converts an allocation failure into an MException holding an
  // MErrorOutOfMemory (constructor from a code, AddParameter, MakeCode). Copies let
  // std::bad_alloc pass, so that a chain being copied or extended stays intact.
  explicit MError(const MString& code);
  MError(const MError& other) = default;
  MError(MError&& other) noexcept = default;
  MError& operator=(const MError& other) = default;
  MError& operator=(MError&& other) noexcept = default;
  ~MError() override = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MError* Clone() const override;
  MError* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();

  // The element named tag holding "Code" and one "Parameter" ("Name", "Value") per
  // parameter, in name order.
  virtual bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  virtual bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;
  // The code, or "Unspecified error" when it is empty.
  virtual MString GetDescription() const;
  // An ExceptionChain document a remote callee attached; empty unless overridden.
  virtual MString GetRemoteExceptionChain() const;

  bool ReadImpTagged(const MFilerTaggedPair& pair);
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;

  const MString& GetCode() const { return m_code; }
  const ParameterMap& GetParameters() const { return m_parameters; }

  // A name already present keeps its first value. On allocation failure the
  // parameters are left unchanged.
  void AddParameter(const char16_t* name, const MString& value);
  // Decimal, no grouping.
  void AddParameter(const char16_t* name, int32_t value);
  // Hexadecimal: 8 lower-case digits and "h" ("80004005h"); otherwise decimal.
  void AddParameter(const char16_t* name, uint32_t value, bool hexadecimal = false);

  // Class "." function ":" word; each part only when non-empty, each separator only
  // after an earlier part. Null counts as empty.
  static MString MakeCode(const char* className, const char* functionName, const char16_t* codeWord);
  static MString MakeCode(const char16_t* className, const char16_t* functionName,
                          const char16_t* codeWord);

 private:
  MString m_code;
  ParameterMap m_parameters;
};

// Raised when memory cannot be obtained; code always empty.
class MErrorOutOfMemory : public MError {
 public:
  MErrorOutOfMemory() = default;
  MErrorOutOfMemory(const MErrorOutOfMemory& other) = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MErrorOutOfMemory* Clone() const override;
  MErrorOutOfMemory* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();

  // "Out of memory", whatever the code.
  MString GetDescription() const override;
};

class MErrorFile : public MError {
 public:
  MErrorFile() = default;
  explicit MErrorFile(const MString& code) : MError(code) {}
  MErrorFile(const MErrorFile& other) = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MErrorFile* Clone() const override;
  MErrorFile* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();
};

class MErrorFileRead : public MErrorFile {
 public:
  MErrorFileRead() = default;
  explicit MErrorFileRead(const MString& code) : MErrorFile(code) {}
  MErrorFileRead(const MErrorFileRead& other) = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MErrorFileRead* Clone() const override;
  MErrorFileRead* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();
};

class MErrorFileWrite : public MErrorFile {
 public:
  MErrorFileWrite() = default;
  explicit MErrorFileWrite(const MString& code) : MErrorFile(code) {}
  MErrorFileWrite(const MErrorFileWrite& other) = default;

  const MRuntimeClass& GetRuntimeClass() const override;
  MErrorFileWrite* Clone() const override;
  MErrorFileWrite* Create() const override;
  static const MRuntimeClass& StaticRuntimeClass();
};

// Error kinds of which no object is ever made; only their records exist.
const MRuntimeClass& MErrorBadInputRuntimeClass();
const MRuntimeClass& MErrorDivisionByZeroRuntimeClass();
const MRuntimeClass& MErrorInternalRuntimeClass();
const MRuntimeClass& MErrorUserEscapeRuntimeClass();

// Status word of a measured sample: severity in bits 28-31, source in bits 20-27,
// detail in bits 0-19.
uint32_t MakeStatusCode(uint32_t severity, uint32_t source, uint32_t detail);
// False exactly when all four severity bits are set.
bool IsStatusCodeValid(uint32_t statusWord);
