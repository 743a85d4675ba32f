#include "BasicLib/MDiagnosticsAtl.h"

#include <new>
#include <string>

#include "BasicLib/MDiagnostics.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "BasicLib/MErrorFormatter.h"
#include "BasicLib/MLoggingSettings.h"

namespace {

const char16_t kFunctionName[] = u"MDiagnosticsAtl::MExceptionAsErrorinfo";
// The code word of a Return_error event: COM methods return without one.
const char16_t kNoCodeWord[] = u"";

void SetThreadErrorInfo(const CLSID& clsid, const IID& iid, const MString& description) {
  // Allocated before anything else so that a shortage leaves the thread's information as it was.
  ComBstr text(description.Str());
  if (text.Get() == nullptr) throw std::bad_alloc();

  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.ReleaseAndGetAddressOf()))) return;
  create->SetGUID(iid);
  std::u16string progId;
  if (ProgIDFromCLSID(clsid, progId) == S_OK) create->SetSource(progId.c_str());
  create->SetDescription(text.Get());
  ComPtr<IErrorInfo> info;
  if (FAILED(create.As(info))) return;
  // With reserved 0 and an object of our own the call cannot fail; the caller returns
  // its result code whether the description came through or not.
  (void)SetErrorInfo(0, info.Get());
}

}  // namespace

HRESULT MDiagnosticsAtl::MExceptionAsErrorinfo(const CLSID& clsid, const MException& exception, const IID& iid,
                                               HRESULT hr) {
  MLoggingSettings* logging = GetProgramLoggingSettings();
  MFlowScope flow(logging, kFunctionName, MString(__FILE__), __LINE__);

  MString codes;
  MString document;
  const MString text = MErrorFormatter::GetInstance().Format(exception, &codes, &document);

  if (logging != nullptr) {
    const MString message = text + u"\nError codes:\n" + codes;
    logging->WriteRecord(MLogRecord(MLogRecord::kError, MString(__FILE__), LogLineText(__LINE__), kFunctionName, message));
  }

  SetThreadErrorInfo(clsid, iid, document);
  return hr == S_OK ? DISP_E_EXCEPTION : hr;
}

HRESULT MDiagnosticsAtl::ReturnError(const MDiagnosticsLocation& location, const MException& caught,
                                     const CLSID& clsid, const IID& iid) {
  MException copy(caught);
  MDiagnosticsLocation::RegisterCodeWord(kNoCodeWord);
  location.Post(MKLoggerAdapter::kReturnErrorIndex, static_cast<int32_t>(DiagnosticsIdOf(kNoCodeWord)),
                location.GetLine());
  copy.Add(MError(MError::MakeCode(location.GetClassName(), location.GetFunctionName(), nullptr)));
  MExceptionAsErrorinfo(clsid, copy, iid, E_FAIL);
  return E_FAIL;
}

bool DriverStatusToHResult(int32_t status, HRESULT& hr) {
  switch (status) {
    case 0:
      hr = S_OK;
      return true;
    case 1:
      hr = DRIVER_E_BLOCKED;
      return true;
    case 2:
      hr = DRIVER_E_WRONGSTATE;
      return true;
    case 3:
      hr = DRIVER_E_INVALIDARG;
      return true;
    case 4:
      hr = DRIVER_E_FAILED;
      return true;
    default:
      return false;
  }
}
