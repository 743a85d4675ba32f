#pragma once
// The names a driver program gives the COM shell it shares with the other driver:
// identities of its classes and interfaces, the texts of its diagnostics locations,
// registration entries, channel and module names. Each driver defines one constant
// instance; every text is static and outlives the process's objects.
#include "Platform/Com/Com.h"

struct LocaliserShellIdentity {
  // Class texts of the diagnostics locations and of the error codes ("CCoMOcmmDriver",
  // "CCoMOcmmCalibrationHandle").
  const char* driverClassName;
  const char* handleClassName;

  CLSID driverClsid;
  // Never registered nor creatable; named in the handle's error information.
  CLSID handleClsid;
  // The driver's calibration interface (IOcmmCalibration and the like), which handles
  // bind to.
  IID calibrationIid;
  // The interface the driver class's error information names, and the only one for
  // which its InterfaceSupportsErrorInfo answers S_OK (IOcmmCalibration; IOptotrakControl).
  IID errorInfoIid;

  const char16_t* progId;                    // "Zelto.Localiser.Ocmm.Driver.1"
  const char16_t* versionIndependentProgId;  // "Zelto.Localiser.Ocmm.Driver"
  const char16_t* friendlyName;              // "OpticalCmmDriver"
  // The AppID, which is also the type library's identifier.
  GUID appId;
  // Final error handler, exit log, logging settings and channel owner's name ("Sextant").
  const char16_t* moduleName;
  const char16_t* channelName;
  // The texts of the "DisplayName" key of the component registration, one for all
  // four cultures ("Vela-S / Vela / Vela-X").
  const char16_t* componentDisplayName;
};
