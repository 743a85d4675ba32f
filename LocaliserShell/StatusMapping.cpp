/*
 * Maps driver statuses to HRESULTs and raises a located error for any status outside the table.
 */
#include "LocaliserShell/StatusMapping.h"

#include "BasicLib/MDiagnosticsAtl.h"
#include "BasicLib/MRaise.h"

DriverStatusMapping::DriverStatusMapping(const LocaliserShellIdentity& identity)
    : m_location(identity.driverClassName, "ConvertStatus") {}

HRESULT DriverStatusMapping::Convert(uint32_t status, const void* object) {
  HRESULT hr = S_OK;
  // The range is tested before the cast, since a large unsigned status would otherwise turn
  // negative. A status that the table refuses also falls through to the error.
  if (status <= 4 && DriverStatusToHResult(static_cast<int32_t>(status), hr)) return hr;
  RaiseRootError(m_location, object, __LINE__, u"UnexpectedStatus", u"status", status);
}
