// Making, raising, cascading and dismissing errors from a function's location record.
#include <new>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"

namespace {

MError& MakeError(const MDiagnosticsLocation& location, int32_t kindIndex, MError& out,
                  const char16_t* codeWord) {
  // Posting never fails the raise: both calls are noexcept and do nothing without a logger.
  MDiagnosticsLocation::RegisterCodeWord(codeWord);
  location.Post(kindIndex, static_cast<int32_t>(DiagnosticsIdOf(codeWord)), location.GetLine());
  MString code = MError::MakeCode(location.GetClassName(), location.GetFunctionName(), codeWord);
  // Assigns only the MError part, so an out object of a derived class keeps its class.
  out = MError(code);
  return out;
}

}  // namespace

MError& MDiagnosticsLocation::MakeRootError(MError& out, const char16_t* codeWord) const {
  return MakeError(*this, MKLoggerAdapter::kRootErrorIndex, out, codeWord);
}

MError& MDiagnosticsLocation::MakeCascadeError(MError& out, const char16_t* codeWord) const {
  return MakeError(*this, MKLoggerAdapter::kCascadeErrorIndex, out, codeWord);
}

void MDiagnosticsLocation::Raise(const MError& error) const {
  MException raised;
  try {
    raised.Add(error);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  }
  throw raised;
}

void MDiagnosticsLocation::RaiseCascade(const MException& caught, const MError& error) const {
  MException raised;
  try {
    raised = caught;
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory(&caught);
  }
  try {
    raised.Add(error);
  } catch (const std::bad_alloc&) {
    // Keep the caught chain and report the shortage after it.
    bool added = false;
    try {
      raised.Add(MErrorOutOfMemory());
      added = true;
    } catch (const std::bad_alloc&) {
    }
    if (!added) ThrowOutOfMemory();
  }
  throw raised;
}

void MDiagnosticsLocation::LogDismissedError(const MException& /*caught*/) const {
  Post(MKLoggerAdapter::kDismissedErrorIndex, 0, GetLine());
}
