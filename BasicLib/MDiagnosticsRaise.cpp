// Making, raising, cascading and dismissing errors from a function's location record.
#include <new>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MException.h"
#include "BasicLib/MLoggingSettings.h"

namespace {

// Set while this thread writes a dismissed error to the log, so that a failure dismissed
// on the way there is not written in turn.
thread_local bool t_writingDismissed = false;

// A failure the code went on past also reaches the program's log, as a Warning naming
// the function that dismissed it and the chain's codes: nothing else will ever tell of
// it. Never fails the caller.
void WriteDismissedRecord(const MDiagnosticsLocation& location, const MException& caught) noexcept {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  if (logging == nullptr || !logging->IsEnabled() || logging->GetSeverity() < MLogRecord::kWarning ||
      t_writingDismissed)
    return;
  t_writingDismissed = true;
  try {
    const MString function = MString(location.GetClassName()) + u"::" + MString(location.GetFunctionName());
    logging->WriteRecord(MLogRecord(MLogRecord::kWarning, MString(), LogLineText(location.GetLine()), function,
                                    u"Dismissed error:\n" + MErrorFormatter::MakeCodeList(caught)));
  } catch (...) {
    // The record is lost; the dismissal stands.
  }
  t_writingDismissed = false;
}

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

void MDiagnosticsLocation::LogDismissedError(const MException& caught) const {
  Post(MKLoggerAdapter::kDismissedErrorIndex, 0, GetLine());
  WriteDismissedRecord(*this, caught);
}
