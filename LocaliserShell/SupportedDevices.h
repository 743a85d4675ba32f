#pragma once
// The device lists a driver gives its clients (IDeviceDriverSupportedDevices).
#include <cstdint>
#include <vector>

#include "Platform/Com/Com.h"
#include "Platform/Com/ComSafeArray.h"
#include "BasicLib/MString.h"

// A new vector of COM strings (lower bound 0) holding the texts in order, into `out`.
// E_OUTOFMEMORY when the array cannot be made; when an element cannot be stored the
// array is destroyed, `out` is null and that failure is answered.
HRESULT MStringVectorToSafeArray(const std::vector<MString>& texts, SAFEARRAY** out);

// The body of GetSupportedDevices: each non-null output is set to null first; a null
// output is E_POINTER. Then the two arrays, the first one first; a failure of the first
// leaves the second unbuilt. Any thread.
HRESULT SupportedDevicesToClient(const std::vector<MString>& deviceNames, const std::vector<MString>& displayNames,
                                 SAFEARRAY** deviceOut, SAFEARRAY** displayOut);

// The body of IsDeviceSupported: null `supported` E_POINTER; else 1 when `deviceName`
// (null counts as empty) equals one of `deviceNames` exactly, whole and case-sensitive,
// otherwise 0, and S_OK.
HRESULT IsDeviceInList(const std::vector<MString>& deviceNames, BSTR deviceName, int32_t* supported);
