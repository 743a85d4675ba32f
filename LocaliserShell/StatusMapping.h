#pragma once
// The HRESULT a COM method answers for a driver status.
#include <cstdint>

#include "Platform/Com/Com.h"
#include "BasicLib/MDiagnosticsLocation.h"
#include "LocaliserShell/ShellIdentity.h"

class DriverStatusMapping {
 public:
  explicit DriverStatusMapping(const LocaliserShellIdentity& identity);

  // 0 S_OK, 1 to 4 0x80040301 to 0x80040304. Any other status raises
  // "<driver class>.ConvertStatus:UnexpectedStatus" with the parameter "status".
  // Any thread.
  HRESULT Convert(uint32_t status, const void* object);

 private:
  MDiagnosticsLocation m_location;
};
