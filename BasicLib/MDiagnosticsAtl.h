#pragma once
// The COM error boundary outwards: a caught exception chain becomes the thread's COM
// error information, whose description is the ExceptionChain document.
#include "Platform/Com/Com.h"
#include "BasicLib/MException.h"

class MDiagnosticsLocation;

class MDiagnosticsAtl {
 public:
  // Formats and logs the chain and sets the thread's error information (GUID `iid`,
  // source the ProgID of `clsid` when it has one, description the document). Returns
  // `hr`, or DISP_E_EXCEPTION when `hr` is 0. Raises std::bad_alloc when the
  // description cannot be allocated.
  static HRESULT MExceptionAsErrorinfo(const CLSID& clsid, const MException& exception, const IID& iid,
                                       HRESULT hr);

  // What every failing COM method does with the chain it caught: posts Return_error at
  // its location, appends the error "<class>.<method>", hands the chain to
  // MExceptionAsErrorinfo and answers E_FAIL. The caught chain is not changed.
  static HRESULT ReturnError(const MDiagnosticsLocation& location, const MException& caught, const CLSID& clsid,
                             const IID& iid);
};

// The HRESULT of a driver status: 0 S_OK, 1 to 4 0x80040301 to 0x80040304; false for
// any other status.
bool DriverStatusToHResult(int32_t status, HRESULT& hr);
