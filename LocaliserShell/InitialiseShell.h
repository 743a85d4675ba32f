#pragma once
// The body of ILocaliserDriverControl::Initialise both driver objects share: the
// application's localiser is asked for its cycle consumer and expected trigger
// frequency, the trigger-properties object and the consumer are wrapped, and the
// driver's Initialise runs with them.
#include "BasicLib/MDiagnosticsLocation.h"
#include "LocaliserShell/LocaliserInterfaces.h"
#include "LocaliserShell/StatusMapping.h"
#include "Platform/Com/Com.h"

class IDeviceDriverControl;
class IRecoverableErrorHandler;

struct ShellInitialiseCall {
  // "<driver class>", "ExecuteInitialise": the scope and the codes of the failures.
  MDiagnosticsLocation& location;
  const void* object;
  IDeviceDriverControl& driver;
  IRecoverableErrorHandler& errorHandler;
  DriverStatusMapping& status;
  // The key of a failing GetExpectedTriggerFrequency.
  const char16_t* frequencyCallKey;
  // When set, a null trigger-properties object is an invalid argument like a null
  // localiser; otherwise it is the wrapper's failure ("ArgumentNull").
  bool triggerPropertiesRequired;
};

// Null measurement settings or localiser (and trigger properties, when required):
// 0x80040303 with the driver untouched. Else a failing call on the localiser raises the
// cascade "GetLocaliserCycleConsumer", "QueryUnknown" or the frequency call's key over
// the client's error; that and every other MException on the way goes to the error
// handler's OnBenignAsynchronousError (the clients get OnError, the driver moves to
// Error) and the answer is 0x80040304. Otherwise the driver's status, mapped. A null
// measurement-event settings text counts as empty. Any thread.
HRESULT ShellInitialise(const ShellInitialiseCall& call, BSTR measurementSettings, BSTR measurementEventSettings,
                        IUnknown* triggerProperties, ILocaliser* localiser);
