/*
 * Raises the three refusals and recognises them again by the code text of the root error. That
 * code is built from class, function and code word, so each Raise function and its Is function
 * form a pair that must change together.
 */
#include "DeviceDriver/MDeviceDriverStatusHelper.h"

#include "BasicLib/MClassNameRegistration.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MError.h"
#include "BasicLib/MException.h"
#include "BasicLib/MRaise.h"

namespace {

constexpr char kClassName[] = "MDeviceDriverStatusHelper";
[[maybe_unused]] const bool g_classNameRegistered = RegisterClassName(kClassName);
const char16_t kClassNameWide[] = u"MDeviceDriverStatusHelper";

// Looks at error 0, the root, so errors added on top of it do not hide a refusal. An exception
// without any error is no refusal and gives false.
bool RootCodeIs(const MException& exception, const char16_t* function, const char16_t* codeWord) {
  const MError* root = exception.GetError(0);
  if (root == nullptr) return false;
  return root->GetCode() == MError::MakeCode(kClassNameWide, function, codeWord);
}

}  // namespace

void MDeviceDriverStatusHelper::RaiseBlocked() {
  static MDiagnosticsLocation location(kClassName, "RaiseBlocked");
  // Gives the code "MDeviceDriverStatusHelper.RaiseBlocked:InUse", which IsBlocked rebuilds from
  // the same function name and word; renaming either here alone would stop the recognition.
  RaiseRootError(location, nullptr, __LINE__, u"InUse");
}

void MDeviceDriverStatusHelper::RaiseFailedPreviously() {
  static MDiagnosticsLocation location(kClassName, "RaiseFailedPreviously");
  RaiseRootError(location, nullptr, __LINE__, u"ErrorOccurredEarlier");
}

void MDeviceDriverStatusHelper::RaisePrecondition() {
  static MDiagnosticsLocation location(kClassName, "RaisePrecondition");
  RaiseRootError(location, nullptr, __LINE__, u"CommandNotAvailableInCurrentState");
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
