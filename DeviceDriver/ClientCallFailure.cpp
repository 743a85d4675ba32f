/*
 * Builds the error chain for a failed client call and turns doubles into 32-bit trace values.
 */
#include "DeviceDriver/ClientCallFailure.h"

#include <cmath>
#include <limits>

#include "BasicLib/MError.h"
#include "BasicLib/MErrorCom.h"
#include "BasicLib/MException.h"

void RaiseClientCallFailure(MDiagnosticsLocation& location, const void* self, int32_t line, HRESULT hr,
                            IUnknown* object, const IID& iid, const char16_t* codeWord) {
  const MErrorCom root = object != nullptr ? MErrorCom(hr, object, iid) : MErrorCom(hr);
  RaiseCascadeError(location, self, line, MException(root), codeWord);
}

int32_t TraceValueOf(double value) {
  if (std::isnan(value)) return 0;
  const double truncated = std::trunc(value);
  // The limits are tested before the cast, which is undefined for a double outside the int32_t
  // range: 1e10 gives 2147483647, while -2.9 passes through and gives -2.
  if (truncated <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (truncated >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(truncated);
}
