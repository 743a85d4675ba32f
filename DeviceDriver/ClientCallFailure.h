#pragma once
// Turning a failed call into a client's COM object into the framework's error chain.
#include <cstdint>

#include "Com.h"
#include "MDiagnosticsLocation.h"

// Raises a chain whose root is an MErrorCom built from `hr` (with the client's own
// error information when `object` offers it for `iid`; from the HRESULT alone when
// `object` is null) and whose last entry is the location's cascade error `codeWord`.
[[noreturn]] void RaiseClientCallFailure(MDiagnosticsLocation& location, int32_t line, HRESULT hr,
                                         IUnknown* object, const IID& iid, const char16_t* codeWord);

// A trace value: the double truncated toward zero, held within the 32-bit range (NaN 0).
int32_t TraceValueOf(double value);
