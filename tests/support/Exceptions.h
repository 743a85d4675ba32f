#pragma once
// Catching an MException from a call and reading its codes and parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MString.h"

namespace test_support {

// The MException the call raised; a test failure and an empty chain when it raised none.
template <class F>
MException CaughtFrom(F&& call) {
  try {
    std::forward<F>(call)();
  } catch (const MException& e) {
    return e;
  }
  ADD_FAILURE() << "no MException";
  return MException();
}

// The code of the error at an index of the chain (a negative index counts from the
// outermost end), "<none>" where there is none.
inline std::u16string CodeAt(const MException& e, int32_t index) {
  if (index < 0) index += e.GetErrorCount();
  const MError* error = index >= 0 && index < e.GetErrorCount() ? e.GetError(index) : nullptr;
  return error != nullptr ? error->GetCode().Str() : std::u16string(u"<none>");
}
// The first error of the chain is the root; the last is the outermost.
inline std::u16string RootCode(const MException& e) { return CodeAt(e, 0); }
inline std::u16string LastCode(const MException& e) { return CodeAt(e, -1); }

// A parameter of an error, "<none>" where it has none of that name.
inline MString Parameter(const MError& error, const char16_t* name) {
  const auto found = error.GetParameters().find(MString(name));
  return found == error.GetParameters().end() ? MString(u"<none>") : found->second;
}
// A parameter of the outermost error.
inline MString LastParameter(const MException& e, const char16_t* name) {
  if (e.GetErrorCount() == 0) return MString(u"<none>");
  return Parameter(*e.GetError(e.GetErrorCount() - 1), name);
}

}  // namespace test_support
