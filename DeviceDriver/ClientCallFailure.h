#pragma once
// Turning a failed call into a client's COM object into the framework's error chain.
#include <cstdint>

#include "Platform/Com/Com.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MRaise.h"

// Raises, for the wrapper `self`, a chain whose root is an MErrorCom built from `hr` (with
// the client's own error information when `object` offers it for `iid`; from the HRESULT
// alone when `object` is null) and whose last entry is the location's cascade error
// `codeWord`.
[[noreturn]] void RaiseClientCallFailure(MDiagnosticsLocation& location, const void* self, int32_t line, HRESULT hr,
                                         IUnknown* object, const IID& iid, const char16_t* codeWord);

// The construction of a client wrapper: `target` takes the client's `Interface`. A null
// client raises "ArgumentNull"; a client without the interface raises the cascade
// `queryCodeWord` over the HRESULT of the query and leaves `target` empty.
template <class Interface>
void AttachClient(MDiagnosticsLocation& location, const void* self, const ComPtr<IUnknown>& client,
                  ComPtr<Interface>& target, const char16_t* queryCodeWord) {
  location.SetObject(self);
  if (!client) RaiseRootError(location, self, __LINE__, u"ArgumentNull");
  const HRESULT hr = client.As(target);
  if (FAILED(hr)) {
    target.Reset();
    RaiseClientCallFailure(location, self, __LINE__, hr, nullptr, Interface::kIid, queryCodeWord);
  }
  location.SetLine(__LINE__);
  location.LogConstruction();
}

// A trace value: the double truncated toward zero, held within the 32-bit range (NaN 0).
int32_t TraceValueOf(double value);
