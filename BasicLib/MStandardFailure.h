#pragma once
// Standard library exceptions where only coded errors may pass: a COM boundary, whose
// callers know only an HRESULT and the error information, or a framework thread, which
// handles MException only. A shortage of the system's resources arrives that way from
// Platform and the standard library (an event whose eventfd cannot be made throws
// std::system_error, an allocation std::bad_alloc); here it becomes a coded error that
// says what ran short.
#include <cstdint>
#include <utility>

#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MException.h"

// Only inside a handler: raises the exception being handled again as a chain of its own
// at `location`. An MException passes as it is. std::bad_alloc, and a std::system_error
// of ENOMEM, become the framework's out-of-memory error. Any other std::system_error of
// an errno value becomes the root error "TooManyOpenFiles" (EMFILE, ENFILE) or
// "SystemError" (any other value), with "errno" and, where Windows has a number of its
// own for the value, "winErrorCode". Anything else becomes "UnexpectedException", with
// "what" when it is a std::exception.
[[noreturn]] void RaiseStandardFailure(MDiagnosticsLocation& location, const void* object, int32_t line);

// Runs `body` and answers what it answers; whatever leaves it leaves as an MException
// (see RaiseStandardFailure).
template <class Body>
decltype(auto) WithCodedFailures(MDiagnosticsLocation& location, const void* object, int32_t line, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    RaiseStandardFailure(location, object, line);
  }
}
