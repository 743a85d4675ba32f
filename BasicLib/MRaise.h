#pragma once
// Raising a root error from a function's static location in one call.
#include <cstdint>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"

[[noreturn]] inline void RaiseRootError(MDiagnosticsLocation& loc, const void* object, int32_t line,
                                        const char16_t* codeWord) {
  loc.SetObject(object);
  loc.SetLine(line);
  MError error;
  loc.MakeRootError(error, codeWord);
  loc.Raise(error);
}

// With one decimal parameter.
[[noreturn]] inline void RaiseRootError(MDiagnosticsLocation& loc, const void* object, int32_t line,
                                        const char16_t* codeWord, const char16_t* name, int64_t value) {
  loc.SetObject(object);
  loc.SetLine(line);
  MError error;
  loc.MakeRootError(error, codeWord);
  if (value >= INT32_MIN && value <= INT32_MAX)
    error.AddParameter(name, static_cast<int32_t>(value));
  else
    error.AddParameter(name, static_cast<uint32_t>(value));
  loc.Raise(error);
}
