#pragma once
// The one exception type framework code throws: a chain of errors, root cause first.
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "BasicLib/MError.h"

class MFilerTaggedPair;

class MException : public std::exception {
 public:
  MException() noexcept = default;
  // Added as by Add, so a remote chain carried by the error is unfolded. An allocation
  // failure raises an MException holding an MErrorOutOfMemory instead.
  explicit MException(const MError& error);
  // Deep copy: every entry cloned with its class; no unfolding. Allocation failure
  // passes as std::bad_alloc.
  MException(const MException& other);
  MException(MException&& other) noexcept = default;
  MException& operator=(const MException& other);
  MException& operator=(MException&& other) noexcept = default;
  ~MException() override;

  // Appends the errors of the error's remote chain (when readable), then a clone of
  // the error. On allocation failure (std::bad_alloc) the chain is left as it was.
  void Add(const MError& error);

  int32_t GetErrorCount() const;
  // Null for a negative index or one not below the count. The exception keeps ownership.
  const MError* GetError(int32_t index) const;
  MError* GetError(int32_t index);

  bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;
  // One "Error" element per entry, in chain order.
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;
  // Replaces the chain with the "Error" elements that can be read; always true.
  bool ReadImpTagged(const MFilerTaggedPair& pair);

 private:
  std::vector<std::unique_ptr<MError>> m_chain;
};

// Parses an ExceptionChain document into `into` (enter "Exception", ReadImpTagged,
// leave) with the XML filer; tests may replace the reader.
bool ReadExceptionChainDocument(const MString& text, MException& into);
using ExceptionChainDocumentReader = bool (*)(const MString& text, MException& into);
// Answers the reader it replaces.
ExceptionChainDocumentReader SetExceptionChainDocumentReader(ExceptionChainDocumentReader reader) noexcept;

// Throws an MException holding a default MErrorOutOfMemory, after the entries of
// `keep` when they can still be copied.
[[noreturn]] void ThrowOutOfMemory(const MException* keep = nullptr);
