#include "MDeviceDriverStatusHelper.h"

#include "MDiagnosticsLocation.h"
#include "MError.h"
#include "MException.h"

namespace {

const char kClassName[] = "MDeviceDriverStatusHelper";
const char16_t kClassNameWide[] = u"MDeviceDriverStatusHelper";

[[noreturn]] void RaiseRefusal(MDiagnosticsLocation& loc, const char16_t* codeWord) {
  loc.SetObject(nullptr);
  loc.SetLine(__LINE__);
  MError error;
  loc.MakeRootError(error, codeWord);
  loc.Raise(error);
}

bool RootCodeIs(const MException& exception, const char16_t* function, const char16_t* codeWord) {
  const MError* root = exception.GetError(0);
  if (root == nullptr) return false;
  return root->GetCode() == MError::MakeCode(kClassNameWide, function, codeWord);
}

}  // namespace

void MDeviceDriverStatusHelper::RaiseBlocked() {
  static MDiagnosticsLocation loc(kClassName, "RaiseBlocked");
  RaiseRefusal(loc, u"InUse");
}

void MDeviceDriverStatusHelper::RaiseFailedPreviously() {
  static MDiagnosticsLocation loc(kClassName, "RaiseFailedPreviously");
  RaiseRefusal(loc, u"ErrorOccurredEarlier");
}

void MDeviceDriverStatusHelper::RaisePrecondition() {
  static MDiagnosticsLocation loc(kClassName, "RaisePrecondition");
  RaiseRefusal(loc, u"CommandNotAvailableInCurrentState");
}

bool MDeviceDriverStatusHelper::IsBlocked(const MException& exception) {
  return RootCodeIs(exception, u"RaiseBlocked", u"InUse");
}

bool MDeviceDriverStatusHelper::IsFailedPreviously(const MException& exception) {
  return RootCodeIs(exception, u"RaiseFailedPreviously", u"ErrorOccurredEarlier");
}

bool MDeviceDriverStatusHelper::IsPrecondition(const MException& exception) {
  return RootCodeIs(exception, u"RaisePrecondition", u"CommandNotAvailableInCurrentState");
}
