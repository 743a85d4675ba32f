#pragma once
// The calling thread's chain of object-library error codes, as (code, text) pairs, and
// a way to start a test from a known chain.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ObjectLib/KErrorHandler.h"

namespace test_support {

using ErrorEntries = std::vector<std::pair<int32_t, std::string>>;

// The chain of a given handler (tests that hold another thread's handler).
inline ErrorEntries ErrorChainOf(const KErrorHandler& handler) {
  ErrorEntries entries;
  for (int32_t i = 0; i < handler.GetEntryCount(); ++i) entries.emplace_back(handler.GetCode(i), handler.GetText(i));
  return entries;
}

inline ErrorEntries ErrorChain() { return ErrorChainOf(*KErrorHandler::GetInstance()); }

// The codes of the chain, root cause first.
inline std::vector<int32_t> ErrorCodes() {
  std::vector<int32_t> codes;
  for (const auto& entry : ErrorChain()) codes.push_back(entry.first);
  return codes;
}

// A chain holding one entry that no code under test records.
inline void SeedErrorChain() { KErrorHandler::GetInstance()->SetRootError(424242, "seed"); }
inline const ErrorEntries kSeededChain{{424242, "seed"}};

}  // namespace test_support
