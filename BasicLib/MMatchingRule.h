#pragma once
// The MatchingRule element of an ExceptionChain document: which key texts chose the
// user text, and the text itself.
#include <cstdint>
#include <vector>

#include "BasicLib/MError.h"
#include "BasicLib/MString.h"

class MFilerTaggedPair;

class MMatchingRule {
 public:
  MMatchingRule() = default;
  // One error per key text, in order, with that code (also when empty) and no parameters.
  MMatchingRule(const std::vector<MString>& keys, const MString& message);

  bool WriteTagged(const MFilerTaggedPair& pair, const MString& tag) const;
  bool ReadTagged(const MFilerTaggedPair& pair, const MString& tag);
  // Every error under "Error", then the string "Message".
  bool WriteImpTagged(const MFilerTaggedPair& pair) const;
  // Fails unless at least one "Error" was read and then "Message" could be read.
  bool ReadImpTagged(const MFilerTaggedPair& pair);

  int32_t GetErrorCount() const { return static_cast<int32_t>(m_errors.size()); }
  // Null outside the list.
  const MError* GetError(int32_t index) const;
  const MString& GetMessage() const { return m_message; }

 private:
  std::vector<MError> m_errors;
  MString m_message;
};
